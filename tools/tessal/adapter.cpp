#include "tools/tessal/adapter.h"

#include <filesystem>

#include "platform/host.h"
#include "tools/tessal/system.h"

namespace tessal::tool {
namespace {

// `entry` is the export `name` through the header's type for it; the first export missing
// is the error.
template <class Function>
void bind(const host::Library& library, const char* name, Function& entry, std::string& error) {
    entry = library.entryPoint<Function>(name);
    if (entry == nullptr && error.empty()) error = std::string("it has no export ") + name;
}

// `file` in `folder`, a folder given relative to the tool's own: where an installation
// puts it (the relative folders come from the install rules).
std::string installed(const char* folder, const char* file) {
    namespace fs = std::filesystem;
    return (fs::path(host::programFolder()) / folder / file)
        .lexically_normal()
        .make_preferred()
        .string();
}

// The first of the two files that exists; the first when neither does, for the error line.
std::string existingOf(const std::string& first, const std::string& second) {
    return fileExists(first) || !fileExists(second) ? first : second;
}

}  // namespace

std::string defaultAdapterPath() {
    return existingOf(joinPath(host::programFolder(), TESSAL_ADAPTER_FILE_NAME),
                      installed(TESSAL_INSTALLED_ADAPTER_FOLDER, TESSAL_ADAPTER_FILE_NAME));
}

std::string defaultCLibraryPath() {
    return existingOf(joinPath(host::programFolder(), TESSAL_C_LIBRARY_FILE_NAME),
                      installed(TESSAL_INSTALLED_ADAPTER_FOLDER, TESSAL_C_LIBRARY_FILE_NAME));
}

std::string simulatorPath() {
    return existingOf(besideTool("vendor"),
                      installed(TESSAL_INSTALLED_MARKET_FOLDER, TESSAL_VENDOR_FILE_NAME));
}

std::string marketPath() {
    return existingOf(besideTool("market"),
                      installed(TESSAL_INSTALLED_MARKET_FOLDER, TESSAL_VENDOR_FILE_NAME));
}

std::optional<AdapterExports> loadAdapter(const std::string& path, std::string& error) {
    // A relative path names a file, not a name for the library search.
    host::Library library(fileExists(path) ? absolutePath(path) : path);
    if (!library.loaded()) {
        error = library.error();
        return std::nullopt;
    }
    AdapterExports e{};
    error.clear();
#define TESSAL_DATA_EXPORT(name, ...) bind(library, #name, e.name, error);
#define TESSAL_OTHER_EXPORT(name) bind(library, #name, e.name, error);
#include "src/api/exports.def"
    if (!error.empty()) return std::nullopt;
    library.keep();  // the exports stay bound for the rest of the run
    return e;
}

std::optional<SessionFunctions> loadCLibrary(const std::string& path, std::string& error) {
    host::Library library(fileExists(path) ? absolutePath(path) : path);
    if (!library.loaded()) {
        error = library.error();
        return std::nullopt;
    }
    error.clear();
    decltype(&::tessal_interface_version) version = nullptr;
    bind(library, "tessal_interface_version", version, error);
    if (!error.empty()) return std::nullopt;
    if (const int found = version(); found != TESSAL_C_INTERFACE_VERSION) {
        error = "it has interface version " + std::to_string(found) + ", this tool needs " +
                std::to_string(TESSAL_C_INTERFACE_VERSION);
        return std::nullopt;
    }
    SessionFunctions f{};
    bind(library, "tessal_session_open", f.open, error);
    bind(library, "tessal_session_close", f.close, error);
    bind(library, "tessal_session_get_counts", f.counts, error);
    bind(library, "tessal_session_bond_universe", f.bondUniverse, error);
    bind(library, "tessal_free_number_rows", f.freeNumberRows, error);
    bind(library, "tessal_free_text_rows", f.freeTextRows, error);
#define TESSAL_SESSION_CALL(name, method, ...) \
    bind(library, "tessal_session_" #name, f.method, error);
#define TESSAL_SESSION_LIST(list, result) bind(library, "tessal_free_" #list, f.free_##list, error);
#include "src/api/session_calls.def"
    if (!error.empty()) return std::nullopt;
    library.keep();  // bound for the rest of the run
    return f;
}

bool preloadVendor(const std::optional<std::string>& path, std::string& error) {
    if (path) {
        // A path, never a name for the library search.
        if (!fileExists(*path)) {
            error = "no such file";
            return false;
        }
        host::Library vendor(absolutePath(*path));
        if (!vendor.loaded()) {
            error = vendor.error();
            return false;
        }
        vendor.keep();
        if (!host::isLoaded(TESSAL_VENDOR_FILE_NAME)) {
            error = "it does not answer to the name " TESSAL_VENDOR_FILE_NAME
                    " (its file name or soname differs), so the adapter would not use it";
            return false;
        }
        return true;
    }
    host::Library found(TESSAL_VENDOR_FILE_NAME);
    if (found.loaded()) {
        found.keep();
        return true;
    }
    const std::string simulator = simulatorPath();
    if (fileExists(simulator)) host::Library(simulator).keep();
    return true;
}

std::string besideTool(const char* folder) {
    return joinPath(joinPath(host::programFolder(), folder), TESSAL_VENDOR_FILE_NAME);
}

std::string statusSentence(int status) {
    switch (status) {
        case kOk: return "success";
        case kVendorLibraryNotLoaded:
            return "the adapter could not load the vendor library " TESSAL_VENDOR_FILE_NAME;
        case kVendorEntryPointMissing:
            return "the vendor library lacks an entry point the adapter needs";
        case kLoginFailed:
            return "the vendor login failed, with the default user-information file and with "
                   "the account and password";
        case kVendorInUseByOtherLibrary:
            return "a library of another TessalDataAPI build uses the vendor library in this "
                   "process";
        case kUnexpectedError:
            return "the adapter stopped on an unexpected error (a date or number it could not "
                   "read, or no memory)";
        case kNotProvided: return "the adapter does not provide this";
        case kClosePriceFailed: return "the vendor gave no close prices";
        case kUnderlyingCloseFailed:
            return "the vendor gave no close of the underlying on the trade date";
        case kVolatilityFailed: return "the vendor gave no volatility of the underlying";
        case kStartCloseFailed:
            return "the vendor gave no close of the underlying on the start date";
        case kBondListShFailed: return "the vendor gave no Shanghai convertible-bond list";
        case kBondListSzFailed: return "the vendor gave no Shenzhen convertible-bond list";
        case kNoConvertibleBond: return "no convertible bond is listed on the valuation date";
        case kBondDetailsFailed: return "the vendor gave no terms of the convertible bonds";
        case kStockHistoryFailed:
            return "the vendor gave no close and volatility history of the stock";
        case kCashDividendsFailed: return "the vendor gave no past cash dividends of the stock";
        // The C interface's own, never an export's.
        case TESSAL_INTERFACE_REFUSED:
            return "the C interface refused the call, calling nothing (an output was missing)";
        case TESSAL_SESSION_ALREADY_OPEN: return "a session is open in this process already";
        case TESSAL_SESSION_NOT_OPEN:
            return "the session is not open: it was closed, or never opened";
        case TESSAL_SESSION_OF_PARENT:
            return "the session was opened by the parent of this forked process";
        default: return "the adapter returned a status it does not document";
    }
}

}  // namespace tessal::tool
