#pragma once

// The library's calendar value: a date held both as year, month, day and as a day serial
// (days since 30 December 1899), with text parsing and period arithmetic.
//
// Fields are never validated: "2024-13-40" is a Date with month 13 and day 40 and the
// serial the formula gives for them. Arithmetic is meant for years within about
// +-5,000,000, where every serial fits 32 bits.
//
// Every construction and destruction of a Date runs the holiday-cache hooks
// (calendar/holidays.h), which are safe on several threads. Assignment runs no hook.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "tessal/TessalDataAPI.h"
#include "tessal/day_serial.h"

namespace tessal {

// Raised for a date text of no known form ("Error date string type!!!"), for an unknown
// period unit ("warning in AddPeriod: unrecognized period unit") and for period arithmetic
// whose result leaves the supported years ("warning in AddPeriod: date out of range").
class DateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a piece of a date text as the C library's atoi does: leading white space, an
// optional sign, then digits up to the first non-digit; no digits reads as 0. Unlike
// atoi, a value beyond 32 bits saturates at the int32 limit instead of being undefined.
constexpr int32_t ReadDecimalPiece(std::string_view piece) noexcept {
    constexpr int64_t kLargestMagnitude = -int64_t{std::numeric_limits<int32_t>::min()};
    std::size_t pos = 0;
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (pos < piece.size() && isSpace(piece[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < piece.size() && (piece[pos] == '+' || piece[pos] == '-')) {
        negative = piece[pos] == '-';
        ++pos;
    }
    int64_t magnitude = 0;  // kept within [0, 2^31] so it never overflows
    for (; pos < piece.size() && piece[pos] >= '0' && piece[pos] <= '9'; ++pos) {
        magnitude = std::min(magnitude * 10 + (piece[pos] - '0'), kLargestMagnitude);
    }
    return static_cast<int32_t>(
        std::min<int64_t>(negative ? -magnitude : magnitude, std::numeric_limits<int32_t>::max()));
}

// The date a text names, read exactly as Date(text) reads it, as a plain boundary value:
// no Date is made, so no holiday-cache hook runs and a column of vendor dates costs only
// its reading. Throws DateError for a text Date(text) refuses.
::Date ParseBoundaryDate(std::string_view text);

// The serial of the day a date text names strictly: YYYY-MM-DD or YYYY/MM/DD (month and
// day of one or two digits, the same separator twice) or YYYYMMDD, digits only, a year of
// four digits from 1900, a day that exists; none for any other text. What people and the
// simulated market write; the exports read dates leniently, as Date(text) does.
std::optional<int32_t> ParseStrictDate(std::string_view text) noexcept;

// Reads a column of date texts as ParseBoundaryDate does, faster where consecutive texts
// share their year and month ("2024-03-14", "2024-03-15"): the serial is then the month's
// serial base plus the day, so only the day is read.
class DateTextReader {
public:
    ::Date read(std::string_view text);

private:
    bool haveMonth_ = false;     // the last text was of the vendor's form
    char yearAndMonth_[8] = {};  // its first eight characters, "2024-03-"
    ::Date monthStart_{};        // its month's day 0, whose serial is the month's base
};

// "2024-03-05", the form people and the simulated market write a date in: each field as
// printf's "%04d-%02d-%02d" writes it, the year zero-padded to four digits ("0999"; a
// negative one to three and its sign, "-001"), month and day to two; a wider value in full.
std::string IsoDateText(const YearMonthDay& ymd);

class Date {
public:
    // The whole state, in the order and widths of the boundary ::Date.
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t serial;  // days since 30 December 1899; computed from the fields or they from it

    // 31 December of the given year.
    explicit Date(int32_t yearOf31December) noexcept;

    // Reads a date text by position:
    //  - with a '-' or '/' anywhere and 10 characters: year 1-4, month 6-7, day 9-10
    //    (characters 5 and 8 are not looked at);
    //  - with a separator and 8 or 9 characters: year 1-4, month between the first and the
    //    last separator ('/' if present, else '-'), day after the last one; with a single
    //    separator, month and day are both what follows it;
    //  - with a separator and any other length: year, month and day 0;
    //  - without separator, exactly 8 characters: yyyymmdd.
    // Each piece is read by ReadDecimalPiece. Any other text throws DateError.
    explicit Date(std::string text);

    Date(const Date& other) noexcept;
    Date& operator=(const Date& other) noexcept = default;  // copies the fields, runs no hook
    ~Date();

    static Date FromSerial(int32_t serialOfDate) noexcept;

    // "2024-03-05": the year as a plain decimal, month and day padded to two digits.
    std::string ToString() const;

    ::Date boundary() const noexcept { return ::Date{year, month, day, serial}; }

    // A new Date n units before this one. Units: 'D'/'d' days, 'W'/'w' weeks, 'M'/'m'
    // calendar months, 'Y'/'y' years; any other throws DateError. With roll, the result
    // is moved back to the nearest trading day on or before it (PreviousBusinessDay).
    // A negative n moves forward by the same rules.
    Date AddPeriod(int32_t n, char unit, bool roll) const;

    // The unit steps of AddPeriod, applied in place. MinusMonths and MinusYears keep the
    // day unless the target month is shorter (31 March less one month is 29 February in a
    // leap year); they never move the day forward. MinusDays never clamps.
    //
    // A result beyond the years +-kSupportedYears (for days: a serial beyond 32 bits),
    // where the serial would overflow, throws DateError and leaves the date as it was.
    // Texts the parser accepts can ask for that: "-86491322" is month 86,491,322 of year
    // -864, some 7.2 million years on.
    void MinusDays(int64_t days);
    void MinusMonths(int32_t months);
    void MinusYears(int32_t years);

    static constexpr int64_t kSupportedYears = 5'000'000;

private:
    explicit Date(const YearMonthDay& ymd) noexcept;
    Date(const YearMonthDay& ymd, int32_t serialOfYmd) noexcept;

    void SetFromSerial(int32_t newSerial) noexcept;
};

static_assert(sizeof(int32_t) == 4);
static_assert(std::is_standard_layout_v<Date>, "Date must keep the boundary layout");
static_assert(sizeof(Date) == sizeof(::Date));
static_assert(offsetof(Date, year) == offsetof(::Date, year));
static_assert(offsetof(Date, month) == offsetof(::Date, month));
static_assert(offsetof(Date, day) == offsetof(::Date, day));
static_assert(offsetof(Date, serial) == offsetof(::Date, serial));

}  // namespace tessal
