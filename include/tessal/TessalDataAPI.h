#pragma once

// Compiled as C++11 the rest would stop on a constexpr body instead of saying why. MSVC
// keeps __cplusplus at 199711L unless asked: _MSVC_LANG holds its standard.
#if __cplusplus < 201402L && (!defined(_MSVC_LANG) || _MSVC_LANG < 201402L)
#error \
    "TessalDataAPI.h needs C++14 or later: compile the host with -std=c++14 (MSVC: /std:c++14) or a newer standard"
#else

// The host's view of the TessalDataAPI adapter: the eleven exported functions, the Date
// value that the equity exports exchange, the status codes, the function-pointer types for
// hosts that load the adapter by file name, and the version.
//
// The host contract, common to every data export (the eight functions that fetch data):
//
// - Compatibility. The exports take and fill standard-library containers, so the host must
//   be built with the same compiler family and C++ standard library as the adapter: for
//   the MinGW-w64 DLLs, a MinGW-w64 GCC host of the same bitness and exception model; for
//   the Linux libraries, g++ with libstdc++; an MSVC host needs an MSVC build of the
//   adapter with the same runtime. A host of another standard library (libc++, MSVC's,
//   libstdc++ against an MSVC build) and libstdc++'s old string ABI are refused at compile
//   time below; the other differences (bitness, exception model) cannot be checked here.
//   Hosts of any compiler use tessal/portable.hpp instead: the same functions over the C
//   interface library (tessal/tessal_c.h), with no standard-library object crossing.
// - Arguments. Texts are copied in (by value); outputs are the host's containers, written
//   in place, never cleared first unless an export says so. Dates given as text go to the
//   vendor as given: write them as "2024-03-15". The first two texts are the vendor
//   account and password; they go only into the vendor's login record, which is cleared as
//   soon as each login attempt returns.
// - Texts holding a NUL. Codes, dates and the server-list directory are C texts: each ends
//   at its first NUL, and what follows is ignored (the vendor receives C texts; "2024-03-15"
//   followed by a NUL and anything reads as "2024-03-15"). An account or password holding a
//   NUL would reach the vendor cut, so it is refused like one that does not fit the login
//   record: no login is made with it, the call prints "Login fail: account or password
//   holds a NUL character. Press enter to continue\n" and returns -3.
// - Locale. Numbers are read from the vendor's texts and written into texts as in the "C"
//   locale, whatever locale the host has set (setlocale, LC_NUMERIC): a comma-decimal
//   locale gives the same results, bit for bit.
// - Each call loads the vendor library (libEmQuantAPI_x64.so / EmQuantAPI_x64.dll, 32-bit:
//   libEmQuantAPI.so / EmQuantAPI.dll) by file name: one the process has loaded already,
//   else through the library search (on Linux the system's; on Windows the host program's
//   folder, then the absolute folders of PATH, and the vendor library's own dependencies
//   from its folder and the system's; never the working directory), and logs in
//   afresh (the default user-information file first, then account and password)
//   and returns only when its work is done. Status -1, -2 or -3 (below) means the session
//   did not open; the outputs are then untouched (except presetValue of the bond universe).
//   The vendor library, its login and the working directory are the process's: every call
//   shares them. Calls may come from several threads: the data calls are served one at a
//   time, each holding the library for its whole run, together with the calls of the C
//   interface library of the same build in the same process (tessal/tessal_c.h), whose
//   sessions log in again after a login or logout of the adapter. A library of another
//   build that uses the vendor library in the process first makes every call that would
//   load the vendor library return -4 (kVendorInUseByOtherLibrary) with one line naming
//   both libraries, calling nothing. A data call made from inside the line callback of a
//   session of that C interface library returns -888 at once, calling nothing, after the
//   line "an export called from inside a session's line callback is refused\n" and its
//   catch-all line: served, it would wait for the lock that its own thread's call holds.
// - Threads and processes. A vendor call that never returns holds every other thread's
//   call: a vendor call cannot be cancelled, so a host that needs a deadline makes its calls
//   on a thread it can abandon. A thread cancelled inside a call (pthread_cancel, at the
//   vendor's or the C library's cancellation points) ends as cancellation ends it: its
//   unwinding passes through the export, the adapter's lock and the vendor's result records
//   are released on the way, nothing is printed, the vendor session stays as after the
//   catch-all (loaded), and the next call, from any thread, is served. After fork() while
//   another thread is inside a call, the child's calls are served: the adapter's own locks
//   are free in the child. The vendor library's own state in the child is the vendor's.
// - Vendor library left loaded. Whether a call logs out and unloads the vendor library is
//   fixed per export and exit, stated at each declaration. A library left loaded stays
//   logged in, and the vendor may then call back into the adapter with connection events
//   after the export has returned: the adapter writes them to standard output. A failed
//   login (-3) and the catch-all (-888) always leave it loaded; -1 and -2 leave nothing.
//   Once a call has handed the vendor its callbacks, the adapter keeps itself loaded until
//   the process ends, so the vendor never calls into an unloaded adapter.
// - Standard output. The adapter writes its progress and failure messages to the process's
//   standard output with the C runtime's printf, byte for byte as quoted below, with
//   exactly the line breaks shown (several have none): the login steps
//   "try not login with default userinfo file...\n", "login fail with default userinfo
//   file.\n", "try not login with account&passward...\n", the vendor's own log text, and on
//   success the GBK bytes B5 C7 C2 BC B3 C9 B9 A6 0A (login successful); the failures
//   "can not load choice dll!" and a line end, "GetProcAddress fail. Press enter...\n",
//   "Login fail [%d] %s. Press enter to continue\n"; each export's own lines (at its
//   declaration); and on an exception "error in choiceApi_dll/<export name>!" (no line
//   break); "Directory changed successfully." and a line end after each change of directory.
//   Connection events later print "\r\n********obtainCallback*******\r\n" and a line of
//   the event. "Error changing directory." goes to standard error. A host that needs its
//   standard output clean redirects it around the calls.
// - Standard input. After -2 the four convertible-bond exports wait for one key press when
//   standard input is a terminal; otherwise they read nothing and return at once.
// - Working directory. The option and equity exports without _Path may change the
//   process's working directory when their first two logins fail: they retry in
//   "D:\Tessal", then "C:\Tessal", and the process stays in the one it changed into last.
//   It is never changed back; test_cwd reports it.
// - Texts from the vendor (bond and stock names) are returned as the vendor's bytes, which
//   are GBK (code page 936) for Chinese text; codes and dates are ASCII.
// - No export lets an exception out; failures are status codes.

#include <cstdint>
#include <string>
#include <vector>

#include "tessal/common.h"
#include "tessal/day_serial.h"

// std::string in libstdc++'s old ABI has another layout than the adapter's: a host built
// with it links cleanly and then crashes in the first call.
#if defined(__GLIBCXX__) && defined(_GLIBCXX_USE_CXX11_ABI)
#if _GLIBCXX_USE_CXX11_ABI == 0
#error \
    "TessalDataAPI: this host is built with libstdc++'s old string ABI (_GLIBCXX_USE_CXX11_ABI=0); the adapter passes std::string and needs the default ABI (_GLIBCXX_USE_CXX11_ABI=1)"
#endif
#endif

// A host built with another standard library than the adapter's includes this header,
// compiles and links cleanly, and crashes in its first call: the layouts of std::string
// and std::vector differ. tessal/build_config.h, made when the adapter was built and
// installed beside this header, names its standard library; such a host is stopped here and
// pointed to the C interface. (A copy of the source tree's include/ has no build_config.h,
// and no check.)
#if defined(__has_include)
#if __has_include("tessal/build_config.h")
#include "tessal/build_config.h"
#endif
#endif
#if defined(TESSAL_BUILT_WITH_LIBSTDCXX)
#if defined(_LIBCPP_VERSION)
#error \
    "TessalDataAPI: this host is built with libc++, the adapter with GCC and libstdc++: they cannot exchange std::string or std::vector; include tessal/portable.hpp and call tessal::portable:: instead"
#elif defined(_MSC_VER) || defined(_CPPLIB_VER)
#error \
    "TessalDataAPI: this host is built with MSVC and its standard library, the adapter with MinGW-w64 GCC and libstdc++: they cannot exchange std::string or std::vector; include tessal/portable.hpp and call tessal::portable:: instead"
#endif
#elif defined(TESSAL_BUILT_WITH_LIBCXX)
#if defined(__GLIBCXX__)
#error \
    "TessalDataAPI: this host is built with libstdc++, the adapter with clang and libc++: they cannot exchange std::string or std::vector; include tessal/portable.hpp and call tessal::portable:: instead"
#elif defined(_MSC_VER) || defined(_CPPLIB_VER)
#error \
    "TessalDataAPI: this host is built with MSVC and its standard library, the adapter with clang and libc++: they cannot exchange std::string or std::vector; include tessal/portable.hpp and call tessal::portable:: instead"
#endif
#elif defined(TESSAL_BUILT_WITH_MSVC_STL)
#if defined(__GLIBCXX__)
#error \
    "TessalDataAPI: this host is built with libstdc++, the adapter with MSVC and its standard library: they cannot exchange std::string or std::vector; include tessal/portable.hpp and call tessal::portable:: instead"
#elif defined(_LIBCPP_VERSION)
#error \
    "TessalDataAPI: this host is built with libc++, the adapter with MSVC and its standard library: they cannot exchange std::string or std::vector; include tessal/portable.hpp and call tessal::portable:: instead"
#endif
#endif

// The C interface library links the exports in without exporting them.
#if defined(TESSAL_EXPORTS_INTERNAL)
#define TESSAL_API
#elif defined(_WIN32)
#if defined(TESSAL_BUILDING_LIBRARY)
#define TESSAL_API __declspec(dllexport)
#else
#define TESSAL_API __declspec(dllimport)
#endif
#else
#define TESSAL_API __attribute__((visibility("default")))
#endif

// A calendar date as it crosses the library boundary (the equity exports' vectors): four
// signed 32-bit fields in this order, 16 bytes. `serial` counts days from 30 December 1899
// (1 January 2000 is 36526, 15 March 2024 is 45366; serial % 7 == 0 is a Saturday) and is
// what the library compares; tessal::makeDate fills it from the other three.
struct Date {
    int32_t year;
    int32_t month;  // 1 to 12
    int32_t day;    // 1 to 31
    int32_t serial;
};

namespace tessal {

// A boundary Date for year, month and day, with its serial.
constexpr ::Date makeDate(int32_t year, int32_t month, int32_t day) {
    return ::Date{year, month, day, YmdToSerial(year, month, day)};
}

}  // namespace tessal

extern "C" {

// ---- Option chain ------------------------------------------------------------------------
//
// The options listed on `underlying` (a vendor code such as "510050.SH") on `tradeDate`,
// and five inputs about the underlying. `reserved` is not read.
//
// underlyingData is resized to 5 (entries the call does not reach keep their value); the
// positions are named in tessal/common.h (tessal::UnderlyingDatum):
//   [0] kUnderlyingClose, St: the underlying's close on tradeDate
//   [1] kUnderlyingFixed1, 2.5 (a constant, kPresetValue)
//   [2] kUnderlyingFixed2, 0.0 (a constant)
//   [3] kUnderlyingVolatility, the volatility in percent a year: when startDate sorts before
//   tradeDate (as byte
//       strings), the vendor's annualised deviation from startDate to tradeDate; otherwise
//       sqrt(252) x the daily deviation of the last 30 days x 100
//   [4] kUnderlyingStartClose, S0: the underlying's close on startDate
// A value the vendor does not give as a double is 0.0.
//
// optionRows: one row per option of the vendor's list, in its order, unsorted and
// unfiltered; resized to that count (rows beyond it are dropped), each row to 7 numbers
// (kOptionRowSize; tessal::OptionColumn names each):
//   [0] kOptionSettlementPrice   [1] kOptionImpliedVolatility, percent   [2] kOptionStrike
//   [3] kOptionCalendarDays, calendar days to expiry   [4] kOptionKind: +1.0 call, -1.0
//   put, 0.0 other (the vendor's GBK contract-type text)   [5] kOptionContractSize
//   [6] kOptionTradingDays, trading days to expiry
// A double of 0.0 or below is stored as 0.0; an integer is stored as it is; an entry the
// vendor does not deliver keeps its value. Option chains exist for the underlyings of the
// adapter's table (the tool that comes with the adapter lists them: `tessal options
// --help`), exactly so written; for any other code, or when the option query fails, optionRows is
// left as it was.
//
// Status 0, -1, -2, -3, -888, -1003, -1005, -1006. Writes "fail in getting option
// tickers\n" or "fail in getting option vol surface\n" (and goes on), "fail in getting
// St\n", "fail in getting vol\n", "fail in getting S0\n". May change the working
// directory. Vendor library: left loaded after 0; logged out and unloaded after -1003,
// -1005 and -1006.
TESSAL_API int get_OptionData_FromChoice(std::string account, std::string password,
                                         std::string startDate, std::string tradeDate,
                                         std::string underlying, std::string reserved,
                                         std::vector<double>& underlyingData,
                                         std::vector<std::vector<double>>& optionRows);

// As get_OptionData_FromChoice, with the vendor's server-list folder `serverListDir`, and:
// rows of 6 numbers (kOptionRowSizePath: no trading days to expiry); the closes St and S0 and the
// 30-day deviation are asked for with the vendor's adjustment 3 instead of 1; no directory retries
// (the working directory never changes). Vendor library: left loaded after every exit that follows
// a login.
TESSAL_API int get_OptionData_FromChoice_Path(std::string account, std::string password,
                                              std::string serverListDir, std::string startDate,
                                              std::string tradeDate, std::string underlying,
                                              std::string reserved,
                                              std::vector<double>& underlyingData,
                                              std::vector<std::vector<double>>& optionRows);

// ---- Convertible-bond universe -----------------------------------------------------------
//
// The convertible bonds of the Shanghai list, then of the Shenzhen list, on
// `valuationDate`, in the vendor's order (a bond in both lists comes twice). `reserved` is
// not read. presetValue is set to 2.5 (tessal::kPresetValue) first, on every exit.
//
// bondTerms and bondInfo are resized to one row per bond (rows beyond are dropped); a row
// keeps what it held in every entry the call does not write (0.0 or "" in a new row).
// bondInfo[i], 4 texts (kBondInfoSize; tessal::BondInfoText):
//   [0] kBondCode   [1] kBondName (GBK)   [2] kBondStockCode, the underlying stock's code
//   [3] kBondStockName, its name (GBK)
// bondTerms[i], 17 numbers (kBondTermsSize; tessal::BondTerm), dates as day serials (as
// Date::serial):
//   [0] kBondStockClose, the stock's close   [1] kBondConversionPrice   [2] kBondStartDate
//   [3] kBondConversionStartDate   [4] kBondRedemptionStartDate (conditional redemption)
//   [5] kBondPutBackStartDate (conditional put-back)   [6] kBondMaturityDate
//   [7] kBondTriggerProportion     [8] kBondRedemptionTriggerProportion
//   [9] kBondMaturityRedemptionPrice, at maturity   [10] kBondTermYears, term in years
//   [11]..[16] kBondCouponYear1 + n - 1: the coupon rate of year n, 1..6
//       (kBondCouponYears), as a fraction (1.5 % is 0.015): written only for
//       a term of exactly 5 or 6 years whose explanation gives that many rates (slot 16
//       stays as it was for 5 years); the vendor gives the rates only in that text, and
//       other terms' texts are not read. A slot not written is no zero coupon: the C
//       interface library's tessal_bond_coupon_years_read tells, for a new row, how many
//       were written, and the Python package and the tool show the rest as missing
// Numbers are the vendor's rounded to three decimals.
//
// Status 0, -1, -2, -3, -888, -2001, -2002, -2003 (outputs as they were), -2004 (rows
// resized, codes and names written: the details query failed, or its answer held no usable
// value, which would otherwise give every bond zero terms). Writes "fail in getting CB
// tickers in SH market", "fail in getting CB tickers in SZ market", "No convertible bond
// find on valuatation day!", "fail in getting basic info for all CB" (no line breaks).
// Never changes the working directory. Vendor library: logged out and unloaded after every
// exit that follows a login, except -888.
TESSAL_API int get_ConvertibleBondData_FromChoice(std::string account, std::string password,
                                                  std::string valuationDate, std::string reserved,
                                                  double& presetValue,
                                                  std::vector<std::vector<double>>& bondTerms,
                                                  std::vector<std::vector<std::string>>& bondInfo);

// As get_ConvertibleBondData_FromChoice, with the vendor's server-list folder
// `serverListDir`. Vendor library: left loaded after every exit that follows a login.
TESSAL_API int get_ConvertibleBondData_FromChoice_Path(
    std::string account, std::string password, std::string serverListDir, std::string valuationDate,
    std::string reserved, double& presetValue, std::vector<std::vector<double>>& bondTerms,
    std::vector<std::vector<std::string>>& bondInfo);

// ---- A convertible bond's underlying stock -----------------------------------------------
//
// The history of `stockCode` on the last 30 trading days of the two months up to
// `valuationDate`, and its dividend yield over the three years before the valuation year.
// valuationDate is read by the adapter: "2024-03-15", "20240315" and "2024/3/15" are dates.
//
// priceRows: one row appended per day, oldest first, after the rows it held; 5 numbers
// (kPriceRowSize; tessal::PriceColumn):
//   [0] kPriceDay, day serial (as Date::serial)   [1] kPriceClose
//   [2] kPriceDeviation24, 24-day deviation   [3] kPriceDeviation24Again, the same again
//   [4] kPriceDeviation60, 60-day deviation
// Numbers are the vendor's rounded to three decimals; a value the vendor does not give
// makes its row shorter (by two for the 24-day deviation).
// dividendYield: the mean of ln(1 + dividend / close) over those of the three years that
// have a year-end close; 0.0 when none has, and after -888.
//
// Status 0, -1, -2, -3, -888, -2005 (nothing written), -2006 (rows appended,
// dividendYield as it was). Writes for each row the line "<date>, <serial as %f>,   "
// (no line break), "fail in getting past stock price and volatility", "fail in getting
// past cash dividends". Never changes the working directory. Vendor library: left loaded
// after 0; logged out and unloaded after -2005 and -2006.
TESSAL_API int update_EachConvertibleBond_FromChoice(std::string account, std::string password,
                                                     std::string valuationDate,
                                                     std::string stockCode,
                                                     std::vector<std::vector<double>>& priceRows,
                                                     double& dividendYield);

// As update_EachConvertibleBond_FromChoice, with the vendor's server-list folder
// `serverListDir`; writes no row lines. Vendor library: left loaded after every exit that
// follows a login.
TESSAL_API int update_EachConvertibleBond_FromChoice_Path(
    std::string account, std::string password, std::string serverListDir, std::string valuationDate,
    std::string stockCode, std::vector<std::vector<double>>& priceRows, double& dividendYield);

// ---- Closes --------------------------------------------------------------------------------
//
// The closes of `codes` (a vendor code such as "600000.SH"; of several, the first) on the
// trading days from `startDate` to `endDate`, appended to the two parallel vectors: one
// Date and one close per day with a close (a close of 0.0 is no close), in the vendor's
// order.
//
// Status 0, -1, -2, -3, -888 (rows appended so far stay), -1001 (both vectors emptied,
// the host's earlier elements too). Writes "fail in getting close price\n". May change the
// working directory. Vendor library: left loaded after 0; logged out and unloaded after
// -1001.
TESSAL_API int get_EquityCloseData_FromChoice(std::string account, std::string password,
                                              std::string startDate, std::string endDate,
                                              std::string codes, std::vector<Date>& dates,
                                              std::vector<double>& closes);

// One close for each of `requestedDates` (never changed), at the same position in
// `closes`, which is emptied first: the close of the latest trading day on or before the
// date within the window startDate..endDate; 0.0 for a date before the window's first
// close or after its last, and for every date when the window has no close.
// Status, messages, working directory and vendor library as get_EquityCloseData_FromChoice;
// after -1001 `closes` is empty.
TESSAL_API int get_SpecificEquityCloseData_FromChoice(std::string account, std::string password,
                                                      std::string startDate, std::string endDate,
                                                      std::string codes,
                                                      const std::vector<Date>& requestedDates,
                                                      std::vector<double>& closes);

// ---- Others --------------------------------------------------------------------------------

// Placeholders: always tessal::kNotProvided; read nothing, load nothing, write nothing.
TESSAL_API int get_FXData_FromChoice(std::string, std::string, std::string, std::string,
                                     std::string);
TESSAL_API int get_FXData_FromChoice_Path(std::string, std::string, std::string, std::string,
                                          std::string, std::string);

// Replaces `directory` with the process's working directory (which a login retry may have
// changed) and returns `directory`; empty when it cannot be read. Writes nothing.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
TESSAL_API std::string& test_cwd(std::string& directory);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // extern "C"

namespace tessal {

// The exports' types, for a host that loads the adapter by file name (libTessalDataAPI64.so
// or TessalDataAPI64.dll; 32-bit: libTessalDataAPI.so or TessalDataAPI.dll) and binds
// each export by its name with dlsym or GetProcAddress:
//   auto closes = reinterpret_cast<tessal::get_EquityCloseData_FromChoice_fn>(
//       dlsym(adapter, "get_EquityCloseData_FromChoice"));
using get_OptionData_FromChoice_fn = decltype(&::get_OptionData_FromChoice);
using get_OptionData_FromChoice_Path_fn = decltype(&::get_OptionData_FromChoice_Path);
using get_ConvertibleBondData_FromChoice_fn = decltype(&::get_ConvertibleBondData_FromChoice);
using get_ConvertibleBondData_FromChoice_Path_fn =
    decltype(&::get_ConvertibleBondData_FromChoice_Path);
using update_EachConvertibleBond_FromChoice_fn = decltype(&::update_EachConvertibleBond_FromChoice);
using update_EachConvertibleBond_FromChoice_Path_fn =
    decltype(&::update_EachConvertibleBond_FromChoice_Path);
using get_EquityCloseData_FromChoice_fn = decltype(&::get_EquityCloseData_FromChoice);
using get_SpecificEquityCloseData_FromChoice_fn =
    decltype(&::get_SpecificEquityCloseData_FromChoice);
using get_FXData_FromChoice_fn = decltype(&::get_FXData_FromChoice);
using get_FXData_FromChoice_Path_fn = decltype(&::get_FXData_FromChoice_Path);
using test_cwd_fn = decltype(&::test_cwd);

}  // namespace tessal

#endif  // C++14 or later
