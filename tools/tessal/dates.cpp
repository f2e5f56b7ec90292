/*
 * Turns the command line's date options into day serials and fills in those left out. Text goes
 * through parseDate, defaults come from the calendar, and windowStart passes either kind to
 * checkWindow.
 */
#include "tools/tessal/dates.h"

#include <ctime>
#include <optional>

#include "calendar/date.h"
#include "calendar/holidays.h"
#include "calendar/start_date.h"

namespace tessal::tool {

int32_t parseDate(const std::string& text) {
    // An unreadable date ends in the exception, never in a default.
    if (const std::optional<int32_t> serial = ParseStrictDate(text)) return *serial;
    throw UsageError{"'" + text + "' is no date (YYYY-MM-DD or YYYYMMDD)"};
}

std::string dateText(int32_t serial) { return Date::FromSerial(serial).ToString(); }

int32_t latestTradingDay() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    // tm_year counts from 1900 and tm_mon from 0: March 2024 arrives as 124 and 2.
    const int32_t today = YmdToSerial(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
    return PreviousBusinessDay(Date::FromSerial(today)).serial;
}

int32_t dateOption(const Invocation& invocation, const OptionRow& option) {
    const std::optional<std::string> text = invocation.text(option);
    return text ? parseDate(*text) : latestTradingDay();
}

void checkWindow(int32_t first, const std::string& firstName, int32_t last,
                 const std::string& lastName) {
    // Equal days pass, giving a window of one day.
    if (first > last)
        throw UsageError{"the window starts after it ends: " + firstName + " " + dateText(first) +
                             " is after " + lastName + " " + dateText(last),
                         false};
}

int32_t windowStart(const Invocation& invocation, const OptionRow& option, int32_t end,
                    MonthBefore monthBefore, const std::string& endName) {
    const std::optional<std::string> text = invocation.text(option);
    // The option wins over both defaults. For an end of 2024-03-15 the calendar default is
    // 2024-02-15.
    const int32_t start = text ? parseDate(*text)
                          : monthBefore == MonthBefore::kTradingDay
                              ? OptionStartDate(end)
                              : Date::FromSerial(end).AddPeriod(1, 'M', false).serial;
    checkWindow(start, std::string("--") + option.name, end, endName);
    return start;
}

}  // namespace tessal::tool
