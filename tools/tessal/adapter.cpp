/*
 * Finds the libraries on disk, loads them and fills structs of function pointers by export name.
 * The loaders share one course: load the file, clear `error`, bind each name, and call `keep()`
 * only once nothing is missing, so a caller gets a full struct or none. The path functions prefer
 * a file laid out beside the tool and turn to the installation's folders after that.
 * `preloadVendor` has to run before the adapter first asks for the vendor library, and the status
 * sentences read their text through bound `LibraryTables`.
 */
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
    // Later misses leave the first name in place, so callers test `error` once after the last
    // bind. It must be empty before the first one: leftover text would hide the missing name and
    // fail a good load.
    if (entry == nullptr && error.empty()) error = std::string("it has no export ") + name;
}

void bindTables(const host::Library& library, LibraryTables& tables, std::string& error) {
    bind(library, "tessal_status_text", tables.statusText, error);
    bind(library, "tessal_option_underlyings", tables.optionUnderlyings, error);
}

// `file` in `folder`, a folder given relative to the tool's own: where an installation
// puts it (the relative folders come from the install rules).
std::string installed(const char* folder, const char* file) {
    namespace fs = std::filesystem;
    // `lexically_normal` folds ".." by text alone, without reading the disk: "/opt/t/bin",
    // "../lib" and "a.so" give "/opt/t/lib/a.so".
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

// Differs from `simulatorPath()` only in a build folder; both fall back on the same installed
// file.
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
// Each row of exports.def becomes one bind, with `#name` as the export's text and `e.name` as the
// member. `AdapterExports` expands the same rows, so a row added there is both declared and bound.
#define TESSAL_DATA_EXPORT(name, ...) bind(library, #name, e.name, error);
#define TESSAL_OTHER_EXPORT(name) bind(library, #name, e.name, error);
#include "src/api/exports.def"
    if (!error.empty()) return std::nullopt;
    library.keep();  // the exports stay bound for the rest of the run
    return e;
}

std::optional<LibraryTables> loadTables(const std::string& path, std::string& error) {
    // A path that matches no file goes to the loader unchanged, and the loader's own error is then
    // reported.
    host::Library library(fileExists(path) ? absolutePath(path) : path);
    if (!library.loaded()) {
        error = library.error();
        return std::nullopt;
    }
    LibraryTables tables{};
    error.clear();
    bindTables(library, tables, error);
    if (!error.empty()) return std::nullopt;
    library.keep();  // its texts stay in place for the rest of the run
    return tables;
}

std::optional<SessionFunctions> loadCLibrary(const std::string& path, std::string& error) {
    host::Library library(fileExists(path) ? absolutePath(path) : path);
    if (!library.loaded()) {
        error = library.error();
        return std::nullopt;
    }
    error.clear();
    // The version is bound and checked before the other names: binding by name cannot notice a
    // changed signature, and a library of another version should be refused for its version, not
    // for some missing export.
    decltype(&::tessal_interface_version) version = nullptr;
    bind(library, "tessal_interface_version", version, error);
    if (!error.empty()) return std::nullopt;
    // Only an equal version passes; a newer one is refused like an older one.
    if (const int found = version(); found != TESSAL_C_INTERFACE_VERSION) {
        error = "it has interface version " + std::to_string(found) + ", this tool needs " +
                std::to_string(TESSAL_C_INTERFACE_VERSION);
        return std::nullopt;
    }
    SessionFunctions f{};
    bind(library, "tessal_session_open", f.open, error);
    bind(library, "tessal_session_close", f.close, error);
    bind(library, "tessal_session_get_counts", f.counts, error);
    bind(library, "tessal_session_option_chains", f.optionChains, error);
    bind(library, "tessal_session_bond_universe", f.bondUniverse, error);
    bind(library, "tessal_session_bond_updates", f.bondUpdates, error);
    bind(library, "tessal_free_option_chains", f.freeOptionChains, error);
    bind(library, "tessal_free_bond_updates", f.freeBondUpdates, error);
    bind(library, "tessal_free_number_rows", f.freeNumberRows, error);
    bind(library, "tessal_free_text_rows", f.freeTextRows, error);
    // The tables report into the same `error`, so the one test below covers them too.
    bindTables(library, f.tables, error);
    if (!error.empty()) return std::nullopt;
    library.keep();  // bound for the rest of the run
    return f;
}

bool preloadVendor(const std::optional<std::string>& path, std::string& error) {
    // A given path is settled within this block: when it fails, neither the system's search nor
    // the simulator is tried instead.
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
        // Loading by path is not enough, since the adapter asks by file name: a copy renamed to
        // "other.dll" may load and still be refused here.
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
    // The result of this load is not looked at; the function returns true either way.
    if (fileExists(simulator)) host::Library(simulator).keep();
    return true;
}

std::string besideTool(const char* folder) {
    return joinPath(joinPath(host::programFolder(), folder), TESSAL_VENDOR_FILE_NAME);
}

std::string statusSentence(const LibraryTables& tables, int status) {
    std::string sentence = tables.statusText(status);
    if (status == kVendorLibraryNotLoaded) sentence += " " TESSAL_VENDOR_FILE_NAME;
    return sentence;
}

std::string statusSentence(int status, const std::string& adapterPath) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(adapterPath).parent_path();
    // A bare file name such as "adapter.dll" has no parent folder, so the default library is used
    // directly. Otherwise, when neither file exists, `existingOf` returns the one beside the
    // adapter, and the sentence below names that path.
    const std::string path = folder.empty()
                                 ? defaultCLibraryPath()
                                 : existingOf(joinPath(folder.string(), TESSAL_C_LIBRARY_FILE_NAME),
                                              defaultCLibraryPath());
    std::string error;
    // `loadTables` does not compare interface versions, so a library that `loadCLibrary` would
    // refuse can still tell its statuses.
    const std::optional<LibraryTables> tables = loadTables(path, error);
    if (!tables)
        return "status " + std::to_string(status) + " (the C interface library " + path +
               ", which tells the statuses, cannot be used: " + error + ")";
    return statusSentence(*tables, status);
}

std::vector<std::string> optionUnderlyings(const LibraryTables& tables) {
    std::vector<std::string> codes;
    // The array ends at a null pointer, so one that starts with null gives an empty list. The
    // array itself must not be null, as it is read at once.
    for (const char* const* code = tables.optionUnderlyings(); *code != nullptr; ++code)
        codes.emplace_back(*code);
    return codes;
}

}  // namespace tessal::tool
