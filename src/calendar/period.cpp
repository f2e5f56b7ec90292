#include <algorithm>

#include "calendar/date.h"
#include "calendar/holidays.h"

namespace tessal {
namespace {

// February counts 29 here; IsLeapYear decides whether it keeps them.
constexpr int32_t kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr bool IsLeapYear(int32_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

}  // namespace

Date Date::AddPeriod(int32_t n, char unit, bool roll) const {
    Date moved(*this);
    switch (unit) {
        case 'D':
        case 'd':
            moved.MinusDays(n);
            break;
        case 'W':
        case 'w':
            moved.MinusDays(7 * n);
            break;
        case 'M':
        case 'm':
            moved.MinusMonths(n);
            break;
        case 'Y':
        case 'y':
            moved.MinusYears(n);
            break;
        default:
            throw DateError("warning in AddPeriod: unrecognized period unit");
    }
    if (roll) {
        return PreviousBusinessDay(moved);
    }
    return moved;
}

void Date::MinusDays(int32_t days) noexcept { SetFromSerial(serial - days); }

void Date::MinusMonths(int32_t months) noexcept {
    // 0-based month counted from January of the current year; going back past January
    // borrows whole years (index -13 borrows two), going forward past December carries
    // them, so the index always ends in [0, 11].
    int32_t monthIndex = month - 1 - months;
    const int32_t yearShift = monthIndex / 12 - (monthIndex % 12 < 0 ? 1 : 0);
    year += yearShift;
    monthIndex -= 12 * yearShift;
    month = monthIndex + 1;
    const int32_t monthLength = month == 2 && !IsLeapYear(year) ? 28 : kDaysInMonth[monthIndex];
    day = std::min(day, monthLength);
    SetFromSerial(YmdToSerial(year, month, day));
}

void Date::MinusYears(int32_t years) noexcept {
    year -= years;
    if (month == 2 && day > 28 && !IsLeapYear(year)) {
        day = 28;
    }
    SetFromSerial(YmdToSerial(year, month, day));
}

}  // namespace tessal
