#pragma once

// One convertible bond's update: its underlying stock's recent close and volatility
// history, and the stock's dividend yield over the three years before the valuation year.

#include <cstddef>
#include <string>
#include <vector>

namespace tessal::binding {
class AnswerBook;
}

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
int updateEachConvertibleBond(const std::string& valuationDate, const std::string& stockCode,
                              ProgressLines progress, std::vector<std::vector<double>>& priceRows,
                              double& dividendYield);

// For a session's call: asks ahead what updateEachConvertibleBond asks for each of
// `stockCodes` (the history, then each pay year's close and dividend, up to `chunkSize`
// codes per request), into `book`. Throws DateError as it does.
void askBondUpdatesAhead(binding::AnswerBook& book, const std::string& valuationDate,
                         const std::vector<std::string>& stockCodes, std::size_t chunkSize);

}  // namespace tessal::convertible
