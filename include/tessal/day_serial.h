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

// Days from 1 March of year 0 to 1 March of year `year`, as YmdToSerial counts them
// (divisions truncating towards zero, before year 0 too).
constexpr int64_t DaysBeforeMarchYear(int64_t year) {
    return 365 * year + year / 4 - year / 100 + year / 400;
}

struct YearMonthDay {
    int32_t year;
    int32_t month;
    int32_t day;
};

// Year, month and day of a day serial: the exact inverse of YmdToSerial for every real date
// from 1 January of year 1 to 31 December 9999, and YmdToSerial of the fields gives the
// serial back for every int32 serial (64 bits inside: no overflow).
constexpr YearMonthDay SerialToYmd(int32_t serial) {
    const int64_t days = int64_t{serial} + 693899;  // since 1 March of year 0
    // The year counted from March that holds the day: the estimate is within a year of it.
    int64_t year = days * 400 / 146097;
    while (DaysBeforeMarchYear(year) > days) --year;
    while (DaysBeforeMarchYear(year + 1) <= days) ++year;
    const int64_t dayOfYear = days - DaysBeforeMarchYear(year);  // 0 (1 March) to 365
    // The inverse of YmdToSerial's (153 m + 2) / 5 days before month m counted from March.
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    return {static_cast<int32_t>(monthFromMarch >= 10 ? year + 1 : year),
            static_cast<int32_t>((monthFromMarch + 2) % 12 + 1),
            static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1)};
}

}  // namespace tessal
