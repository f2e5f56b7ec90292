#include "calendar/date.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "calendar/holidays.h"

namespace tessal {
namespace {

// A digit's value; 10 or more for any other character.
uint32_t DigitValue(char c) { return static_cast<unsigned char>(c) - uint32_t{'0'}; }

bool IsDigit(char c) { return DigitValue(c) < 10; }

// The vendor's form, "2024-03-15" or "2024/03/15": ten characters, a separator fifth and
// digits where the year, month and day are read (the eighth character is not looked at).
bool IsVendorForm(std::string_view text) {
    return text.size() == 10 && (text[4] == '-' || text[4] == '/') && IsDigit(text[0]) &&
           IsDigit(text[1]) && IsDigit(text[2]) && IsDigit(text[3]) && IsDigit(text[5]) &&
           IsDigit(text[6]) && IsDigit(text[8]) && IsDigit(text[9]);
}

// The date of a text of the vendor's form.
YearMonthDay VendorFormDate(std::string_view text) {
    const auto twoDigits = [text](std::size_t first) {
        return static_cast<int32_t>(DigitValue(text[first]) * 10 + DigitValue(text[first + 1]));
    };
    return {twoDigits(0) * 100 + twoDigits(2), twoDigits(5), twoDigits(8)};
}

YearMonthDay ParseDateText(std::string_view text) {
    // The vendor's form is read without searching for a separator: the reading below
    // gives these same numbers for it.
    if (IsVendorForm(text)) return VendorFormDate(text);
    const bool hasSlash = text.find('/') != std::string_view::npos;
    if (hasSlash || text.find('-') != std::string_view::npos) {
        const int32_t year = ReadDecimalPiece(text.substr(0, 4));
        if (text.size() == 10) {
            return {year, ReadDecimalPiece(text.substr(5, 2)), ReadDecimalPiece(text.substr(8, 2))};
        }
        if (text.size() == 8 || text.size() == 9) {
            const char separator = hasSlash ? '/' : '-';
            const std::size_t first = text.find(separator);
            const std::size_t last = text.rfind(separator);
            const std::string_view dayPiece = text.substr(last + 1);
            const std::string_view monthPiece =
                first == last ? dayPiece : text.substr(first + 1, last - first - 1);
            return {year, ReadDecimalPiece(monthPiece), ReadDecimalPiece(dayPiece)};
        }
        return {0, 0, 0};
    }
    if (text.size() == 8) {
        return {ReadDecimalPiece(text.substr(0, 4)), ReadDecimalPiece(text.substr(4, 2)),
                ReadDecimalPiece(text.substr(6, 2))};
    }
    throw DateError("Error date string type!!!");
}

// Every value below 10 gets one leading "0", negative ones included ("0-3").
void AppendPaddedToTwo(std::string& text, int32_t value) {
    if (value < 10) {
        text += '0';
    }
    text += std::to_string(value);
}

}  // namespace

::Date ParseBoundaryDate(std::string_view text) {
    const YearMonthDay ymd = IsVendorForm(text) ? VendorFormDate(text) : ParseDateText(text);
    return makeDate(ymd.year, ymd.month, ymd.day);
}

namespace {

// Digits only, from 1 to `maxDigits` of them.
std::optional<int32_t> StrictNumber(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    int32_t value = 0;
    for (char c : text) {
        if (DigitValue(c) > 9) return std::nullopt;
        value = value * 10 + static_cast<int32_t>(DigitValue(c));
    }
    return value;
}

}  // namespace

std::optional<int32_t> ParseStrictDate(std::string_view text) noexcept {
    std::optional<int32_t> year, month, day;
    const std::size_t first = text.find_first_of("-/");
    if (first == std::string_view::npos) {
        if (text.size() != 8) return std::nullopt;
        year = StrictNumber(text.substr(0, 4), 4);
        month = StrictNumber(text.substr(4, 2), 2);
        day = StrictNumber(text.substr(6, 2), 2);
    } else {
        const std::size_t second = text.find(text[first], first + 1);
        if (first != 4 || second == std::string_view::npos) return std::nullopt;
        year = StrictNumber(text.substr(0, first), 4);
        month = StrictNumber(text.substr(first + 1, second - first - 1), 2);
        day = StrictNumber(text.substr(second + 1), 2);
    }
    if (!year || !month || !day || *year < 1900) return std::nullopt;
    const int32_t serial = YmdToSerial(*year, *month, *day);
    const YearMonthDay back = SerialToYmd(serial);
    if (back.year != *year || back.month != *month || back.day != *day) return std::nullopt;
    return serial;
}

::Date DateTextReader::read(std::string_view text) {
    // A text of the vendor's form whose first eight characters are the last one's: the
    // same year and month, and the serial is linear in the day.
    if (haveMonth_ && text.size() == 10 &&
        text.substr(0, 8) == std::string_view(yearAndMonth_, 8) && DigitValue(text[8]) < 10 &&
        DigitValue(text[9]) < 10) {
        const auto day = static_cast<int32_t>(DigitValue(text[8]) * 10 + DigitValue(text[9]));
        return {monthStart_.year, monthStart_.month, day, monthStart_.serial + day};
    }
    const ::Date date = ParseBoundaryDate(text);
    haveMonth_ = IsVendorForm(text);
    if (haveMonth_) {
        text.substr(0, 8).copy(yearAndMonth_, 8);
        monthStart_ = {date.year, date.month, 0, date.serial - date.day};
    }
    return date;
}

Date::Date(const YearMonthDay& ymd, int32_t serialOfYmd) noexcept
    : year(ymd.year), month(ymd.month), day(ymd.day), serial(serialOfYmd) {
    OnDateConstructed();
}

Date::Date(const YearMonthDay& ymd) noexcept
    : Date(ymd, YmdToSerial(ymd.year, ymd.month, ymd.day)) {}

Date::Date(int32_t yearOf31December) noexcept : Date(YearMonthDay{yearOf31December, 12, 31}) {}

// A text that throws leaves no Date behind, so it runs neither hook.
Date::Date(std::string text) : Date(ParseDateText(text)) {}

Date::Date(const Date& other) noexcept
    : Date(YearMonthDay{other.year, other.month, other.day}, other.serial) {}

Date::~Date() { OnDateDestroyed(); }

Date Date::FromSerial(int32_t serialOfDate) noexcept {
    return Date(SerialToYmd(serialOfDate), serialOfDate);
}

std::string IsoDateText(const YearMonthDay& ymd) {
    char text[48];  // three int32 of 11 characters and two hyphens, whatever their values
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(ymd.year),
                  static_cast<int>(ymd.month), static_cast<int>(ymd.day));
    return text;
}

std::string Date::ToString() const {
    std::string text = std::to_string(year);
    text += '-';
    AppendPaddedToTwo(text, month);
    text += '-';
    AppendPaddedToTwo(text, day);
    return text;
}

void Date::SetFromSerial(int32_t newSerial) noexcept {
    const YearMonthDay ymd = SerialToYmd(newSerial);
    year = ymd.year;
    month = ymd.month;
    day = ymd.day;
    serial = newSerial;
}

}  // namespace tessal
