#pragma once

// The adapter as a host sees it: a library loaded by file name whose exports are bound by
// name, and the vendor library it will ask the system for.

#include <optional>
#include <string>

#include "tessal/TessalDataAPI.h"

namespace tessal::tool {

// The exports the tool calls, bound by name through the header's function-pointer types.
struct AdapterExports {
    tessal::get_OptionData_FromChoice_fn optionData;
    tessal::get_OptionData_FromChoice_Path_fn optionDataPath;
    tessal::get_ConvertibleBondData_FromChoice_fn bondUniverse;
    tessal::get_ConvertibleBondData_FromChoice_Path_fn bondUniversePath;
    tessal::update_EachConvertibleBond_FromChoice_fn bondHistory;
    tessal::update_EachConvertibleBond_FromChoice_Path_fn bondHistoryPath;
    tessal::get_EquityCloseData_FromChoice_fn closes;
    tessal::get_SpecificEquityCloseData_FromChoice_fn closesOn;
    tessal::test_cwd_fn workingDirectory;
};

// The adapter that this build makes, beside the tool.
std::string defaultAdapterPath();

// Loads the adapter at `path` and binds its exports; none, with `error` set, when the
// file cannot be loaded or lacks an export.
std::optional<AdapterExports> loadAdapter(const std::string& path, std::string& error);

// The library under the vendor's file name that the build puts in `folder` beside the tool
// ("vendor": the simulator, "market": the fake vendor for hosts).
std::string besideTool(const char* folder);

// Loads the vendor library before the adapter asks for it by file name, which then finds
// it already loaded: the file at `path` when one is given; otherwise whatever the system's
// ordinary search finds, or failing that the simulator that the build puts in a "vendor"
// folder beside the tool. False, with `error` set, only when a given file cannot be
// loaded: without one, a missing vendor library is the adapter's to report.
bool preloadVendor(const std::optional<std::string>& path, std::string& error);

// One sentence (no final full stop) for each status an export returns.
std::string statusSentence(int status);

}  // namespace tessal::tool
