// The C header's names and layouts are the adapter's: each checked here, so that a change
// on either side fails the build.

#include <cstddef>

#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

// Arrays of dates cross to C by memcpy in layOut(), which reserves room by sizeof(tessal_date) but
// copies by sizeof(Date), so the sizes must agree or the copy would overrun or misplace every date
// after the first. The offset is checked as well because a moved `serial` could leave the size
// unchanged.
static_assert(sizeof(tessal_date) == sizeof(Date) &&
                  offsetof(tessal_date, serial) == offsetof(Date, serial),
              "tessal_date is the adapter's Date");
// tessal_session_open() falls back on this constant when the options are null or their chunk_size
// is 0, so a zero here would reach the session as its chunk size with nothing left to replace it.
static_assert(TESSAL_SESSION_DEFAULT_CHUNK_SIZE > 0, "a chunk holds codes");
// The C names of the rows' positions are the exports'.
constexpr bool samePosition(int c, int cxx) { return c == cxx; }
// Rows are copied to C number by number in their order, with no remapping, so a C caller finds a
// value only if both names give the same index. Passing both through int parameters compares them
// by value, whatever types the two headers declare them with. A position added to the layouts
// needs its own line here, since only the pairs listed are compared.
static_assert(samePosition(TESSAL_UNDERLYING_CLOSE, tessal::kUnderlyingClose) &&
                  samePosition(TESSAL_UNDERLYING_FIXED_1, tessal::kUnderlyingFixed1) &&
                  samePosition(TESSAL_UNDERLYING_FIXED_2, tessal::kUnderlyingFixed2) &&
                  samePosition(TESSAL_UNDERLYING_VOLATILITY, tessal::kUnderlyingVolatility) &&
                  samePosition(TESSAL_UNDERLYING_START_CLOSE, tessal::kUnderlyingStartClose) &&
                  samePosition(TESSAL_UNDERLYING_DATA_SIZE, tessal::kUnderlyingDataSize) &&
                  samePosition(TESSAL_OPTION_SETTLEMENT_PRICE, tessal::kOptionSettlementPrice) &&
                  samePosition(TESSAL_OPTION_IMPLIED_VOLATILITY,
                               tessal::kOptionImpliedVolatility) &&
                  samePosition(TESSAL_OPTION_STRIKE, tessal::kOptionStrike) &&
                  samePosition(TESSAL_OPTION_CALENDAR_DAYS, tessal::kOptionCalendarDays) &&
                  samePosition(TESSAL_OPTION_KIND, tessal::kOptionKind) &&
                  samePosition(TESSAL_OPTION_CONTRACT_SIZE, tessal::kOptionContractSize) &&
                  samePosition(TESSAL_OPTION_TRADING_DAYS, tessal::kOptionTradingDays) &&
                  samePosition(TESSAL_OPTION_ROW_SIZE, tessal::kOptionRowSize) &&
                  samePosition(TESSAL_OPTION_ROW_SIZE_PATH, tessal::kOptionRowSizePath),
              "the C option layouts are the exports'");
// The same holds for the bond rows, both the numbers and the texts, which layOut() also copies in
// order. The sizes are compared beside the positions because a field appended on one side alone
// leaves every earlier index equal and shows only in the size.
static_assert(
    samePosition(TESSAL_BOND_STOCK_CLOSE, tessal::kBondStockClose) &&
        samePosition(TESSAL_BOND_CONVERSION_PRICE, tessal::kBondConversionPrice) &&
        samePosition(TESSAL_BOND_START_DATE, tessal::kBondStartDate) &&
        samePosition(TESSAL_BOND_CONVERSION_START_DATE, tessal::kBondConversionStartDate) &&
        samePosition(TESSAL_BOND_REDEMPTION_START_DATE, tessal::kBondRedemptionStartDate) &&
        samePosition(TESSAL_BOND_PUT_BACK_START_DATE, tessal::kBondPutBackStartDate) &&
        samePosition(TESSAL_BOND_MATURITY_DATE, tessal::kBondMaturityDate) &&
        samePosition(TESSAL_BOND_TRIGGER_PROPORTION, tessal::kBondTriggerProportion) &&
        samePosition(TESSAL_BOND_REDEMPTION_TRIGGER_PROPORTION,
                     tessal::kBondRedemptionTriggerProportion) &&
        samePosition(TESSAL_BOND_MATURITY_REDEMPTION_PRICE, tessal::kBondMaturityRedemptionPrice) &&
        samePosition(TESSAL_BOND_TERM_YEARS, tessal::kBondTermYears) &&
        samePosition(TESSAL_BOND_COUPON_YEAR_1, tessal::kBondCouponYear1) &&
        samePosition(TESSAL_BOND_COUPON_YEARS, tessal::kBondCouponYears) &&
        samePosition(TESSAL_BOND_TERMS_SIZE, tessal::kBondTermsSize) &&
        samePosition(TESSAL_BOND_CODE, tessal::kBondCode) &&
        samePosition(TESSAL_BOND_NAME, tessal::kBondName) &&
        samePosition(TESSAL_BOND_STOCK_CODE, tessal::kBondStockCode) &&
        samePosition(TESSAL_BOND_STOCK_NAME, tessal::kBondStockName) &&
        samePosition(TESSAL_BOND_INFO_SIZE, tessal::kBondInfoSize) &&
        samePosition(TESSAL_PRICE_DAY, tessal::kPriceDay) &&
        samePosition(TESSAL_PRICE_CLOSE, tessal::kPriceClose) &&
        samePosition(TESSAL_PRICE_DEVIATION_24, tessal::kPriceDeviation24) &&
        samePosition(TESSAL_PRICE_DEVIATION_24_AGAIN, tessal::kPriceDeviation24Again) &&
        samePosition(TESSAL_PRICE_DEVIATION_60, tessal::kPriceDeviation60) &&
        samePosition(TESSAL_PRICE_ROW_SIZE, tessal::kPriceRowSize),
    "the C bond layouts are the exports'");
