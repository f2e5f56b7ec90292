#pragma once

// The simulated market as a test or a host sees it: what it answers, and its size.

#include "sim/sim_api.h"

namespace sim {

// Without a script (`state().scripted` false: a process that never called resetScript, or
// set it back) the simulator is a market. `start` accepts the default user-information
// file and any account and password, and hands the log callback "[sim] login accepted"
// only when the environment variable TESSAL_SIM_LOG is set (the market writes nothing to
// a host's standard output unless asked to); csd, css and sector answer from a deterministic
// synthetic market, the same answer to the same question in every run:
//  - trading days: weekdays from 2010 to 2045 less the exchange holidays that the
//    library's calendar lists (src/calendar/holiday_table.h);
//  - every code of the form "600000.SH" (letters, digits or '-', a point, a market of two
//    or three capitals) has closes: a random walk of its own, the same whichever query
//    asks. csd: "CLOSE", "STDEVR24" and "STDEVR60" (the deviation of the last 24 or 60
//    daily log returns, annualised over 252 days, in percent) for the trading days of
//    the window. css: "CLOSE" (on the latest trading day on or before TradeDate), "STD"
//    (daily deviation of the last N returns, N=30 unless given), "ANNUSTDEV" (annualised
//    deviation in percent of the returns from StartDate to EndDate), "CLOSEY" (the close
//    on TradeDate) and "DIVANNUCASHBFTAX" (cash dividend per share paid for Payyear);
//  - the option underlyings of the library's table: the options listed on a day in the
//    underlying's sector (calls and puts, four expiries for a fund, six for an index,
//    strikes around the spot), with CLEAR, EMBLSIMPV (percent), STRIKEPRICE,
//    PTMNATUREDAY, PTMTRADEDAY, CONTRATYPE (GBK text) and CONTRASIZE from one volatility
//    smile; an option's "CLOSE" is its settlement price;
//  - the convertible-bond lists "2001079160" (SH) and "2001079227" (SZ), and the 14
//    indicators of the universe query for any of their bonds; terms are mostly 6 and 5
//    years, a few 3, 4 or 7.
// A sector list answers its codes in the code list and, as values, two indicators per
// code: the code and the name (GBK). A css answer has one date, the day asked for
// (TradeDate, or EndDate); a value the market does not have (before 2010, an unknown
// option) is an empty value. Dates are read as "2024-03-15", "2024/3/15" or "20240315";
// option keys in any case, with blanks around keys and values.
//
// Size: setMarketSize, or else the environment variables read when the market first
// needs them: TESSAL_SIM_BONDS (bonds listed on any day, about; default 320) and
// TESSAL_SIM_OPTIONS (options listed per underlying and day, rounded down to whole
// strikes per expiry; default 72, from 2 to 999). A variable set to anything but a whole
// number in its range is refused with one line on standard error naming it and its
// range, and every call of the market then fails with statuses::kMarketBadSetting.
// The dates of a csd answer are those of its window: 1,000 dates are some four years.
struct MarketSize {
    int bonds = 320;
    int optionsPerChain = 72;
};

SIM_API MarketSize marketSize();
// Values are clamped to 1..100000 bonds and 2..999 options.
SIM_API void setMarketSize(const MarketSize& size);

}  // namespace sim
