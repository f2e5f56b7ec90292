#pragma once

// The eight data exports as the reliability tests see them: each one's text arguments in
// order, the session policy its exits follow, one set of output containers for all of
// them, and one way to call any of them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::testing {

enum class DataExport {
    kOptionData,
    kOptionDataPath,
    kConvertibleBondData,
    kConvertibleBondDataPath,
    kEachConvertibleBond,
    kEachConvertibleBondPath,
    kEquityCloseData,
    kSpecificEquityCloseData,
};

struct DataExportInfo {
    DataExport id;
    const char* name;
    std::vector<const char*> textArguments;  // in the export's order
    // Whether an exit after a successful login stops the session and unloads the vendor
    // library; the catch-all (-888) never does.
    bool closesOnFailure;
    bool closesOnSuccess;

    std::string catchAllLine() const { return std::string("error in choiceApi_dll/") + name + "!"; }
    // Whether the exit with `status` stopped the session; a failed login (which leaves the
    // library loaded) and the catch-all never do.
    bool closesAfter(int status) const {
        if (status == kUnexpectedError || status == kLoginFailed) return false;
        return status == 0 ? closesOnSuccess : closesOnFailure;
    }
    // Position of a text argument; the test fails when the export has none of that name.
    size_t argument(const std::string& argumentName) const;
};

const std::vector<DataExportInfo>& dataExports();
const DataExportInfo& dataExport(DataExport id);
// The ids of every data export, the parameters of the per-export test suites.
std::vector<DataExport> allDataExports();

// Test listings name a parameter by its export rather than by its bytes.
inline void PrintTo(DataExport id, std::ostream* os) { *os << dataExport(id).name; }
inline std::string exportTestName(const ::testing::TestParamInfo<DataExport>& info) {
    return dataExport(info.param).name;
}

// Every output container of every export; an export fills those it has and leaves the
// others alone. `scalar` is presetValue or dividendYield, `numbers` closes or the
// underlying's inputs, `rows` option rows, bond terms or price rows, `texts` bond info.
struct Outputs {
    std::vector<Date> dates;
    std::vector<double> numbers;
    std::vector<std::vector<double>> rows;
    std::vector<std::vector<std::string>> texts;
    double scalar = 0.0;
    std::vector<Date> requestedDates;  // the input of get_SpecificEquityCloseData_FromChoice
};

// All containers as text, numbers to 17 digits, for comparing and for failure messages.
std::string describe(const Outputs& outputs);

// Calls the export with `texts` (one per text argument, moved in, so that passing them
// allocates nothing) and `outputs`.
int callDataExport(DataExport id, std::vector<std::string>&& texts, Outputs& outputs);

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
