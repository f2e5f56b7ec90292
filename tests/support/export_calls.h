#pragma once

// The eight data exports as a caller drives them: each one's name, its text arguments in
// order, the session policy its exits follow, one set of output containers for all of
// them, and one way to call any of them. The tests and the export benchmark both call the
// exports through here; nothing in it depends on the test framework.

#include <map>
#include <string>
#include <vector>

#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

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

// Which exits after a successful login stop the session and unload the vendor library;
// a failed login (which leaves the library loaded) and the catch-all (kUnexpectedError)
// never do.
enum class SessionPolicy { kLeftOpen, kClosedAfterFailures, kClosedAfterEveryExit };

struct DataExportInfo {
    DataExport id;
    const char* name;
    std::vector<const char*> textArguments;  // in the export's order
    SessionPolicy session;

    std::string catchAllLine() const { return std::string("error in choiceApi_dll/") + name + "!"; }
    bool closesOnSuccess() const { return session == SessionPolicy::kClosedAfterEveryExit; }
    bool closesOnFailure() const { return session != SessionPolicy::kLeftOpen; }
    // Whether the exit with `status` stopped the session.
    bool closesAfter(int status) const {
        if (status == kUnexpectedError || status == kLoginFailed) return false;
        return status == kOk ? closesOnSuccess() : closesOnFailure();
    }
    bool takes(const std::string& argumentName) const {
        for (const char* each : textArguments)
            if (argumentName == each) return true;
        return false;
    }
    // Position of a text argument; throws std::invalid_argument when the export has none
    // of that name.
    size_t argument(const std::string& argumentName) const;
};

const std::vector<DataExportInfo>& dataExports();
const DataExportInfo& dataExport(DataExport id);
// The ids of every data export, the parameters of the per-export test suites.
std::vector<DataExport> allDataExports();

// The export's text arguments in order, each taken by its name from `values` (which may
// hold more); throws std::out_of_range when `values` lacks one.
std::vector<std::string> argumentsFor(DataExport id,
                                      const std::map<std::string, std::string>& values);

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

// How a caller reaches an export: the adapter's own function, or the C interface
// library's function for it.
enum class Route { kExport, kCInterface };

// Calls the export with `texts` (one per text argument, moved in, so that passing them
// allocates nothing) and `outputs`, through `route`. Throws std::invalid_argument, calling
// nothing, when the count of texts is not the export's.
int callDataExport(DataExport id, std::vector<std::string>&& texts, Outputs& outputs,
                   Route route = Route::kExport);

// A call of the C interface's function for an export, in three steps as a host of another
// compiler makes it: the constructor lays the texts and the outputs' contents out as C views
// of the caller's containers (allocating), call() runs the library function alone, and
// finish() copies the library's results back into the containers (allocating) and frees
// them. A test can so count or fail the allocations of call() alone.
class CInterfaceCall {
public:
    CInterfaceCall(DataExport id, std::vector<std::string> texts, Outputs& outputs);
    ~CInterfaceCall();
    CInterfaceCall(const CInterfaceCall&) = delete;
    CInterfaceCall& operator=(const CInterfaceCall&) = delete;

    int call();
    void finish();

private:
    DataExport id_;
    std::vector<std::string> texts_;
    Outputs& outputs_;
    std::vector<tessal_number_row> rowViews_;
    std::vector<tessal_text_row> textRowViews_;
    std::vector<tessal_text> textViews_;
    tessal_dates dates_{};
    tessal_numbers numbers_{};
    tessal_number_rows rows_{};
    tessal_text_rows texts2d_{};
};

}  // namespace tessal::testing
