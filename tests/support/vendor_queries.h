#pragma once

// The fixed texts of the vendor queries the data exports make, as the simulator's call log
// shows them: what the tests expect each query to carry and what the export benchmark's
// raw baseline sends. They are stated here once, apart from the library's own, so that a
// changed byte in the library shows as a failing test.

#include <string>

namespace tessal::testing::queries {

// The bond universe: the two sector lists, then the terms of every bond in one query.
inline constexpr char kShanghaiBondList[] = "2001079160";
inline constexpr char kShenzhenBondList[] = "2001079227";
// One indicator a value of a bond's details row, in this order.
// clang-format off
inline constexpr const char* kBondIndicatorNames[] = {
    "CBFSTOCKCODE", "CBSTOCKNAME", "STKCLOSE", "CBCONVPRICE", "CBSDATE", "CBCONVSDATE",
    "CBCONDREDEMSDATE", "CBCONDPUTBACKSDATE", "CBMATURITYDATE", "CBTRIGGERPROPORTION",
    "CBREDENTRIGGERPROPORTION", "CBREDEMPRICETM", "CBTERM", "CBCOUPONRATEEXPLAIN"};
// clang-format on
// The names joined with ",", as the query sends them.
inline std::string bondIndicators() {
    std::string joined;
    for (const char* name : kBondIndicatorNames) {
        if (!joined.empty()) joined += ',';
        joined += name;
    }
    return joined;
}
inline std::string bondOptions(const std::string& valuationDate) {
    return "TradeDate=" + valuationDate + ",AdjustFlag=1";
}

// One bond's update: the stock's history, then one query per pay year.
inline constexpr char kHistoryIndicators[] = "CLOSE,STDEVR24,STDEVR60";
inline constexpr char kHistoryOptions[] =
    "period=1,adjustflag=3,curtype=1,order=1,market=CNSESH,filldata=1";
inline constexpr char kDividendIndicators[] = "CLOSEY,DIVANNUCASHBFTAX";
inline std::string payYearOptions(int year) {
    return "TradeDate=" + std::to_string(year) +
           "-12-31, AdjustFlag = 1, Payyear = " + std::to_string(year);
}

// The option chain: the options of the get_OptionData_FromChoice export (the _Path
// variant asks for all but the last).
inline constexpr char kOptionIndicators[] =
    "CLEAR,EMBLSIMPV,STRIKEPRICE,PTMNATUREDAY,CONTRATYPE,CONTRASIZE,PTMTRADEDAY";

// The equity closes.
inline constexpr char kCloseOptions[] = "period=1,adjustflag=3,curtype=1,order=1,market=CNSESH";

}  // namespace tessal::testing::queries
