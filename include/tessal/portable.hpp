#pragma once

// The adapter's eleven functions for a C++ host of any compiler and standard library (MSVC,
// clang with libc++, GCC): the signatures of TessalDataAPI.h in namespace
// tessal::portable, compiled by the host itself over the C interface library
// (tessal/tessal_c.h; libTessalDataAPI64_c.so / TessalDataAPI64_c.dll, 32-bit
// libTessalDataAPI_c.so / TessalDataAPI_c.dll), so that no standard-library object crosses
// the library boundary. A host written against TessalDataAPI.h changes its include to this
// header and calls the functions through `tessal::portable` (or `using namespace
// tessal::portable;`); behaviour, statuses, console output and the contents of every output
// are those of the exports, as TessalDataAPI.h states them. tessal::portable::Session (at the
// end) is the C interface's session: one login, many codes per request.
//
// Each call copies the texts and the outputs' contents into the library and the results
// back into the host's containers. When the host runs out of memory for the copies, the
// call writes the export's catch-all line and returns tessal::kUnexpectedError, as the
// export's catch-all does: the containers hold what was copied back by then (dividendYield
// is 0.0, presetValue 2.5).
//
// The first call asks the library for its interface version (tessal_interface_version()).
// A library of another version than this header's (TESSAL_C_INTERFACE_VERSION) is never
// called: each call then writes "tessal/portable.hpp refused <export name>: the C interface
// library has interface version <N>, this header needs <M>" and a line feed to standard
// output and returns TESSAL_INTERFACE_REFUSED (test_cwd empties the directory instead).
//
// C++14; no compiler extensions. Link the C library (CMake: TessalDataAPI::Portable).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include "tessal/common.h"
#include "tessal/day_serial.h"
#include "tessal/tessal_c.h"

namespace tessal {
namespace portable {

// A calendar date as the equity functions exchange it: year, month, day and the day serial
// (days from 30 December 1899), four 32-bit fields, the adapter's own Date layout.
typedef ::tessal_date Date;

// A Date for year, month and day, with its serial.
inline Date makeDate(int32_t year, int32_t month, int32_t day) {
    Date date = {year, month, day, YmdToSerial(year, month, day)};
    return date;
}

namespace detail {

inline void release(tessal_numbers& out) { tessal_free_numbers(&out); }
inline void release(tessal_number_rows& out) { tessal_free_number_rows(&out); }
inline void release(tessal_text_rows& out) { tessal_free_text_rows(&out); }
inline void release(tessal_dates& out) { tessal_free_dates(&out); }
inline void release(tessal_string& out) { tessal_free_string(&out); }

// One output structure passed to the library: it shows the host's container as it is,
// and owns what the library hands back, freed on every way out.
template <class Out>
class Output {
public:
    Output() : out() {}
    ~Output() { release(out); }
    // Whether the library handed back other contents than the view it was given.
    bool replaced() const { return out.storage != nullptr || out.count != viewCount; }

    Out out;

protected:
    std::size_t viewCount = 0;

public:
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
};

// Each copies the library's result into the host's container only where it differs from
// what the container showed, in place: rows and texts that exist already keep their memory,
// so a call whose results have the shapes of the last one allocates nothing here.
template <class Out, class Value>
class Values : public Output<Out> {
public:
    explicit Values(std::vector<Value>& container) : host(container) {
        this->out.values = host.empty() ? nullptr : &host[0];
        this->out.count = this->viewCount = host.size();
    }
    void copyBack() {
        if (this->replaced()) host.assign(this->out.values, this->out.values + this->out.count);
    }

private:
    std::vector<Value>& host;
};
typedef Values<tessal_numbers, double> Numbers;
typedef Values<tessal_dates, Date> DateList;

class NumberRows : public Output<tessal_number_rows> {
public:
    explicit NumberRows(std::vector<std::vector<double>>& container)
        : host(container), view(host.size()) {
        for (std::size_t i = 0; i < host.size(); ++i) {
            view[i].values = host[i].empty() ? nullptr : &host[i][0];
            view[i].count = host[i].size();
        }
        out.rows = view.empty() ? nullptr : &view[0];
        out.count = viewCount = view.size();
    }
    void copyBack() {
        if (!replaced()) return;
        host.resize(out.count);
        for (std::size_t i = 0; i < out.count; ++i)
            host[i].assign(out.rows[i].values, out.rows[i].values + out.rows[i].count);
    }

private:
    std::vector<std::vector<double>>& host;
    std::vector<tessal_number_row> view;
};

class TextRows : public Output<tessal_text_rows> {
public:
    explicit TextRows(std::vector<std::vector<std::string>>& container)
        : host(container), rows(host.size()) {
        std::size_t texts = 0;
        for (std::size_t i = 0; i < host.size(); ++i) texts += host[i].size();
        items.resize(texts);
        std::size_t next = 0;
        for (std::size_t i = 0; i < host.size(); ++i) {
            rows[i].items = host[i].empty() ? nullptr : &items[next];
            rows[i].count = host[i].size();
            for (std::size_t j = 0; j < host[i].size(); ++j, ++next) {
                items[next].data = const_cast<char*>(host[i][j].data());
                items[next].size = host[i][j].size();
            }
        }
        out.rows = rows.empty() ? nullptr : &rows[0];
        out.count = viewCount = rows.size();
    }
    void copyBack() {
        if (!replaced()) return;
        host.resize(out.count);
        for (std::size_t i = 0; i < out.count; ++i) {
            const tessal_text_row& row = out.rows[i];
            host[i].resize(row.count);
            for (std::size_t j = 0; j < row.count; ++j)
                host[i][j].assign(row.items[j].data, row.items[j].size);
        }
    }

private:
    std::vector<std::vector<std::string>>& host;
    std::vector<tessal_text_row> rows;
    std::vector<tessal_text> items;
};

// Whether the library has this header's interface, asked once; when it has not, the call
// named `exportName` is refused with its line.
inline bool refused(const char* exportName) {
    static const int version = ::tessal_interface_version();
    if (version == TESSAL_C_INTERFACE_VERSION) return false;
    std::printf("tessal/portable.hpp refused %s: the C interface library has interface version "
                "%d, this header needs %d\n",
                exportName, version, TESSAL_C_INTERFACE_VERSION);
    return true;
}

struct Nothing {
    void operator()() const {}
};

// The frame of each function of the face: refuses a library of another interface version,
// then runs `body`, which lays the host's containers out as output structures, calls the C
// function and copies the results back. When the host runs out of memory for the copies,
// `onCatchAll` runs and the export's catch-all line is written, as the export's catch-all
// writes it.
template <class Body, class OnCatchAll = Nothing>
int call(const char* exportName, Body body, OnCatchAll onCatchAll = OnCatchAll()) {
    if (refused(exportName)) return TESSAL_INTERFACE_REFUSED;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        onCatchAll();
        std::printf(TESSAL_CATCH_ALL_LINE("%s"), exportName);
        return kUnexpectedError;
    }
}

}  // namespace detail

// ---- Option chain (TessalDataAPI.h: get_OptionData_FromChoice and its _Path variant) ----

inline int get_OptionData_FromChoice(std::string account, std::string password,
                                     std::string startDate, std::string tradeDate,
                                     std::string underlying, std::string reserved,
                                     std::vector<double>& underlyingData,
                                     std::vector<std::vector<double>>& optionRows) {
    return detail::call("get_OptionData_FromChoice", [&] {
        detail::Numbers data(underlyingData);
        detail::NumberRows rows(optionRows);
        const int status = ::tessal_get_OptionData_FromChoice(
            account.data(), account.size(), password.data(), password.size(), startDate.data(),
            startDate.size(), tradeDate.data(), tradeDate.size(), underlying.data(),
            underlying.size(), reserved.data(), reserved.size(), &data.out, &rows.out);
        data.copyBack();
        rows.copyBack();
        return status;
    });
}

inline int get_OptionData_FromChoice_Path(std::string account, std::string password,
                                          std::string serverListDir, std::string startDate,
                                          std::string tradeDate, std::string underlying,
                                          std::string reserved, std::vector<double>& underlyingData,
                                          std::vector<std::vector<double>>& optionRows) {
    return detail::call("get_OptionData_FromChoice_Path", [&] {
        detail::Numbers data(underlyingData);
        detail::NumberRows rows(optionRows);
        const int status = ::tessal_get_OptionData_FromChoice_Path(
            account.data(), account.size(), password.data(), password.size(), serverListDir.data(),
            serverListDir.size(), startDate.data(), startDate.size(), tradeDate.data(),
            tradeDate.size(), underlying.data(), underlying.size(), reserved.data(),
            reserved.size(), &data.out, &rows.out);
        data.copyBack();
        rows.copyBack();
        return status;
    });
}

// ---- Convertible-bond universe ----------------------------------------------------------
// A row's coupon slots hold rates only for the years read (TessalDataAPI.h): the others
// hold 0.0, which is no zero coupon. tessal_bond_coupon_years_read(row.data(), row.size())
// tells how many years of a row made by the call were read.

inline int get_ConvertibleBondData_FromChoice(std::string account, std::string password,
                                              std::string valuationDate, std::string reserved,
                                              double& presetValue,
                                              std::vector<std::vector<double>>& bondTerms,
                                              std::vector<std::vector<std::string>>& bondInfo) {
    return detail::call(
        "get_ConvertibleBondData_FromChoice",
        [&] {
            detail::NumberRows terms(bondTerms);
            detail::TextRows info(bondInfo);
            const int status = ::tessal_get_ConvertibleBondData_FromChoice(
                account.data(), account.size(), password.data(), password.size(),
                valuationDate.data(), valuationDate.size(), reserved.data(), reserved.size(),
                &presetValue, &terms.out, &info.out);
            terms.copyBack();
            info.copyBack();
            return status;
        },
        [&] { presetValue = kPresetValue; });
}

inline int get_ConvertibleBondData_FromChoice_Path(
    std::string account, std::string password, std::string serverListDir, std::string valuationDate,
    std::string reserved, double& presetValue, std::vector<std::vector<double>>& bondTerms,
    std::vector<std::vector<std::string>>& bondInfo) {
    return detail::call(
        "get_ConvertibleBondData_FromChoice_Path",
        [&] {
            detail::NumberRows terms(bondTerms);
            detail::TextRows info(bondInfo);
            const int status = ::tessal_get_ConvertibleBondData_FromChoice_Path(
                account.data(), account.size(), password.data(), password.size(),
                serverListDir.data(), serverListDir.size(), valuationDate.data(),
                valuationDate.size(), reserved.data(), reserved.size(), &presetValue, &terms.out,
                &info.out);
            terms.copyBack();
            info.copyBack();
            return status;
        },
        [&] { presetValue = kPresetValue; });
}

// ---- A convertible bond's underlying stock ----------------------------------------------

inline int update_EachConvertibleBond_FromChoice(std::string account, std::string password,
                                                 std::string valuationDate, std::string stockCode,
                                                 std::vector<std::vector<double>>& priceRows,
                                                 double& dividendYield) {
    return detail::call(
        "update_EachConvertibleBond_FromChoice",
        [&] {
            detail::NumberRows rows(priceRows);
            const int status = ::tessal_update_EachConvertibleBond_FromChoice(
                account.data(), account.size(), password.data(), password.size(),
                valuationDate.data(), valuationDate.size(), stockCode.data(), stockCode.size(),
                &rows.out, &dividendYield);
            rows.copyBack();
            return status;
        },
        [&] { dividendYield = 0.0; });
}

inline int update_EachConvertibleBond_FromChoice_Path(
    std::string account, std::string password, std::string serverListDir, std::string valuationDate,
    std::string stockCode, std::vector<std::vector<double>>& priceRows, double& dividendYield) {
    return detail::call(
        "update_EachConvertibleBond_FromChoice_Path",
        [&] {
            detail::NumberRows rows(priceRows);
            const int status = ::tessal_update_EachConvertibleBond_FromChoice_Path(
                account.data(), account.size(), password.data(), password.size(),
                serverListDir.data(), serverListDir.size(), valuationDate.data(),
                valuationDate.size(), stockCode.data(), stockCode.size(), &rows.out,
                &dividendYield);
            rows.copyBack();
            return status;
        },
        [&] { dividendYield = 0.0; });
}

// ---- Closes -----------------------------------------------------------------------------

inline int get_EquityCloseData_FromChoice(std::string account, std::string password,
                                          std::string startDate, std::string endDate,
                                          std::string codes, std::vector<Date>& dates,
                                          std::vector<double>& closes) {
    return detail::call("get_EquityCloseData_FromChoice", [&] {
        detail::DateList days(dates);
        detail::Numbers values(closes);
        const int status = ::tessal_get_EquityCloseData_FromChoice(
            account.data(), account.size(), password.data(), password.size(), startDate.data(),
            startDate.size(), endDate.data(), endDate.size(), codes.data(), codes.size(), &days.out,
            &values.out);
        days.copyBack();
        values.copyBack();
        return status;
    });
}

inline int get_SpecificEquityCloseData_FromChoice(std::string account, std::string password,
                                                  std::string startDate, std::string endDate,
                                                  std::string codes,
                                                  const std::vector<Date>& requestedDates,
                                                  std::vector<double>& closes) {
    return detail::call("get_SpecificEquityCloseData_FromChoice", [&] {
        detail::Numbers values(closes);
        const int status = ::tessal_get_SpecificEquityCloseData_FromChoice(
            account.data(), account.size(), password.data(), password.size(), startDate.data(),
            startDate.size(), endDate.data(), endDate.size(), codes.data(), codes.size(),
            requestedDates.empty() ? nullptr : &requestedDates[0], requestedDates.size(),
            &values.out);
        values.copyBack();
        return status;
    });
}

// ---- Others -------------------------------------------------------------------------------

inline int get_FXData_FromChoice(std::string a, std::string b, std::string c, std::string d,
                                 std::string e) {
    if (detail::refused("get_FXData_FromChoice")) return TESSAL_INTERFACE_REFUSED;
    return ::tessal_get_FXData_FromChoice(a.data(), a.size(), b.data(), b.size(), c.data(),
                                          c.size(), d.data(), d.size(), e.data(), e.size());
}

inline int get_FXData_FromChoice_Path(std::string a, std::string b, std::string c, std::string d,
                                      std::string e, std::string f) {
    if (detail::refused("get_FXData_FromChoice_Path")) return TESSAL_INTERFACE_REFUSED;
    return ::tessal_get_FXData_FromChoice_Path(a.data(), a.size(), b.data(), b.size(), c.data(),
                                               c.size(), d.data(), d.size(), e.data(), e.size(),
                                               f.data(), f.size());
}

inline std::string& test_cwd(std::string& directory) {
    if (detail::refused("test_cwd")) {
        directory.clear();
        return directory;
    }
    tessal_string path = {nullptr, 0, nullptr};
    ::tessal_test_cwd(&path);
    try {
        directory.assign(path.data, path.size);
    } catch (const std::bad_alloc&) {
        directory.clear();  // as the export reports a path it cannot hold
    }
    tessal_free_string(&path);
    return directory;
}

// ---- The library's tables ------------------------------------------------------------------

// The status's constant name in tessal_c.h ("TESSAL_LOGIN_FAILED"), or "" for a value the
// library does not document.
inline std::string statusName(int status) { return ::tessal_status_name(status); }

// The status's sentence as the library tells it (tessal_status_text).
inline std::string statusText(int status) { return ::tessal_status_text(status); }

// The vendor codes of the underlyings the library knows an option chain for, in its order.
inline std::vector<std::string> optionUnderlyings() {
    std::vector<std::string> codes;
    for (const char* const* code = ::tessal_option_underlyings(); *code != nullptr; ++code)
        codes.push_back(*code);
    return codes;
}

// ---- Sessions (tessal_c.h: tessal_session_*) ----------------------------------------------
//
// A session logs in to the vendor once and asks for many codes per request; for each code
// its results and status are those of the export called for that code alone (tessal_c.h,
// "Sessions", says what that means, how a lost login is found again and why there is one
// session per process).

// One underlying's chain, as get_OptionData_FromChoice(_Path) gives it for that underlying.
struct OptionChain {
    int status = 0;
    std::vector<double> underlyingData;
    std::vector<std::vector<double>> optionRows;
};

// The bond universe, as get_ConvertibleBondData_FromChoice(_Path) gives it.
struct BondUniverse {
    int status = 0;
    double presetValue = kPresetValue;
    std::vector<std::vector<double>> bondTerms;
    std::vector<std::vector<std::string>> bondInfo;
};

// One stock's update, as update_EachConvertibleBond_FromChoice(_Path) gives it.
struct BondUpdate {
    int status = 0;
    std::vector<std::vector<double>> priceRows;
    double dividendYield = 0.0;
};

// One code's closes over the window, as get_EquityCloseData_FromChoice gives them.
struct CloseHistory {
    int status = 0;
    std::vector<Date> dates;
    std::vector<double> closes;
};

// One code's closes on the requested dates, as get_SpecificEquityCloseData_FromChoice gives
// them.
struct ClosesOnDates {
    int status = 0;
    std::vector<double> closes;
};

// What the session has asked of the vendor since it opened.
struct SessionCounts {
    uint64_t logins = 0;
    uint64_t requests = 0;
    uint64_t values = 0;
};

// Receives each console line of the session's calls (without its line feed), in UTF-8: the
// vendor's GBK texts converted, an invalid byte as U+FFFD (tessal_line_callback); it is entered
// on the calling thread, or on a vendor thread for a connection event, never two at a time,
// and must not call the library. An exception it throws is dropped: it cannot cross the C
// library.
typedef std::function<void(const std::string& line)> LineCallback;

struct SessionOptions {
    std::size_t chunkSize = 0;  // codes per many-code request; 0: the default (tessal_c.h)
    LineCallback onLine;        // empty: the lines go to standard output
};

namespace detail {

inline void release(tessal_option_chains& out) { tessal_free_option_chains(&out); }
inline void release(tessal_bond_updates& out) { tessal_free_bond_updates(&out); }
inline void release(tessal_close_histories& out) { tessal_free_close_histories(&out); }
inline void release(tessal_closes_on_dates_list& out) { tessal_free_closes_on_dates_list(&out); }

// A structure the library fills, freed on every way out.
template <class Out>
struct Filled {
    Filled() : out() {}
    ~Filled() { release(out); }
    Filled(const Filled&) = delete;
    Filled& operator=(const Filled&) = delete;

    Out out;
};

template <class Value, class List>
void copyValues(const List& from, std::vector<Value>& to) {
    to.assign(from.values, from.values + from.count);
}

inline void copyRows(const tessal_number_rows& from, std::vector<std::vector<double>>& to) {
    to.resize(from.count);
    for (std::size_t i = 0; i < from.count; ++i)
        to[i].assign(from.rows[i].values, from.rows[i].values + from.rows[i].count);
}

inline void copyRows(const tessal_text_rows& from, std::vector<std::vector<std::string>>& to) {
    to.resize(from.count);
    for (std::size_t i = 0; i < from.count; ++i) {
        to[i].resize(from.rows[i].count);
        for (std::size_t j = 0; j < from.rows[i].count; ++j)
            to[i][j].assign(from.rows[i].items[j].data, from.rows[i].items[j].size);
    }
}

// The host's codes as the library reads them: views of the strings, which outlive the call.
inline std::vector<tessal_text> textsOf(const std::vector<std::string>& codes) {
    std::vector<tessal_text> texts(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        texts[i].data = const_cast<char*>(codes[i].data());
        texts[i].size = codes[i].size();
    }
    return texts;
}

template <class Item>
const Item* firstOf(const std::vector<Item>& items) {
    return items.empty() ? nullptr : &items[0];
}

// Nothing the callback throws may unwind into the C library, but a cancellation of the
// host's thread (pthread_cancel, which libstdc++ unwinds as abi::__forced_unwind) must go on
// through it: swallowed, it would abort the process ("exception not rethrown").
#if defined(__GLIBCXX__)
__attribute__((no_sanitize("null")))  // the forced unwind binds its reference to null
#endif
inline void TESSAL_C_CALL
passLine(void* user, const char* line, std::size_t size) {
    try {
        (*static_cast<const LineCallback*>(user))(std::string(line, size));
    }
#if defined(__GLIBCXX__)
    catch (abi::__forced_unwind&) {
        throw;
    }
#endif
    catch (...) {
    }
}

}  // namespace detail

// The process's session, open from its construction to its destruction (or close()).
// Move-only. When the open fails, status() says why and every call returns
// TESSAL_SESSION_NOT_OPEN without calling the library.
//
//     tessal::portable::Session session(account, password);
//     if (session.status() != tessal::kOk) ...;
//     std::vector<tessal::portable::OptionChain> chains;
//     session.optionChains("2024-02-15", "2024-03-15", {"510050.SH", "000300.SH"}, chains);
//
// Each call returns TESSAL_OK when it ran, each code's status then in its result; else
// TESSAL_SESSION_NOT_OPEN, TESSAL_SESSION_OF_PARENT (in a child of fork()), the status of a
// new login that failed, or tessal::kUnexpectedError when the host ran out of memory for the
// copies; then the results are empty.
class Session {
public:
    // Opens without a server-list folder: the results of the plain exports.
    Session(const std::string& account, const std::string& password,
            SessionOptions options = SessionOptions())
        : callback_(new LineCallback(std::move(options.onLine))) {
        open(account, password, nullptr, options.chunkSize);
    }

    // Opens with the vendor's server-list folder: the results of the _Path exports.
    Session(const std::string& account, const std::string& password,
            const std::string& serverListDir, SessionOptions options = SessionOptions())
        : callback_(new LineCallback(std::move(options.onLine))) {
        open(account, password, &serverListDir, options.chunkSize);
    }

    Session(Session&& other) noexcept
        : handle_(other.handle_), status_(other.status_), callback_(std::move(other.callback_)) {
        other.handle_ = nullptr;
        other.status_ = TESSAL_SESSION_NOT_OPEN;
    }

    Session& operator=(Session&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            status_ = other.status_;
            callback_ = std::move(other.callback_);
            other.handle_ = nullptr;
            other.status_ = TESSAL_SESSION_NOT_OPEN;
        }
        return *this;
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ~Session() { close(); }

    // The open's status: tessal::kOk when open, else the login's status,
    // TESSAL_SESSION_ALREADY_OPEN or TESSAL_INTERFACE_REFUSED; TESSAL_SESSION_NOT_OPEN once
    // closed or moved from.
    int status() const { return status_; }
    bool isOpen() const { return handle_ != nullptr; }

    // Logs out and unloads the vendor library; later calls return TESSAL_SESSION_NOT_OPEN.
    int close() {
        if (handle_ == nullptr) return TESSAL_SESSION_NOT_OPEN;
        const int closed = ::tessal_session_close(handle_);
        handle_ = nullptr;
        status_ = TESSAL_SESSION_NOT_OPEN;
        return closed;
    }

    int counts(SessionCounts& counts) const {
        counts = SessionCounts();
        if (handle_ == nullptr) return TESSAL_SESSION_NOT_OPEN;
        tessal_session_counts figures = {0, 0, 0};
        const int status = ::tessal_session_get_counts(handle_, &figures);
        counts.logins = figures.logins;
        counts.requests = figures.requests;
        counts.values = figures.values;
        return status;
    }

    int optionChains(const std::string& startDate, const std::string& tradeDate,
                     const std::vector<std::string>& underlyings,
                     std::vector<OptionChain>& chains) {
        return run(chains, [&] {
            const std::vector<tessal_text> codes = detail::textsOf(underlyings);
            detail::Filled<tessal_option_chains> filled;
            const int status = ::tessal_session_option_chains(
                handle_, startDate.data(), startDate.size(), tradeDate.data(), tradeDate.size(),
                detail::firstOf(codes), codes.size(), &filled.out);
            chains.resize(filled.out.count);
            for (std::size_t i = 0; i < filled.out.count; ++i) {
                const tessal_option_chain& from = filled.out.items[i];
                chains[i].status = from.status;
                detail::copyValues(from.underlyingData, chains[i].underlyingData);
                detail::copyRows(from.optionRows, chains[i].optionRows);
            }
            return status;
        });
    }

    int bondUniverse(const std::string& valuationDate, BondUniverse& universe) {
        universe = BondUniverse();
        if (handle_ == nullptr) return TESSAL_SESSION_NOT_OPEN;
        int status = kUnexpectedError;
        try {
            detail::Filled<tessal_number_rows> terms;
            detail::Filled<tessal_text_rows> info;
            status = ::tessal_session_bond_universe(handle_, valuationDate.data(),
                                                    valuationDate.size(), &universe.status,
                                                    &universe.presetValue, &terms.out, &info.out);
            detail::copyRows(terms.out, universe.bondTerms);
            detail::copyRows(info.out, universe.bondInfo);
        } catch (const std::bad_alloc&) {
            status = kUnexpectedError;
        }
        if (status != TESSAL_OK) universe = BondUniverse();
        return status;
    }

    int bondUpdates(const std::string& valuationDate, const std::vector<std::string>& stockCodes,
                    std::vector<BondUpdate>& updates) {
        return run(updates, [&] {
            const std::vector<tessal_text> codes = detail::textsOf(stockCodes);
            detail::Filled<tessal_bond_updates> filled;
            const int status =
                ::tessal_session_bond_updates(handle_, valuationDate.data(), valuationDate.size(),
                                              detail::firstOf(codes), codes.size(), &filled.out);
            updates.resize(filled.out.count);
            for (std::size_t i = 0; i < filled.out.count; ++i) {
                const tessal_bond_update& from = filled.out.items[i];
                updates[i].status = from.status;
                detail::copyRows(from.priceRows, updates[i].priceRows);
                updates[i].dividendYield = from.dividendYield;
            }
            return status;
        });
    }

    int closes(const std::string& startDate, const std::string& endDate,
               const std::vector<std::string>& codes, std::vector<CloseHistory>& histories) {
        return run(histories, [&] {
            const std::vector<tessal_text> texts = detail::textsOf(codes);
            detail::Filled<tessal_close_histories> filled;
            const int status = ::tessal_session_closes(
                handle_, startDate.data(), startDate.size(), endDate.data(), endDate.size(),
                detail::firstOf(texts), texts.size(), &filled.out);
            histories.resize(filled.out.count);
            for (std::size_t i = 0; i < filled.out.count; ++i) {
                const tessal_close_history& from = filled.out.items[i];
                histories[i].status = from.status;
                detail::copyValues(from.dates, histories[i].dates);
                detail::copyValues(from.closes, histories[i].closes);
            }
            return status;
        });
    }

    int closesOn(const std::string& startDate, const std::string& endDate,
                 const std::vector<std::string>& codes, const std::vector<Date>& requestedDates,
                 std::vector<ClosesOnDates>& results) {
        return run(results, [&] {
            const std::vector<tessal_text> texts = detail::textsOf(codes);
            detail::Filled<tessal_closes_on_dates_list> filled;
            const int status = ::tessal_session_closes_on(
                handle_, startDate.data(), startDate.size(), endDate.data(), endDate.size(),
                detail::firstOf(texts), texts.size(), detail::firstOf(requestedDates),
                requestedDates.size(), &filled.out);
            results.resize(filled.out.count);
            for (std::size_t i = 0; i < filled.out.count; ++i) {
                results[i].status = filled.out.items[i].status;
                detail::copyValues(filled.out.items[i].closes, results[i].closes);
            }
            return status;
        });
    }

private:
    void open(const std::string& account, const std::string& password,
              const std::string* serverListDir, std::size_t chunkSize) {
        if (detail::refused("Session")) {
            status_ = TESSAL_INTERFACE_REFUSED;
            return;
        }
        tessal_session_options options = {chunkSize, nullptr, nullptr};
        if (*callback_) {
            options.on_line = &detail::passLine;
            options.user = callback_.get();
        }
        status_ = ::tessal_session_open(
            account.data(), account.size(), password.data(), password.size(),
            serverListDir != nullptr ? serverListDir->data() : nullptr,
            serverListDir != nullptr ? serverListDir->size() : 0, &options, &handle_);
        if (status_ != TESSAL_OK) handle_ = nullptr;
    }

    // Runs a many-code call whose results go to `results`: empty unless it ran.
    template <class Result, class Body>
    int run(std::vector<Result>& results, Body body) {
        results.clear();
        if (handle_ == nullptr) return TESSAL_SESSION_NOT_OPEN;
        try {
            const int status = body();
            if (status != TESSAL_OK) results.clear();
            return status;
        } catch (const std::bad_alloc&) {
            results.clear();
            return kUnexpectedError;
        }
    }

    tessal_session* handle_ = nullptr;
    int status_ = TESSAL_SESSION_NOT_OPEN;
    // On the heap, so that the library's user pointer stays valid when the session moves.
    std::unique_ptr<LineCallback> callback_;
};

}  // namespace portable
}  // namespace tessal
