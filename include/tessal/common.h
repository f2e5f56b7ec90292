#pragma once

// What TessalDataAPI.h and tessal/portable.hpp share: the version, the status codes, the
// catch-all line, the bond universe's preset value and the layouts of the exports' rows.

#include <cstddef>

// The version of these headers and of the libraries built with them, written only here: the
// build takes its project version from these lines.
#define TESSAL_VERSION_MAJOR 1
#define TESSAL_VERSION_MINOR 0
#define TESSAL_VERSION_PATCH 0

// The line an export writes when an exception ends it (its catch-all, status
// kUnexpectedError), without a line break: TESSAL_CATCH_ALL_LINE("test_cwd") is
// "error in choiceApi_dll/test_cwd!".
#define TESSAL_CATCH_ALL_LINE(exportName) "error in choiceApi_dll/" exportName "!"

namespace tessal {

// What the bond-universe exports hand back in presetValue, on every exit.
constexpr double kPresetValue = 2.5;

// Status codes returned by the exports. The C interface library tells each one's name and
// sentence (tessal_status_name, tessal_status_text in tessal/tessal_c.h).
enum Status : int {
    kOk = 0,
    kVendorLibraryNotLoaded = -1,   // the vendor library could not be loaded
    kVendorEntryPointMissing = -2,  // it lacks an entry point (it is unloaded again)
    kLoginFailed = -3,              // every login attempt failed, or the credentials are
                                    // 255 characters or longer and were not sent
    // A library of another TessalDataAPI build uses the vendor library in this process;
    // nothing was called (the line says which library).
    kVendorInUseByOtherLibrary = -4,
    kUnexpectedError = -888,    // an exception ended the export (its catch-all line is printed)
    kNotProvided = -999,        // the FX placeholders
    kClosePriceFailed = -1001,  // the close query failed or its answer was inconsistent
    kUnderlyingCloseFailed = -1003,  // the underlying's close on the trade date (St)
    kVolatilityFailed = -1005,       // the underlying's volatility
    kStartCloseFailed = -1006,       // the underlying's close on the start date (S0)
    kBondListShFailed = -2001,       // the Shanghai convertible-bond list
    kBondListSzFailed = -2002,       // the Shenzhen convertible-bond list
    kNoConvertibleBond = -2003,      // neither list holds a bond on the valuation date
    kBondDetailsFailed = -2004,      // the bonds' terms
    kStockHistoryFailed = -2005,     // the stock's close and volatility history
    kCashDividendsFailed = -2006,    // the stock's cash dividends
};

// The layouts of the exports' rows: the position of each value, as an index. TessalDataAPI.h says
// at each export when a value is written and how it is read.

// underlyingData of the option exports: 5 numbers.
enum UnderlyingDatum : std::size_t {
    kUnderlyingClose = 0,       // St: the underlying's close on tradeDate
    kUnderlyingFixed1 = 1,      // kPresetValue (2.5), a constant
    kUnderlyingFixed2 = 2,      // 0.0, a constant
    kUnderlyingVolatility = 3,  // the volatility in percent a year
    kUnderlyingStartClose = 4,  // S0: the underlying's close on startDate
    kUnderlyingDataSize = 5,
};

// A row of optionRows: 7 numbers, 6 from the _Path variant (no kOptionTradingDays).
enum OptionColumn : std::size_t {
    kOptionSettlementPrice = 0,
    kOptionImpliedVolatility = 1,  // percent
    kOptionStrike = 2,
    kOptionCalendarDays = 3,  // calendar days to expiry
    kOptionKind = 4,          // +1.0 call, -1.0 put, 0.0 other
    kOptionContractSize = 5,
    kOptionTradingDays = 6,  // trading days to expiry
    kOptionRowSize = 7,
    kOptionRowSizePath = 6,
};

// A row of bondTerms: 17 numbers, dates as day serials (as Date::serial).
enum BondTerm : std::size_t {
    kBondStockClose = 0,
    kBondConversionPrice = 1,
    kBondStartDate = 2,
    kBondConversionStartDate = 3,
    kBondRedemptionStartDate = 4,  // conditional redemption
    kBondPutBackStartDate = 5,     // conditional put-back
    kBondMaturityDate = 6,
    kBondTriggerProportion = 7,
    kBondRedemptionTriggerProportion = 8,
    kBondMaturityRedemptionPrice = 9,
    kBondTermYears = 10,
    kBondCouponYear1 = 11,  // the coupon rate of year n (1..kBondCouponYears) is at
                            // kBondCouponYear1 + n - 1, as a fraction (1.5 % is 0.015)
    kBondCouponYears = 6,
    kBondTermsSize = 17,
};

// A record of bondInfo: 4 texts.
enum BondInfoText : std::size_t {
    kBondCode = 0,
    kBondName = 1,  // GBK
    kBondStockCode = 2,
    kBondStockName = 3,  // GBK
    kBondInfoSize = 4,
};

// A row of priceRows: 5 numbers.
enum PriceColumn : std::size_t {
    kPriceDay = 0,  // day serial (as Date::serial)
    kPriceClose = 1,
    kPriceDeviation24 = 2,       // 24-day deviation
    kPriceDeviation24Again = 3,  // the 24-day deviation again
    kPriceDeviation60 = 4,       // 60-day deviation
    kPriceRowSize = 5,
};

}  // namespace tessal
