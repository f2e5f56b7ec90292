/*
 * Lists the market's trading days once, on first use, and turns a day serial into a position in
 * that list by binary search. The date helpers work on serials alone and do not need the list.
 */
#include <algorithm>

#include "calendar/date.h"
#include "calendar/holidays.h"
#include "sim/market_model.h"

namespace sim::market {

TradingCalendar::TradingCalendar() {
    // The holiday table is read only while some Date is alive.
    const tessal::Date holidayCacheHolder(2010);
    for (int32_t serial = kFirstMarketDay; serial <= kLastMarketDay; ++serial) {
        // Serials are appended in ascending order, which both binary searches below rely on.
        if (!tessal::IsNonTradingDay(serial)) serials_.push_back(serial);
    }
}

const TradingCalendar& TradingCalendar::get() {
    static const TradingCalendar calendar;
    return calendar;
}

int TradingCalendar::indexOnOrBefore(int32_t serial) const {
    // Finds the first trading day after `serial`, so the one before it is the answer, and a
    // trading day finds itself.
    const auto after = std::upper_bound(serials_.begin(), serials_.end(), serial);
    return static_cast<int>(after - serials_.begin()) - 1;
}

int TradingCalendar::indexOnOrAfter(int32_t serial) const {
    return static_cast<int>(std::lower_bound(serials_.begin(), serials_.end(), serial) -
                            serials_.begin());
}

std::optional<int32_t> parseDate(std::string_view text) { return tessal::ParseStrictDate(text); }

std::string dateText(int32_t serial) { return tessal::IsoDateText(tessal::SerialToYmd(serial)); }

int32_t yearOf(int32_t serial) { return tessal::SerialToYmd(serial).year; }

int32_t addMonths(int32_t serial, int months) {
    const tessal::YearMonthDay ymd = tessal::SerialToYmd(serial);
    // Counting months from zero lets division carry the year: 31 August 2024 plus 6 gives 24301,
    // so February 2025, and the day is cut to 28.
    const int32_t monthIndex = ymd.year * 12 + (ymd.month - 1) + months;
    const int32_t year = monthIndex / 12;
    const int32_t month = monthIndex % 12 + 1;
    const int32_t nextMonthStart =
        month == 12 ? tessal::YmdToSerial(year + 1, 1, 1) : tessal::YmdToSerial(year, month + 1, 1);
    const int32_t monthLength = nextMonthStart - tessal::YmdToSerial(year, month, 1);
    return tessal::YmdToSerial(year, month, std::min(ymd.day, monthLength));
}

}  // namespace sim::market
