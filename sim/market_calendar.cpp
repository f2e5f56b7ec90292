#include <algorithm>
#include <cstdio>

#include "calendar/date.h"
#include "calendar/holidays.h"
#include "sim/market_model.h"

namespace sim::market {

TradingCalendar::TradingCalendar() {
    // The holiday table is read only while some Date is alive.
    const tessal::Date holidayCacheHolder(2010);
    for (int32_t serial = kFirstMarketDay; serial <= kLastMarketDay; ++serial) {
        if (!tessal::IsNonTradingDay(serial)) serials_.push_back(serial);
    }
}

const TradingCalendar& TradingCalendar::get() {
    static const TradingCalendar calendar;
    return calendar;
}

int TradingCalendar::indexOnOrBefore(int32_t serial) const {
    const auto after = std::upper_bound(serials_.begin(), serials_.end(), serial);
    return static_cast<int>(after - serials_.begin()) - 1;
}

int TradingCalendar::indexOnOrAfter(int32_t serial) const {
    return static_cast<int>(std::lower_bound(serials_.begin(), serials_.end(), serial) -
                            serials_.begin());
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, 1 to `maxDigits` of them.
std::optional<int32_t> number(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    int32_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<int32_t> parseDate(std::string_view text) {
    std::optional<int32_t> year, month, day;
    const std::size_t first = text.find_first_of("-/");
    if (first == std::string_view::npos) {
        if (text.size() != 8) return std::nullopt;
        year = number(text.substr(0, 4), 4);
        month = number(text.substr(4, 2), 2);
        day = number(text.substr(6, 2), 2);
    } else {
        const std::size_t second = text.find(text[first], first + 1);
        if (second == std::string_view::npos) return std::nullopt;
        year = number(text.substr(0, first), 4);
        month = number(text.substr(first + 1, second - first - 1), 2);
        day = number(text.substr(second + 1), 2);
    }
    if (!year || !month || !day || *year < 1900) return std::nullopt;
    const int32_t serial = tessal::YmdToSerial(*year, *month, *day);
    const tessal::YearMonthDay back = tessal::SerialToYmd(serial);
    if (back.year != *year || back.month != *month || back.day != *day) return std::nullopt;
    return serial;
}

std::string dateText(int32_t serial) {
    const tessal::YearMonthDay ymd = tessal::SerialToYmd(serial);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(ymd.year),
                  static_cast<int>(ymd.month), static_cast<int>(ymd.day));
    return text;
}

int32_t yearOf(int32_t serial) { return tessal::SerialToYmd(serial).year; }

int32_t addMonths(int32_t serial, int months) {
    const tessal::YearMonthDay ymd = tessal::SerialToYmd(serial);
    const int32_t monthIndex = ymd.year * 12 + (ymd.month - 1) + months;
    const int32_t year = monthIndex / 12;
    const int32_t month = monthIndex % 12 + 1;
    const int32_t nextMonthStart =
        month == 12 ? tessal::YmdToSerial(year + 1, 1, 1) : tessal::YmdToSerial(year, month + 1, 1);
    const int32_t monthLength = nextMonthStart - tessal::YmdToSerial(year, month, 1);
    return tessal::YmdToSerial(year, month, std::min(ymd.day, monthLength));
}

}  // namespace sim::market
