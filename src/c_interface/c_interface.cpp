// The C interface: each function copies the caller's texts and structures into the
// standard-library objects the export takes, runs the export linked into this library,
// and hands its containers back as one block of library memory per output, so that no
// standard-library object crosses to a host of another compiler.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

static_assert(sizeof(tessal_date) == sizeof(Date) &&
                  offsetof(tessal_date, serial) == offsetof(Date, serial),
              "tessal_date is the adapter's Date");
constexpr bool same(tessal_status c, tessal::Status cxx) {
    return static_cast<int>(c) == static_cast<int>(cxx);
}
static_assert(same(TESSAL_OK, tessal::kOk) &&
                  same(TESSAL_VENDOR_LIBRARY_NOT_LOADED, tessal::kVendorLibraryNotLoaded) &&
                  same(TESSAL_VENDOR_ENTRY_POINT_MISSING, tessal::kVendorEntryPointMissing) &&
                  same(TESSAL_LOGIN_FAILED, tessal::kLoginFailed) &&
                  same(TESSAL_UNEXPECTED_ERROR, tessal::kUnexpectedError) &&
                  same(TESSAL_NOT_PROVIDED, tessal::kNotProvided) &&
                  same(TESSAL_CLOSE_PRICE_FAILED, tessal::kClosePriceFailed) &&
                  same(TESSAL_UNDERLYING_CLOSE_FAILED, tessal::kUnderlyingCloseFailed) &&
                  same(TESSAL_VOLATILITY_FAILED, tessal::kVolatilityFailed) &&
                  same(TESSAL_START_CLOSE_FAILED, tessal::kStartCloseFailed) &&
                  same(TESSAL_BOND_LIST_SH_FAILED, tessal::kBondListShFailed) &&
                  same(TESSAL_BOND_LIST_SZ_FAILED, tessal::kBondListSzFailed) &&
                  same(TESSAL_NO_CONVERTIBLE_BOND, tessal::kNoConvertibleBond) &&
                  same(TESSAL_BOND_DETAILS_FAILED, tessal::kBondDetailsFailed) &&
                  same(TESSAL_STOCK_HISTORY_FAILED, tessal::kStockHistoryFailed) &&
                  same(TESSAL_CASH_DIVIDENDS_FAILED, tessal::kCashDividendsFailed),
              "the C statuses are the exports'");

namespace {

std::string text(const char* data, size_t size) {
    return size == 0 ? std::string() : std::string(data, size);
}

// The containers the exports take, kept from call to call: a host calls again with what it
// got, and copying contents of the shapes of the last call into them allocates nothing. One
// set for the process, held by each call from its copy in to its copy out.
struct Scratch {
    std::vector<double> numbers;
    std::vector<std::vector<double>> rows;
    std::vector<std::vector<std::string>> texts;
    std::vector<Date> dates;
    std::vector<Date> requested;
};

std::mutex scratchLock;

Scratch& scratch() {
    static Scratch containers;
    return containers;
}

template <class T>
std::vector<T>& copyIn(std::vector<T>& into, const T* values, size_t count) {
    if (count == 0)
        into.clear();
    else
        into.assign(values, values + count);
    return into;
}

std::vector<double>& copyIn(std::vector<double>& into, const tessal_numbers& in) {
    return copyIn(into, in.values, in.count);
}

std::vector<Date>& copyIn(std::vector<Date>& into, const tessal_date* values, size_t count) {
    into.resize(count);
    if (count != 0) std::memcpy(into.data(), values, count * sizeof(Date));
    return into;
}

std::vector<std::vector<double>>& copyIn(std::vector<std::vector<double>>& into,
                                         const tessal_number_rows& in) {
    into.resize(in.count);
    for (size_t i = 0; i < in.count; ++i) copyIn(into[i], in.rows[i].values, in.rows[i].count);
    return into;
}

std::vector<std::vector<std::string>>& copyIn(std::vector<std::vector<std::string>>& into,
                                              const tessal_text_rows& in) {
    into.resize(in.count);
    for (size_t i = 0; i < in.count; ++i) {
        const tessal_text_row& row = in.rows[i];
        into[i].resize(row.count);
        for (size_t j = 0; j < row.count; ++j) {
            if (row.items[j].size == 0)
                into[i][j].clear();
            else
                into[i][j].assign(row.items[j].data, row.items[j].size);
        }
    }
    return into;
}

// One allocation holding a whole output: parts are carved from it in order, each aligned
// for what it holds. The first pass (no memory) only adds up the size.
class Block {
public:
    template <class T>
    T* take(size_t count) {
        used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
        T* part = memory_ != nullptr ? reinterpret_cast<T*>(memory_ + used_) : nullptr;
        used_ += count * sizeof(T);
        return part;
    }
    // Ends the sizing pass: allocates what it added up (throws std::bad_alloc), or nothing
    // for an empty output.
    void allocate() {
        if (used_ != 0) memory_ = static_cast<char*>(::operator new(used_));
        used_ = 0;
    }
    void* release() { return std::exchange(memory_, nullptr); }
    ~Block() { ::operator delete(memory_); }

private:
    char* memory_ = nullptr;
    size_t used_ = 0;
};

// An output made in library memory, given to the caller's structure only by commit(), so
// that every output of a call is made before any is handed over.
template <class Out>
class Prepared {
public:
    explicit Prepared(Out* out) : out_(out), made_() {}
    Out& made() { return made_; }
    Block& block() { return block_; }
    void commit() noexcept {
        ::operator delete(out_->storage);  // the library's earlier result; never the caller's
        made_.storage = block_.release();
        *out_ = made_;
    }

private:
    Out* out_;
    Out made_;
    Block block_;
};

// Lays `fill` out twice: once to size the block, once to fill it.
template <class Out, class Fill>
void lay(Prepared<Out>& prepared, Fill fill) {
    fill(prepared.block(), prepared.made());
    prepared.block().allocate();
    fill(prepared.block(), prepared.made());
}

void prepare(Prepared<tessal_numbers>& out, const std::vector<double>& in) {
    lay(out, [&](Block& block, tessal_numbers& made) {
        made.values = block.take<double>(in.size());
        made.count = in.size();
        if (made.values != nullptr) std::memcpy(made.values, in.data(), in.size() * sizeof(double));
    });
}

void prepare(Prepared<tessal_dates>& out, const std::vector<Date>& in) {
    lay(out, [&](Block& block, tessal_dates& made) {
        made.values = block.take<tessal_date>(in.size());
        made.count = in.size();
        if (made.values != nullptr) std::memcpy(made.values, in.data(), in.size() * sizeof(Date));
    });
}

void prepare(Prepared<tessal_number_rows>& out, const std::vector<std::vector<double>>& in) {
    lay(out, [&](Block& block, tessal_number_rows& made) {
        made.rows = block.take<tessal_number_row>(in.size());
        made.count = in.size();
        for (size_t i = 0; i < in.size(); ++i) {
            double* values = block.take<double>(in[i].size());
            if (values == nullptr) continue;
            if (!in[i].empty()) std::memcpy(values, in[i].data(), in[i].size() * sizeof(double));
            made.rows[i] = tessal_number_row{values, in[i].size()};
        }
    });
}

void prepare(Prepared<tessal_text_rows>& out, const std::vector<std::vector<std::string>>& in) {
    lay(out, [&](Block& block, tessal_text_rows& made) {
        made.rows = block.take<tessal_text_row>(in.size());
        made.count = in.size();
        for (size_t i = 0; i < in.size(); ++i) {
            tessal_text* items = block.take<tessal_text>(in[i].size());
            if (made.rows != nullptr) made.rows[i] = tessal_text_row{items, in[i].size()};
            for (size_t j = 0; j < in[i].size(); ++j) {
                const std::string& each = in[i][j];
                char* data = block.take<char>(each.size() + 1);
                if (data == nullptr) continue;
                std::memcpy(data, each.data(), each.size());
                data[each.size()] = '\0';
                items[j] = tessal_text{data, each.size()};
            }
        }
    });
}

void prepare(Prepared<tessal_string>& out, const std::string& in) {
    lay(out, [&](Block& block, tessal_string& made) {
        made.data = block.take<char>(in.size() + 1);
        made.size = in.size();
        if (made.data == nullptr) return;
        std::memcpy(made.data, in.data(), in.size());
        made.data[in.size()] = '\0';
    });
}

// The export's catch-all, for a failure of the interface's own copies.
int catchAll(const char* exportName) {
    std::printf("error in choiceApi_dll/%s!", exportName);
    return tessal::kUnexpectedError;
}

template <class Out>
void freeOutput(Out* out) {
    if (out == nullptr) return;
    ::operator delete(out->storage);
    *out = Out();
}

}  // namespace

extern "C" {

TESSAL_C_API int TESSAL_C_CALL tessal_interface_version(void) { return TESSAL_C_INTERFACE_VERSION; }

TESSAL_C_API void TESSAL_C_CALL tessal_free_numbers(tessal_numbers* numbers) {
    freeOutput(numbers);
}
TESSAL_C_API void TESSAL_C_CALL tessal_free_number_rows(tessal_number_rows* rows) {
    freeOutput(rows);
}
TESSAL_C_API void TESSAL_C_CALL tessal_free_text_rows(tessal_text_rows* rows) { freeOutput(rows); }
TESSAL_C_API void TESSAL_C_CALL tessal_free_dates(tessal_dates* dates) { freeOutput(dates); }
TESSAL_C_API void TESSAL_C_CALL tessal_free_string(tessal_string* text) { freeOutput(text); }

TESSAL_C_API int TESSAL_C_CALL tessal_get_OptionData_FromChoice(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* startDate, size_t startDate_size, const char* tradeDate, size_t tradeDate_size,
    const char* underlying, size_t underlying_size, const char* reserved, size_t reserved_size,
    tessal_numbers* underlyingData, tessal_number_rows* optionRows) {
    try {
        std::lock_guard<std::mutex> hold(scratchLock);
        std::vector<double>& data = copyIn(scratch().numbers, *underlyingData);
        std::vector<std::vector<double>>& rows = copyIn(scratch().rows, *optionRows);
        const int status = get_OptionData_FromChoice(
            text(account, account_size), text(password, password_size),
            text(startDate, startDate_size), text(tradeDate, tradeDate_size),
            text(underlying, underlying_size), text(reserved, reserved_size), data, rows);
        Prepared<tessal_numbers> dataOut(underlyingData);
        Prepared<tessal_number_rows> rowsOut(optionRows);
        prepare(dataOut, data);
        prepare(rowsOut, rows);
        dataOut.commit();
        rowsOut.commit();
        return status;
    } catch (...) {
        return catchAll("get_OptionData_FromChoice");
    }
}

TESSAL_C_API int TESSAL_C_CALL tessal_get_OptionData_FromChoice_Path(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* serverListDir, size_t serverListDir_size, const char* startDate,
    size_t startDate_size, const char* tradeDate, size_t tradeDate_size, const char* underlying,
    size_t underlying_size, const char* reserved, size_t reserved_size,
    tessal_numbers* underlyingData, tessal_number_rows* optionRows) {
    try {
        std::lock_guard<std::mutex> hold(scratchLock);
        std::vector<double>& data = copyIn(scratch().numbers, *underlyingData);
        std::vector<std::vector<double>>& rows = copyIn(scratch().rows, *optionRows);
        const int status = get_OptionData_FromChoice_Path(
            text(account, account_size), text(password, password_size),
            text(serverListDir, serverListDir_size), text(startDate, startDate_size),
            text(tradeDate, tradeDate_size), text(underlying, underlying_size),
            text(reserved, reserved_size), data, rows);
        Prepared<tessal_numbers> dataOut(underlyingData);
        Prepared<tessal_number_rows> rowsOut(optionRows);
        prepare(dataOut, data);
        prepare(rowsOut, rows);
        dataOut.commit();
        rowsOut.commit();
        return status;
    } catch (...) {
        return catchAll("get_OptionData_FromChoice_Path");
    }
}

TESSAL_C_API int TESSAL_C_CALL tessal_get_ConvertibleBondData_FromChoice(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* valuationDate, size_t valuationDate_size, const char* reserved,
    size_t reserved_size, double* presetValue, tessal_number_rows* bondTerms,
    tessal_text_rows* bondInfo) {
    try {
        std::lock_guard<std::mutex> hold(scratchLock);
        std::vector<std::vector<double>>& terms = copyIn(scratch().rows, *bondTerms);
        std::vector<std::vector<std::string>>& info = copyIn(scratch().texts, *bondInfo);
        const int status = get_ConvertibleBondData_FromChoice(
            text(account, account_size), text(password, password_size),
            text(valuationDate, valuationDate_size), text(reserved, reserved_size), *presetValue,
            terms, info);
        Prepared<tessal_number_rows> termsOut(bondTerms);
        Prepared<tessal_text_rows> infoOut(bondInfo);
        prepare(termsOut, terms);
        prepare(infoOut, info);
        termsOut.commit();
        infoOut.commit();
        return status;
    } catch (...) {
        *presetValue = 2.5;  // as the export sets it on every exit
        return catchAll("get_ConvertibleBondData_FromChoice");
    }
}

TESSAL_C_API int TESSAL_C_CALL tessal_get_ConvertibleBondData_FromChoice_Path(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* serverListDir, size_t serverListDir_size, const char* valuationDate,
    size_t valuationDate_size, const char* reserved, size_t reserved_size, double* presetValue,
    tessal_number_rows* bondTerms, tessal_text_rows* bondInfo) {
    try {
        std::lock_guard<std::mutex> hold(scratchLock);
        std::vector<std::vector<double>>& terms = copyIn(scratch().rows, *bondTerms);
        std::vector<std::vector<std::string>>& info = copyIn(scratch().texts, *bondInfo);
        const int status = get_ConvertibleBondData_FromChoice_Path(
            text(account, account_size), text(password, password_size),
            text(serverListDir, serverListDir_size), text(valuationDate, valuationDate_size),
            text(reserved, reserved_size), *presetValue, terms, info);
        Prepared<tessal_number_rows> termsOut(bondTerms);
        Prepared<tessal_text_rows> infoOut(bondInfo);
        prepare(termsOut, terms);
        prepare(infoOut, info);
        termsOut.commit();
        infoOut.commit();
        return status;
    } catch (...) {
        *presetValue = 2.5;
        return catchAll("get_ConvertibleBondData_FromChoice_Path");
    }
}

TESSAL_C_API int TESSAL_C_CALL tessal_update_EachConvertibleBond_FromChoice(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* valuationDate, size_t valuationDate_size, const char* stockCode,
    size_t stockCode_size, tessal_number_rows* priceRows, double* dividendYield) {
    try {
        std::lock_guard<std::mutex> hold(scratchLock);
        std::vector<std::vector<double>>& rows = copyIn(scratch().rows, *priceRows);
        const int status = update_EachConvertibleBond_FromChoice(
            text(account, account_size), text(password, password_size),
            text(valuationDate, valuationDate_size), text(stockCode, stockCode_size), rows,
            *dividendYield);
        Prepared<tessal_number_rows> rowsOut(priceRows);
        prepare(rowsOut, rows);
        rowsOut.commit();
        return status;
    } catch (...) {
        *dividendYield = 0.0;  // as the export's own catch-all
        return catchAll("update_EachConvertibleBond_FromChoice");
    }
}

TESSAL_C_API int TESSAL_C_CALL tessal_update_EachConvertibleBond_FromChoice_Path(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* serverListDir, size_t serverListDir_size, const char* valuationDate,
    size_t valuationDate_size, const char* stockCode, size_t stockCode_size,
    tessal_number_rows* priceRows, double* dividendYield) {
    try {
        std::lock_guard<std::mutex> hold(scratchLock);
        std::vector<std::vector<double>>& rows = copyIn(scratch().rows, *priceRows);
        const int status = update_EachConvertibleBond_FromChoice_Path(
            text(account, account_size), text(password, password_size),
            text(serverListDir, serverListDir_size), text(valuationDate, valuationDate_size),
            text(stockCode, stockCode_size), rows, *dividendYield);
        Prepared<tessal_number_rows> rowsOut(priceRows);
        prepare(rowsOut, rows);
        rowsOut.commit();
        return status;
    } catch (...) {
        *dividendYield = 0.0;
        return catchAll("update_EachConvertibleBond_FromChoice_Path");
    }
}

TESSAL_C_API int TESSAL_C_CALL tessal_get_EquityCloseData_FromChoice(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* startDate, size_t startDate_size, const char* endDate, size_t endDate_size,
    const char* codes, size_t codes_size, tessal_dates* dates, tessal_numbers* closes) {
    try {
        std::lock_guard<std::mutex> hold(scratchLock);
        std::vector<Date>& days = copyIn(scratch().dates, dates->values, dates->count);
        std::vector<double>& values = copyIn(scratch().numbers, *closes);
        const int status = get_EquityCloseData_FromChoice(
            text(account, account_size), text(password, password_size),
            text(startDate, startDate_size), text(endDate, endDate_size), text(codes, codes_size),
            days, values);
        Prepared<tessal_dates> daysOut(dates);
        Prepared<tessal_numbers> valuesOut(closes);
        prepare(daysOut, days);
        prepare(valuesOut, values);
        daysOut.commit();
        valuesOut.commit();
        return status;
    } catch (...) {
        return catchAll("get_EquityCloseData_FromChoice");
    }
}

TESSAL_C_API int TESSAL_C_CALL tessal_get_SpecificEquityCloseData_FromChoice(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* startDate, size_t startDate_size, const char* endDate, size_t endDate_size,
    const char* codes, size_t codes_size, const tessal_date* requestedDates,
    size_t requestedDates_count, tessal_numbers* closes) {
    try {
        std::lock_guard<std::mutex> hold(scratchLock);
        const std::vector<Date>& requested =
            copyIn(scratch().requested, requestedDates, requestedDates_count);
        std::vector<double>& values = copyIn(scratch().numbers, *closes);
        const int status = get_SpecificEquityCloseData_FromChoice(
            text(account, account_size), text(password, password_size),
            text(startDate, startDate_size), text(endDate, endDate_size), text(codes, codes_size),
            requested, values);
        Prepared<tessal_numbers> valuesOut(closes);
        prepare(valuesOut, values);
        valuesOut.commit();
        return status;
    } catch (...) {
        return catchAll("get_SpecificEquityCloseData_FromChoice");
    }
}

TESSAL_C_API int TESSAL_C_CALL tessal_get_FXData_FromChoice(const char*, size_t, const char*,
                                                            size_t, const char*, size_t,
                                                            const char*, size_t, const char*,
                                                            size_t) {
    return tessal::kNotProvided;
}

TESSAL_C_API int TESSAL_C_CALL tessal_get_FXData_FromChoice_Path(const char*, size_t, const char*,
                                                                 size_t, const char*, size_t,
                                                                 const char*, size_t, const char*,
                                                                 size_t, const char*, size_t) {
    return tessal::kNotProvided;
}

TESSAL_C_API tessal_string* TESSAL_C_CALL tessal_test_cwd(tessal_string* directory) {
    std::string path;
    test_cwd(path);
    try {
        Prepared<tessal_string> out(directory);
        prepare(out, path);
        out.commit();
    } catch (const std::bad_alloc&) {
        // No memory for the copy: reported as unknown, as the export reports a path it
        // cannot hold.
        Prepared<tessal_string> out(directory);
        out.commit();
    }
    return directory;
}

}  // extern "C"
