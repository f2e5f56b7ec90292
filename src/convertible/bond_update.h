#pragma once

// One convertible bond's update: its underlying stock's recent close and volatility
// history, and the stock's dividend yield over the three years before the valuation year.

#include <cstdint>
#include <string>
#include <vector>

#include "binding/asker.h"
#include "binding/record.h"
#include "calendar/date.h"

namespace tessal::convertible {

// Whether a line is written to standard output for each history row as it is read.
enum class ProgressLines { kWritten, kOmitted };

// Appends one row {day serial, close, stdev24, stdev24, stdev60} for each of the last 30
// dates of the two months up to `valuationDate` (a value the vendor does not give is left
// out of its row), and sets `dividendYield` to the mean of ln(1 + dividend / close) over
// the pay years with a non-zero close.
//
// 0, kStockHistoryFailed (nothing written) or kCashDividendsFailed (rows appended,
// `dividendYield` untouched). Throws DateError for a date text the calendar cannot read
// and std::invalid_argument for a history value that is no number.
int updateEachConvertibleBond(binding::Asker& asker, const std::string& valuationDate,
                              const std::string& stockCode, ProgressLines progress,
                              std::vector<std::vector<double>>& priceRows, double& dividendYield);

// The queries updateEachConvertibleBond asks `asker` for `stockCode`: the history of the
// window up to `valuation` (`valuationDate` as read), then the close and dividend of each
// of the kPayYears years before the valuation year, the latest first.
inline constexpr int kPayYears = 3;
binding::Query stockHistoryQuery(const std::string& stockCode, const Date& valuation,
                                 const std::string& valuationDate);
binding::Query payYearQuery(const std::string& stockCode, int32_t payYear);

}  // namespace tessal::convertible
