#pragma once

// The adapter's eleven functions for a C++ host of any compiler and standard library (MSVC,
// clang with libc++, GCC): the signatures of TessalDataAPI.h in namespace
// tessal::portable, compiled by the host itself over the C interface library
// (tessal/tessal_c.h; libTessalDataAPI64_c.so / TessalDataAPI64_c.dll, 32-bit
// libTessalDataAPI_c.so / TessalDataAPI_c.dll), so that no standard-library object crosses
// the library boundary. A host written against TessalDataAPI.h changes its include to this
// header and calls the functions through `tessal::portable` (or `using namespace
// tessal::portable;`); behaviour, statuses, console output and the contents of every output
// are those of the exports, as TessalDataAPI.h states them.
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
#include <new>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace portable
}  // namespace tessal
