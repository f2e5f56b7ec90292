#pragma once

// The option chain of one underlying on a trade date, with the underlying's closes and
// volatility, from one sector query and four snapshot queries.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessal::binding {
class AnswerBook;
}

namespace tessal::option {

// What the two option exports ask the vendor differently; the algorithm is the same.
struct OptionQueries {
    // Indicators of the option snapshot, one row column each, CONTRATYPE fifth.
    std::string_view optionIndicators;
    // Appended to "Tradedate=<date>" in the two CLOSE queries (St and S0).
    const char* closeOptions;
    // Appended to "Tradedate=<tradeDate>" in the STD query.
    const char* stdOptions;

    constexpr std::size_t columns() const {
        std::size_t count = 1;
        for (char c : optionIndicators) count += c == ',' ? 1 : 0;
        return count;
    }
};

inline constexpr OptionQueries kOptionQueries{
    "CLEAR,EMBLSIMPV,STRIKEPRICE,PTMNATUREDAY,CONTRATYPE,CONTRASIZE,PTMTRADEDAY", ",AdjustFlag=1",
    ",N=30,AdjustFlag=1,Period=1"};

// The server-list export: no PTMTRADEDAY column, closes with AdjustFlag=3.
inline constexpr OptionQueries kOptionQueriesPath{
    "CLEAR,EMBLSIMPV,STRIKEPRICE,PTMNATUREDAY,CONTRATYPE,CONTRASIZE", ",AdjustFlag=3",
    ",N=30,AdjustFlag=3,Period=1"};

static_assert(kOptionQueries.columns() == 7 && kOptionQueriesPath.columns() == 6);

// Within an open vendor session: resizes `underlyingData` to {St, 2.5, 0.0, volatility,
// S0} and writes it, and, when `underlying` has an option chain, resizes `optionRows` to
// one row per listed option and writes each value the vendor delivered. A failed option
// list or option snapshot is reported and skipped. Returns kOk, or
// kUnderlyingCloseFailed, kVolatilityFailed or kStartCloseFailed when St, the volatility or
// S0 could not be had (what was written before stays).
int getOptionData(const OptionQueries& queries, const std::string& startDate,
                  const std::string& tradeDate, const std::string& underlying,
                  std::vector<double>& underlyingData,
                  std::vector<std::vector<double>>& optionRows);

// For a session's call: asks ahead what getOptionData asks for each of `underlyings` (each
// underlying's option list, then every listed option's quotes and the underlyings' closes
// and volatility, up to `chunkSize` codes per request), into `book`.
void askOptionDataAhead(binding::AnswerBook& book, const OptionQueries& queries,
                        const std::string& startDate, const std::string& tradeDate,
                        const std::vector<std::string>& underlyings, std::size_t chunkSize);

}  // namespace tessal::option
