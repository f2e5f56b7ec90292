#pragma once

// What the convertible-bond suites share: the arguments of their calls and a fixture that
// calls the four bond exports through the data exports.

#include <string>
#include <vector>

#include "support/data_exports.h"
#include "support/vendor_test.h"

namespace tessal::testing {

inline constexpr char kServerListDir[] = "/srv/vendor/serverlist";
inline constexpr char kValuationDate[] = "2024-04-15";
inline constexpr char kStockCode[] = "600000.SH";

class BondExportTest : public VendorTest {
protected:
    // Every vendor record handed out must have come back.
    void TearDown() override;

    // Calls the export with an account and password, the server list above,
    // `valuationDate`, the stock code above and `outputs`, catching its console in `output`.
    int call(DataExport id);

    // Calls the export with every login attempt refused, for the outputs it leaves; the
    // attempts themselves are the session suite's (FrameRowTest).
    void callWithLoginsRefused(DataExport id);

    // One way a call can end: the replies it gets and the status it ends with.
    struct Exit {
        const char* name;
        std::vector<sim::Reply> replies;
        int status;
    };
    // Each export is called once per exit; each call must end with the exit's status, and
    // stop the session and unload the library exactly where the export's session policy
    // says.
    void expectExitsFollowSessionPolicy(const std::vector<DataExport>& exports,
                                        const std::vector<Exit>& exits);

    std::string valuationDate = kValuationDate;
    Outputs outputs;
    Output output;
};

// The day serial of a date, as a term slot or a row holds it.
double serialOf(int32_t year, int32_t month, int32_t day);

// The names of the logged calls of the given names, in order.
std::vector<std::string> callNames(const std::vector<std::string>& names);

}  // namespace tessal::testing
