#pragma once

// Synthetic vendor answers for the export benchmarks, in the shapes the tests script:
// the bond universe, an option chain, a stock's history and its pay years, and a close
// history. Values vary from row to row the way a market's do (prices with four decimals,
// dates in several years, calls and puts, five- and six-year coupon texts), so no
// conversion meets only one input.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::bench {

inline constexpr char kValuationDate[] = "2024-04-15";
inline constexpr char kOptionStartDate[] = "2024-02-15";
inline constexpr char kOptionUnderlying[] = "510050.SH";
inline constexpr char kOptionSector[] = "121005001";
inline constexpr char kStockCode[] = "600000.SH";
inline constexpr int kSixYearTerm = 6;

// "2024-04-15" for a day serial.
std::string DateText(int32_t serial);

// The last `count` weekdays up to and including the valuation date, oldest first, as
// day serials.
std::vector<int32_t> WeekdaysUpToValuation(int count);

// The universe of `bonds` bonds: the Shanghai list holds the first half, the Shenzhen list
// the rest; the details answer one row of 14 values per bond, in universe order.
struct BondUniverse {
    sim::RecordContents shanghaiList;
    sim::RecordContents shenzhenList;
    sim::RecordContents details;
    std::vector<std::string> codes;  // universe order
};
BondUniverse MakeBondUniverse(int bonds);

// The option list of the underlying's sector and the snapshot of seven indicators per
// option; `snapshot` is the scalar answer of the St, volatility and S0 queries.
struct OptionChain {
    sim::RecordContents list;
    sim::RecordContents values;
    sim::RecordContents snapshot;
};
OptionChain MakeOptionChain(int options);

// A stock's daily close, 24-day and 60-day volatility over `dates` weekdays up to the
// valuation date, and one pay year's year-end close and cash dividend.
sim::RecordContents MakeStockHistory(int dates);
sim::RecordContents MakePayYear();

// Closes over `dates` weekdays up to the valuation date; one date in 50 has a close of 0.0
// (a suspended day), which the exports leave out.
sim::RecordContents MakeCloseHistory(int dates);

// `count` dates spread evenly from shortly before the first history date to shortly
// after the last one, ascending, as a host asks for them.
std::vector<::Date> MakeRequestedDates(int historyDates, int count);

}  // namespace tessal::bench
