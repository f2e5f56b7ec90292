/*
 * Runs exports with fixed bond arguments and checks what each call leaves behind: its status,
 * stopped sessions, library loads and vendor records. The helpers script the simulator, then go
 * through call, which passes the fixture's valuationDate and outputs and catches the console. The
 * simulator's script is shared state, so the helpers reset it before each call they check.
 */
#include "support/bond_exports.h"

#include <map>

namespace tessal::testing {
namespace {

constexpr char kAccount[] = "acct";
constexpr char kPassword[] = "pw";

}  // namespace

void BondExportTest::TearDown() {
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut)
        << "a vendor record was not handed back";
    VendorTest::TearDown();
}

int BondExportTest::call(DataExport id) {
    return callCapturing(id,
                         argumentsFor(id, {{"account", kAccount},
                                           {"password", kPassword},
                                           {"serverListDir", kServerListDir},
                                           {"valuationDate", valuationDate},
                                           {"reserved", "reserved"},
                                           {"stockCode", kStockCode}}),
                         outputs, output);
}

void BondExportTest::callWithLoginsRefused(DataExport id) {
    sim::resetScript();
    sim::state().startResults = {1, 1, 1, 1};
    EXPECT_EQ(call(id), kLoginFailed);
    // One load is still outstanding: a refused login does not unload the library. Releasing it
    // here keeps it out of the next check.
    EXPECT_EQ(releaseVendorLoads(), 1);
}

void BondExportTest::expectExitsFollowSessionPolicy(const std::vector<DataExport>& exports,
                                                    const std::vector<Exit>& exits) {
    for (DataExport id : exports) {
        for (const Exit& exit : exits) {
            SCOPED_TRACE(std::string(dataExport(id).name) + ": " + exit.name);
            sim::resetScript();
            for (const sim::Reply& reply : exit.replies) sim::state().replies.push_back(reply);

            EXPECT_EQ(call(id), exit.status);
            // Whether the session closes depends on both the export and the status. Closing shows
            // as one stop and no outstanding load, staying open as no stop and one load;
            // releaseVendorLoads also clears that load, so it is not counted against the next
            // exit.
            const bool closes = dataExport(id).closesAfter(exit.status);
            EXPECT_EQ(sim::calls({"stop"}).size(), closes ? 1u : 0u);
            EXPECT_EQ(releaseVendorLoads(), closes ? 0 : 1);
            EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
        }
    }
}

double serialOf(int32_t year, int32_t month, int32_t day) {
    return makeDate(year, month, day).serial;
}

std::vector<std::string> callNames(const std::vector<std::string>& names) {
    std::vector<std::string> result;
    for (const sim::Call& call : sim::calls(names)) result.push_back(call.name);
    return result;
}

}  // namespace tessal::testing
