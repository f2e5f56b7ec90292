#include "equity/close_prices.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "binding/record.h"
#include "calendar/date.h"
#include "platform/console.h"

namespace tessal::equity {
namespace {

constexpr char kCloseIndicator[] = "CLOSE";
constexpr char kCloseOptions[] = "period=1,adjustflag=3,curtype=1,order=1,market=CNSESH";

// The close a value carries, read by its type code; none for a value that is not a number.
std::optional<double> closeOf(const EQVARIENT& value) {
    switch (value.type) {
        case binding::kDouble: return value.payload.asDouble;
        case binding::kFloat: return value.payload.asFloat;
        case binding::kInt16: return value.payload.asInt16;
        case binding::kUInt16: return value.payload.asUInt16;
        case binding::kInt32: return value.payload.asInt32;
        case binding::kUInt32: return value.payload.asUInt32;
        case binding::kInt64: return static_cast<double>(value.payload.asInt64);
        case binding::kUInt64: return static_cast<double>(value.payload.asUInt64);
        default: return std::nullopt;
    }
}

// Queries the window's closes and appends each date with a non-zero close. kOk, or
// kClosePriceFailed (after the message when the query itself failed).
int appendCloseHistory(binding::Asker& asker, const std::string& startDate,
                       const std::string& endDate, const std::string& codes,
                       std::vector<::Date>& dates, std::vector<double>& closes) {
    binding::Reply reply = asker.ask(closesQuery(codes, startDate, endDate));
    if (reply.status != 0) {
        platform::consolePrintf("fail in getting close price\n");
        return kClosePriceFailed;
    }
    if (!reply.record) return kClosePriceFailed;

    const EQDATA& record = *reply.record;
    const int dateCount = record.dates.count;
    if (dateCount <= 0) return kOk;
    const binding::RecordValues values(record);
    if (values.at(0, 0, 0) == nullptr) return kClosePriceFailed;
    // Room for every row up front: the two vectors then always grow together.
    dates.reserve(dates.size() + static_cast<size_t>(dateCount));
    closes.reserve(closes.size() + static_cast<size_t>(dateCount));
    DateTextReader dateTexts;
    for (int i = 0; i < dateCount; ++i) {
        const std::optional<double> close = closeOf(*values.at(0, 0, i));
        if (!close || *close == 0.0) continue;
        const char* dateText = binding::textAt(record.dates, i);
        dates.push_back(dateTexts.read(dateText != nullptr ? dateText : ""));
        closes.push_back(*close);
    }
    return kOk;
}

// The first j below n - 1 whose date is on or before `serial` while date j + 1 is after
// it, or the last position (0 when there is none) when no j is.
size_t scanFirstMatch(const std::vector<::Date>& dates, int32_t serial) {
    size_t j = 0;
    while (j + 1 < dates.size() && !(dates[j].serial <= serial && dates[j + 1].serial > serial))
        ++j;
    return j;
}

// scanFirstMatch's answer for dates in non-decreasing order, from k, the position of the
// first date after the asked one: every date before k - 1 is followed by one not after it,
// and every date from k on is itself after it, so only k - 1 can match, and does when
// 0 < k < n.
size_t firstMatchBefore(size_t firstAfter, size_t n) {
    if (firstAfter > 0 && firstAfter < n) return firstAfter - 1;
    return n == 0 ? 0 : n - 1;
}

// The position of the first date after `serial`, by bisection of dates in non-decreasing
// order.
size_t firstAfterSerial(const std::vector<::Date>& dates, int32_t serial) {
    const auto firstAfter =
        std::upper_bound(dates.begin(), dates.end(), serial,
                         [](int32_t s, const ::Date& date) { return s < date.serial; });
    return static_cast<size_t>(firstAfter - dates.begin());
}

}  // namespace

binding::Query closesQuery(const std::string& codes, const std::string& startDate,
                           const std::string& endDate) {
    return binding::csdQuery(codes, kCloseIndicator, startDate, endDate, kCloseOptions);
}

int getEquityCloseData(binding::Asker& asker, const std::string& startDate,
                       const std::string& endDate, const std::string& codes,
                       std::vector<::Date>& dates, std::vector<double>& closes) {
    const int status = appendCloseHistory(asker, startDate, endDate, codes, dates, closes);
    if (status != kOk) {
        dates.clear();
        closes.clear();
    }
    return status;
}

int getSpecificEquityCloseData(binding::Asker& asker, const std::string& startDate,
                               const std::string& endDate, const std::string& codes,
                               const std::vector<::Date>& requestedDates,
                               std::vector<double>& closes) {
    std::vector<::Date> historyDates;
    std::vector<double> historyCloses;
    closes.clear();
    const int status =
        appendCloseHistory(asker, startDate, endDate, codes, historyDates, historyCloses);
    if (status != kOk) return status;

    // The close of the first history date that is on or before r while the next one is
    // after it; else the last date's close if r is that date; else 0.0.
    const size_t n = historyDates.size();
    const auto closeAt = [&](size_t j, int32_t serial) {
        if (j + 1 < n) return historyCloses[j];
        if (n > 0 && historyDates[n - 1].serial == serial) return historyCloses[n - 1];
        return 0.0;
    };
    const bool ascending =
        std::is_sorted(historyDates.begin(), historyDates.end(),
                       [](const ::Date& a, const ::Date& b) { return a.serial < b.serial; });
    closes.resize(requestedDates.size());
    double* close = closes.data();
    if (ascending) {
        // k, the first history date after r, only moves forward while the asked dates
        // ascend: one walk beside them finds what firstAfterSerial's bisection would, and an
        // asked date earlier than the one before seeks k anew by that bisection.
        size_t firstAfter = 0;
        int32_t previous = INT32_MIN;
        for (const ::Date& r : requestedDates) {
            if (r.serial < previous) firstAfter = firstAfterSerial(historyDates, r.serial);
            while (firstAfter < n && historyDates[firstAfter].serial <= r.serial) ++firstAfter;
            previous = r.serial;
            *close++ = closeAt(firstMatchBefore(firstAfter, n), r.serial);
        }
    } else {
        for (const ::Date& r : requestedDates)
            *close++ = closeAt(scanFirstMatch(historyDates, r.serial), r.serial);
    }
    return kOk;
}

}  // namespace tessal::equity
