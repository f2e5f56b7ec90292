#pragma once

// What TessalDataAPI.h and tessal/portable.hpp share: the version, the status codes, the
// catch-all line and the bond universe's preset value.

// The version of these headers and of the libraries built with them.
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

// Status codes returned by the exports.
enum Status : int {
    kOk = 0,
    kVendorLibraryNotLoaded = -1,   // the vendor library could not be loaded
    kVendorEntryPointMissing = -2,  // it lacks an entry point (it is unloaded again)
    kLoginFailed = -3,              // every login attempt failed, or the credentials are
                                    // 255 characters or longer and were not sent
    kUnexpectedError = -888,        // an exception ended the export (its catch-all line is printed)
    kNotProvided = -999,            // the FX placeholders
    kClosePriceFailed = -1001,      // the close query failed or its answer was inconsistent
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

}  // namespace tessal
