#pragma once

// The adapter as a host sees it: a library loaded by file name whose exports are bound by
// name, and the vendor library it will ask the system for; the C interface library's
// sessions, bound the same way.

#include <optional>
#include <string>
#include <vector>

#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

namespace tessal::tool {

// The adapter's exports, each bound by its name through the header's function-pointer
// type, as a member of that name: one per row of the list of exports.
struct AdapterExports {
#define TESSAL_DATA_EXPORT(name, ...) tessal::name##_fn name;
#define TESSAL_OTHER_EXPORT(name) tessal::name##_fn name;
#include "src/api/exports.def"
};

// The C interface library's tables, each function bound by its name through the type
// tessal_c.h declares it with.
struct LibraryTables {
    decltype(&::tessal_status_text) statusText;
    decltype(&::tessal_option_underlyings) optionUnderlyings;
};

// The C interface library's session functions and tables, bound the same way.
struct SessionFunctions {
    decltype(&::tessal_session_open) open;
    decltype(&::tessal_session_close) close;
    decltype(&::tessal_session_get_counts) counts;
    decltype(&::tessal_session_option_chains) optionChains;
    decltype(&::tessal_session_bond_universe) bondUniverse;
    decltype(&::tessal_session_bond_updates) bondUpdates;
    decltype(&::tessal_free_option_chains) freeOptionChains;
    decltype(&::tessal_free_bond_updates) freeBondUpdates;
    decltype(&::tessal_free_number_rows) freeNumberRows;
    decltype(&::tessal_free_text_rows) freeTextRows;
    LibraryTables tables;
};

// The C interface library that this build makes, where the adapter is.
std::string defaultCLibraryPath();

// Loads the C interface library at `path` and binds its session functions; none, with
// `error` set, when the file cannot be loaded, lacks a function or has another interface
// version than tessal_c.h's.
std::optional<SessionFunctions> loadCLibrary(const std::string& path, std::string& error);

// Loads the C interface library at `path` for its tables alone; none, with `error` set, when
// the file cannot be loaded or lacks one of their functions.
std::optional<LibraryTables> loadTables(const std::string& path, std::string& error);

// The adapter that this build makes: beside the tool in the build folder and in a Windows
// installation, in the installation's library folder on Linux.
std::string defaultAdapterPath();

// Loads the adapter at `path` and binds its exports; none, with `error` set, when the
// file cannot be loaded or lacks an export.
std::optional<AdapterExports> loadAdapter(const std::string& path, std::string& error);

// The library under the vendor's file name that the build puts in `folder` beside the tool
// ("vendor": the simulator, "market": the fake vendor for hosts).
std::string besideTool(const char* folder);

// The vendor library the tool falls back on: the simulator beside it in the build folder,
// else the simulated market installed with it (the package's market folder).
std::string simulatorPath();

// The fake vendor for hosts, which records in forward mode: beside the tool in the build
// folder, else the installation's market folder.
std::string marketPath();

// Loads the vendor library before the adapter asks for it by file name, which then finds
// it already loaded: the file at `path` when one is given; otherwise whatever the system's
// ordinary search finds, or failing that simulatorPath(). False, with `error` set, only when a
// given file cannot be loaded: without one, a missing vendor library is the adapter's to report.
bool preloadVendor(const std::optional<std::string>& path, std::string& error);

// One sentence (no final full stop) for each status a call returns, as the library tells
// it; that of kVendorLibraryNotLoaded names the vendor library's file.
std::string statusSentence(const LibraryTables& tables, int status);

// The same, told by the C interface library of the adapter at `adapterPath`'s build: the one
// beside it, else the one this build makes; when that cannot be loaded, a sentence that says
// so.
std::string statusSentence(int status, const std::string& adapterPath);

// The underlyings the library knows an option chain for, in its order.
std::vector<std::string> optionUnderlyings(const LibraryTables& tables);

}  // namespace tessal::tool
