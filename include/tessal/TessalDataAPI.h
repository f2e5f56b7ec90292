#pragma once

// The host's view of the TessalDataAPI adapter: the eleven exported functions, the Date
// value that the equity exports exchange, and the status codes.
//
// The exports take and fill standard-library containers, so the host must be built with
// the same compiler family and C++ standard library as the adapter (on Windows: the same
// MinGW-w64 toolchain, or the same MSVC runtime for an MSVC build).

#include <cstdint>
#include <string>
#include <vector>

#include "tessal/day_serial.h"

#if defined(_WIN32)
#if defined(TESSAL_BUILDING_LIBRARY)
#define TESSAL_API __declspec(dllexport)
#else
#define TESSAL_API __declspec(dllimport)
#endif
#else
#define TESSAL_API __attribute__((visibility("default")))
#endif

// A calendar date as it crosses the library boundary: four signed 32-bit fields in this
// order. `serial` counts days from 30 December 1899 and is what the library compares.
struct Date {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t serial;
};

namespace tessal {

// A boundary Date for year, month and day, with its serial.
constexpr ::Date makeDate(int32_t year, int32_t month, int32_t day) {
    return ::Date{year, month, day, YmdToSerial(year, month, day)};
}

// Status codes returned by the exports.
enum Status : int {
    kOk = 0,
    kVendorLibraryNotLoaded = -1,
    kVendorEntryPointMissing = -2,
    kLoginFailed = -3,
    kUnexpectedError = -888,  // an exception ended the export (its catch-all line is printed)
    kNotProvided = -999,      // the FX placeholders
    kClosePriceFailed = -1001,
    kUnderlyingCloseFailed = -1003,
    kVolatilityFailed = -1005,
    kStartCloseFailed = -1006,
    kBondListShFailed = -2001,
    kBondListSzFailed = -2002,
    kNoConvertibleBond = -2003,
    kBondDetailsFailed = -2004,
    kStockHistoryFailed = -2005,
    kCashDividendsFailed = -2006,
};

}  // namespace tessal

extern "C" {

// Option chain of `underlying` on `tradeDate` and five underlying inputs:
// underlyingData = {St, 2.5, 0.0, volatility, S0}; one row of 7 numbers per option.
TESSAL_API int get_OptionData_FromChoice(std::string account, std::string password,
                                         std::string startDate, std::string tradeDate,
                                         std::string underlying, std::string reserved,
                                         std::vector<double>& underlyingData,
                                         std::vector<std::vector<double>>& optionRows);

// As above, with the vendor's server-list directory; rows of 6 numbers.
TESSAL_API int get_OptionData_FromChoice_Path(std::string account, std::string password,
                                              std::string serverListDir, std::string startDate,
                                              std::string tradeDate, std::string underlying,
                                              std::string reserved,
                                              std::vector<double>& underlyingData,
                                              std::vector<std::vector<double>>& optionRows);

// The convertible-bond universe on `valuationDate`: 17 terms and 4 texts per bond.
TESSAL_API int get_ConvertibleBondData_FromChoice(
    std::string account, std::string password, std::string valuationDate, std::string reserved,
    double& presetValue, std::vector<std::vector<double>>& bondTerms,
    std::vector<std::vector<std::string>>& bondInfo);

TESSAL_API int get_ConvertibleBondData_FromChoice_Path(
    std::string account, std::string password, std::string serverListDir,
    std::string valuationDate, std::string reserved, double& presetValue,
    std::vector<std::vector<double>>& bondTerms, std::vector<std::vector<std::string>>& bondInfo);

// History rows {serial, close, stdev24, stdev24, stdev60} of `stockCode` up to
// `valuationDate` (appended), and the mean dividend yield of the three previous years.
TESSAL_API int update_EachConvertibleBond_FromChoice(std::string account, std::string password,
                                                     std::string valuationDate,
                                                     std::string stockCode,
                                                     std::vector<std::vector<double>>& priceRows,
                                                     double& dividendYield);

TESSAL_API int update_EachConvertibleBond_FromChoice_Path(
    std::string account, std::string password, std::string serverListDir,
    std::string valuationDate, std::string stockCode, std::vector<std::vector<double>>& priceRows,
    double& dividendYield);

// Closes of `codes` from `startDate` to `endDate`, appended to the two parallel vectors.
TESSAL_API int get_EquityCloseData_FromChoice(std::string account, std::string password,
                                              std::string startDate, std::string endDate,
                                              std::string codes, std::vector<Date>& dates,
                                              std::vector<double>& closes);

// One close per requested date: the close on the latest trading date not after it.
TESSAL_API int get_SpecificEquityCloseData_FromChoice(std::string account, std::string password,
                                                      std::string startDate, std::string endDate,
                                                      std::string codes,
                                                      const std::vector<Date>& requestedDates,
                                                      std::vector<double>& closes);

// Placeholders: always tessal::kNotProvided.
TESSAL_API int get_FXData_FromChoice(std::string, std::string, std::string, std::string,
                                     std::string);
TESSAL_API int get_FXData_FromChoice_Path(std::string, std::string, std::string, std::string,
                                          std::string, std::string);

// The process's working directory (which a login retry may have changed); empty when
// it cannot be determined. Returns `directory`.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
TESSAL_API std::string& test_cwd(std::string& directory);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // extern "C"
