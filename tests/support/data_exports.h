#pragma once

// The data exports as the tests drive them: ordinary arguments, replies and containers
// for a call of each, and the test framework's names for them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "support/console_capture.h"
#include "support/export_calls.h"

namespace tessal::testing {

// Test listings name a parameter by its export rather than by its bytes.
inline void PrintTo(DataExport id, std::ostream* os) { *os << dataExport(id).name; }
inline std::string exportTestName(const ::testing::TestParamInfo<DataExport>& info) {
    return dataExport(info.param).name;
}

// Calls the export as callDataExport does, catching what it prints in `console`.
int callCapturing(DataExport id, std::vector<std::string>&& texts, Outputs& outputs,
                  Output& console, Route route = Route::kExport);

// An export reached by one route, the parameter of the suites that run both.
struct RoutedExport {
    DataExport id;
    Route route;
};
// Every data export by both routes.
std::vector<RoutedExport> allRoutedExports();
inline std::string routedExportTestName(const ::testing::TestParamInfo<RoutedExport>& info) {
    return std::string(dataExport(info.param.id).name) +
           (info.param.route == Route::kCInterface ? "_C" : "");
}
inline void PrintTo(const RoutedExport& routed, std::ostream* os) {
    *os << dataExport(routed.id).name << (routed.route == Route::kCInterface ? " (C)" : "");
}

// Ordinary arguments for the export: account "acct", the suite's secret password, server
// list "C:\Vendor\servers", dates in 2024, codes the vendor knows.
std::vector<std::string> typicalArguments(DataExport id);

// One vendor query of an export's sequence and the reply it gets in an ordinary call.
struct VendorStep {
    const char* query;
    sim::Reply reply;
};

// The replies, in order, to every query an ordinary call of the export makes with
// typicalArguments: every query answered, every value of the type the vendor sends.
std::vector<VendorStep> typicalReplies(DataExport id);

// What a caller's containers hold before an ordinary call: something in every container
// the export fills, so that what it keeps, resizes, appends to or empties shows.
Outputs typicalOutputs(DataExport id);

// Queues the replies for the simulator.
void scriptReplies(const std::vector<VendorStep>& steps);

}  // namespace tessal::testing
