#include <algorithm>
#include <cstdint>
#include <limits>

#include "calendar/date.h"
#include "calendar/holidays.h"

namespace tessal {
namespace {

// February counts 29 here; IsLeapYear decides whether it keeps them.
constexpr int32_t kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr bool IsLeapYear(int32_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Within these years every serial, with any day a date text can carry, fits 32 bits.
int32_t SupportedYear(int64_t year) {
    if (year < -Date::kSupportedYears || year > Date::kSupportedYears) {
        throw DateError("warning in AddPeriod: date out of range");
    }
    return static_cast<int32_t>(year);
}

}  // namespace

Date Date::AddPeriod(int32_t n, char unit, bool roll) const {
    Date moved(*this);
    switch (unit) {
        case 'D':
        case 'd': moved.MinusDays(n); break;
        case 'W':
        case 'w': moved.MinusDays(int64_t{7} * n); break;
        case 'M':
        case 'm': moved.MinusMonths(n); break;
        case 'Y':
        case 'y': moved.MinusYears(n); break;
        default: throw DateError("warning in AddPeriod: unrecognized period unit");
    }
    if (roll) {
        return PreviousBusinessDay(moved);
    }
    return moved;
}

void Date::MinusDays(int64_t days) {
    const int64_t moved = int64_t{serial} - days;
    if (moved < std::numeric_limits<int32_t>::min() ||
        moved > std::numeric_limits<int32_t>::max()) {
        throw DateError("warning in AddPeriod: date out of range");
    }
    SetFromSerial(static_cast<int32_t>(moved));
}

void Date::MinusMonths(int32_t months) {
    // 0-based month counted from January of the current year; going back past January
    // borrows whole years (index -13 borrows two), going forward past December carries
    // them, so the index always ends in [0, 11]. 64 bits: the month may be any int32.
    int64_t monthIndex = int64_t{month} - 1 - months;
    const int64_t yearShift = monthIndex / 12 - (monthIndex % 12 < 0 ? 1 : 0);
    const int32_t newYear = SupportedYear(year + yearShift);
    monthIndex -= 12 * yearShift;
    year = newYear;
    month = static_cast<int32_t>(monthIndex) + 1;
    const int32_t monthLength = month == 2 && !IsLeapYear(year) ? 28 : kDaysInMonth[monthIndex];
    day = std::min(day, monthLength);
    SetFromSerial(YmdToSerial(year, month, day));
}

void Date::MinusYears(int32_t years) {
    year = SupportedYear(int64_t{year} - years);
    if (month == 2 && day > 28 && !IsLeapYear(year)) {
        day = 28;
    }
    SetFromSerial(YmdToSerial(year, month, day));
}

}  // namespace tessal
