#pragma once

#include <cstdint>

namespace tessal {

// Day serial of a calendar date: days since 30 December 1899 (serial 0), so that from
// 1 March 1900 on it equals the day number of the common spreadsheet date system.
// Divisions truncate towards zero; fields are not validated (month 13 or day 40 give
// whatever the formula yields), which the date parser relies on.
constexpr int32_t YmdToSerial(int32_t year, int32_t month, int32_t day) {
    // Months counted from March (0) to February (11), so the leap day ends the year. The
    // days before month m of that year are (153 m + 2) / 5: 0, 31, 61, 92, ..., 337.
    const int32_t monthFromMarch = (month + 9) % 12;
    const int32_t y = monthFromMarch >= 10 ? year - 1 : year;
    // A month index outside 0..11 (month below -8) stays outside the months like the other
    // unvalidated fields, as 0 days.
    const int32_t monthDays = monthFromMarch >= 0 ? (153 * monthFromMarch + 2) / 5 : 0;
    return monthDays + 365 * y + y / 4 - y / 100 + y / 400 - 693900 + day;
}

}  // namespace tessal
