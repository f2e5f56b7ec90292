#pragma once

// The exchange's trading-day calendar: a fixed table of holidays for 2020 to 2030 and a
// process-wide cache of their day serials that exists exactly while some Date is alive.
// A day is a non-trading day when it is a Saturday, a Sunday or a listed holiday.
//
// Dates may be created and destroyed on several threads at once: the count of live Dates
// and the cache are kept consistent between threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calendar/date.h"

namespace tessal {

inline constexpr std::size_t kHolidayCount = 259;

// The holidays as 11-character texts "Mmm dd yyyy" (day right-aligned: "Jan  1 2020"),
// in strictly ascending order from "Jan  1 2020" to "Oct  7 2030". Weekend days inside a
// holiday period are listed too. 2020 to 2026 hold every weekday the exchanges closed as
// published, the closures that bridge a holiday to a weekend included; 2027 to 2030 hold
// the expected holidays until the exchanges publish those years. The cache is built from
// these texts.
extern const std::array<std::string_view, kHolidayCount> holidayTexts;

// Run by every construction and every destruction of a Date, and by nothing else. The
// first live Date builds the cache; the last one to die releases it.
void OnDateConstructed() noexcept;
void OnDateDestroyed() noexcept;

// For observing the lifecycle: the cached serials (ascending, one per holidayTexts
// entry), or nullptr while no Date is alive; and the number of live Dates.
const std::array<int32_t, kHolidayCount>* CachedHolidaySerials() noexcept;
std::size_t LiveDateCount() noexcept;

// True for a Saturday or Sunday (any serial, before 1899 too), and for a listed holiday
// while the cache exists. Days outside 2020 to 2030 are never holidays.
bool IsNonTradingDay(int32_t serial) noexcept;

// The nearest trading day on or before the given date, as a new Date.
Date PreviousBusinessDay(const Date& date) noexcept;

}  // namespace tessal
