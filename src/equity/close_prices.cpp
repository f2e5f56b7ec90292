#include "equity/close_prices.h"

#include <cstdio>
#include <optional>

#include "calendar/date.h"
#include "vendor/emquant_api.h"
#include "vendor/record.h"

namespace tessal::equity {
namespace {

constexpr char kCloseOptions[] = "period=1,adjustflag=3,curtype=1,order=1,market=CNSESH";
constexpr int kClosePriceFailed = -1001;

// The close a value carries, read by its type code; none for a value that is not a number.
std::optional<double> closeOf(const EQVARIENT& value) {
    switch (value.type) {
        case vendor::kDouble:
            return value.payload.asDouble;
        case vendor::kFloat:
            return value.payload.asFloat;
        case vendor::kInt16:
            return value.payload.asInt16;
        case vendor::kUInt16:
            return value.payload.asUInt16;
        case vendor::kInt32:
            return value.payload.asInt32;
        case vendor::kUInt32:
            return value.payload.asUInt32;
        case vendor::kInt64:
            return static_cast<double>(value.payload.asInt64);
        case vendor::kUInt64:
            return static_cast<double>(value.payload.asUInt64);
        default:
            return std::nullopt;
    }
}

// Queries the window's closes and appends each date with a non-zero close. 0, or -1001
// (after the message when the query itself failed).
int appendCloseHistory(const std::string& startDate, const std::string& endDate,
                       const std::string& codes, std::vector<::Date>& dates,
                       std::vector<double>& closes) {
    vendor::Reply reply = vendor::csd(codes, "CLOSE", startDate, endDate, kCloseOptions);
    if (reply.status != 0) {
        std::printf("fail in getting close price\n");
        return kClosePriceFailed;
    }
    if (!reply.record) return kClosePriceFailed;

    const EQDATA& record = *reply.record;
    const int dateCount = record.dates.count;
    if (dateCount <= 0) return 0;
    if (vendor::valueAt(record, 0, 0, 0) == nullptr) return kClosePriceFailed;
    // Room for every row up front: the two vectors then always grow together.
    dates.reserve(dates.size() + static_cast<size_t>(dateCount));
    closes.reserve(closes.size() + static_cast<size_t>(dateCount));
    for (int i = 0; i < dateCount; ++i) {
        const std::optional<double> close = closeOf(*vendor::valueAt(record, 0, 0, i));
        if (!close || *close == 0.0) continue;
        const char* dateText = vendor::textAt(record.dates, i);
        const Date date(dateText != nullptr ? dateText : "");
        dates.push_back(date.boundary());
        closes.push_back(*close);
    }
    return 0;
}

}  // namespace

int getEquityCloseData(const std::string& startDate, const std::string& endDate,
                       const std::string& codes, std::vector<::Date>& dates,
                       std::vector<double>& closes) {
    const int status = appendCloseHistory(startDate, endDate, codes, dates, closes);
    if (status != 0) {
        dates.clear();
        closes.clear();
    }
    return status;
}

int getSpecificEquityCloseData(const std::string& startDate, const std::string& endDate,
                               const std::string& codes,
                               const std::vector<::Date>& requestedDates,
                               std::vector<double>& closes) {
    std::vector<::Date> historyDates;
    std::vector<double> historyCloses;
    closes.clear();
    const int status = appendCloseHistory(startDate, endDate, codes, historyDates, historyCloses);
    if (status != 0) return status;

    // The close of the first history date that is on or before r while the next one is
    // after it; else the last date's close if r is that date; else 0.0.
    const size_t n = historyDates.size();
    closes.reserve(requestedDates.size());
    for (const ::Date& r : requestedDates) {
        double close = 0.0;
        size_t j = 0;
        while (j + 1 < n &&
               !(historyDates[j].serial <= r.serial && historyDates[j + 1].serial > r.serial))
            ++j;
        if (j + 1 < n)
            close = historyCloses[j];
        else if (n > 0 && historyDates[n - 1].serial == r.serial)
            close = historyCloses[n - 1];
        closes.push_back(close);
    }
    return 0;
}

}  // namespace tessal::equity
