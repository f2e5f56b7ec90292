#pragma once

// The dates of the command line: read strictly, a date left out the latest trading day,
// a window refused when it starts after it ends. A bad date throws UsageError.

#include <cstdint>
#include <string>

#include "tools/tessal/command_line.h"

namespace tessal::tool {

// A date of the command line (YYYY-MM-DD or YYYYMMDD, calendar::ParseStrictDate) as its
// day serial.
int32_t parseDate(const std::string& text);

// "2024-03-15".
std::string dateText(int32_t serial);

// Today or, when today is no trading day, the trading day before it.
int32_t latestTradingDay();

// The date `option` gives, or the latest trading day.
int32_t dateOption(const Invocation& invocation, const OptionRow& option);

// Refuses a window whose first day is after its last (named so in the message).
void checkWindow(int32_t first, const std::string& firstName, int32_t last,
                 const std::string& lastName);

// Where a window's first day falls when its option is left out: a month before its end,
// the same calendar day, or the trading day on or before it (an option chain's start date,
// OptionStartDate: the C interface serves the same rule).
enum class MonthBefore { kCalendarDay, kTradingDay };

// The first day of a window that ends on `end` (named `endName` in messages): the date
// `option` gives, else a month before `end`; refused when after `end`.
int32_t windowStart(const Invocation& invocation, const OptionRow& option, int32_t end,
                    MonthBefore monthBefore, const std::string& endName);

}  // namespace tessal::tool
