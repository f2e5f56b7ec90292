#pragma once

// The option chain of one underlying on a trade date, with the underlying's closes and
// volatility, from one sector query and four snapshot queries.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "binding/asker.h"
#include "binding/record.h"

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

// Logged in to the vendor: resizes `underlyingData` to {St, 2.5, 0.0, volatility,
// S0} and writes it, and, when `underlying` has an option chain, resizes `optionRows` to
// one row per listed option and writes each value the vendor delivered. A failed option
// list or option snapshot is reported and skipped. Returns kOk, or
// kUnderlyingCloseFailed, kVolatilityFailed or kStartCloseFailed when St, the volatility or
// S0 could not be had (what was written before stays).
int getOptionData(binding::Asker& asker, const OptionQueries& queries, const std::string& startDate,
                  const std::string& tradeDate, const std::string& underlying,
                  std::vector<double>& underlyingData,
                  std::vector<std::vector<double>>& optionRows);

// The queries getOptionData asks `asker`: the options listed in the underlying's sector,
// their quotes, the underlying's close on a date (the trade date's St, the start date's S0)
// and its volatility over the window.
binding::Query optionListQuery(const std::string& sectorCode, const std::string& tradeDate);
binding::Query optionQuotesQuery(const OptionQueries& queries, const std::string& optionCodes,
                                 const std::string& tradeDate);
binding::Query closeQuery(const OptionQueries& queries, const std::string& underlying,
                          const std::string& date);
binding::Query volatilityQuery(const OptionQueries& queries, const std::string& underlying,
                               const std::string& startDate, const std::string& tradeDate);

// Each position of an option list's answer: its code, empty where the entry has no text.
std::vector<std::string> listedCodes(const EQDATA& record);

}  // namespace tessal::option
