#pragma once

// The exchange's trading-day calendar: the fixed table of holidays (holiday_table.h) and a
// process-wide cache of their day serials that exists exactly while some Date is alive.
// A day is a non-trading day when it is a Saturday, a Sunday or a listed holiday.
//
// Dates may be created and destroyed on several threads at once: the count of live Dates
// and the cache are kept consistent between threads.

#include <array>
#include <cstddef>
#include <cstdint>

#include "calendar/date.h"
#include "calendar/holiday_table.h"

namespace tessal {

// Run by every construction and every destruction of a Date, and by nothing else. The
// first live Date builds the cache; the last one to die releases it.
void OnDateConstructed() noexcept;
void OnDateDestroyed() noexcept;

// For observing the lifecycle: the cached serials (ascending, one per holidayTexts
// entry), or nullptr while no Date is alive; and the number of live Dates.
const std::array<int32_t, kHolidayCount>* CachedHolidaySerials() noexcept;
std::size_t LiveDateCount() noexcept;

// True for a Saturday or Sunday (any serial, before 1899 too), and for a listed holiday
// while the cache exists. Days outside the table's years are never holidays.
bool IsNonTradingDay(int32_t serial) noexcept;

// The nearest trading day on or before the given date, as a new Date.
Date PreviousBusinessDay(const Date& date) noexcept;

}  // namespace tessal
