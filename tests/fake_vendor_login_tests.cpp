// The fake vendor answers a query only on a live login, as a service does: the tests'
// script and the simulated market refuse csd, css and sector with their own status until a
// start succeeds, and again after a stop, a failed start or the library's unload. Called at
// the fake vendor's own entry points, as the adapter calls them.

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host.h"
#include "sim/names.h"
#include "sim/sim_engine.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

using FakeVendorLoginTest = VendorTest;

// A query's status; its record, if any, handed back.
int query(const char* entryPoint) {
    EQDATA* result = nullptr;
    const std::string name = entryPoint;
    const int status =
        name == "csd"
            ? sim::engine::csd("600000.SH", "CLOSE", "2024-03-11", "2024-03-15", "", &result)
        : name == "css" ? sim::engine::css("600000.SH", "CLOSE", "TradeDate=2024-03-15", &result)
                        : sim::engine::sector("001045", "2024-03-15", nullptr, &result);
    if (result != nullptr) sim::engine::releasedata(result);
    return status;
}

TEST_F(FakeVendorLoginTest, TheScriptAndTheMarketAnswerAQueryOnlyOnALiveLogin) {
    const int refused = sim::statuses::kNotLoggedIn;
    const std::string failingStart =
        (std::filesystem::path(::testing::TempDir()) / "fake-vendor-login-faults.jsonl").string();
    std::ofstream(failingStart) << R"({"call": "start", "status": 10000101})"
                                << "\n";
    for (const bool market : {false, true}) {
        SCOPED_TRACE(market ? "market" : "script");
        sim::resetScript();
        sim::state().scripted = !market;
        // Each step, and whether the queries after it are refused.
        const struct {
            const char* step;
            bool refusedAfter;
        } steps[] = {
            {"nothing", true}, {"start", false}, {"stop", true},   {"failed start", true},
            {"start", false},  {"start", false}, {"unload", true},
        };
        host::Library loaded(TESSAL_VENDOR_FILE_NAME);
        ASSERT_TRUE(loaded.loaded()) << loaded.error();
        for (const auto& [step, refusedAfter] : steps) {
            SCOPED_TRACE(step);
            const std::string name = step;
            if (name == "start") {
                EXPECT_EQ(sim::engine::start(nullptr, "ForceLogin=1", nullptr), 0);
            } else if (name == "failed start") {
                sim::useFaults(failingStart);
                EXPECT_EQ(sim::engine::start(nullptr, "ForceLogin=1", nullptr), 10000101);
                sim::useFaults(std::nullopt);
            } else if (name == "stop") {
                sim::engine::stop();
            } else if (name == "unload") {
                loaded.unload();
                EXPECT_EQ(releaseVendorLoads(), 0);
            }
            for (const char* entryPoint : {"csd", "css", "sector"}) {
                if (!market && !refusedAfter)
                    sim::state().replies.push_back(sim::ok(sim::record(
                        {"600000.SH"}, {"CLOSE"}, {"2024-03-15"}, {sim::float64(8.22)})));
                if (refusedAfter)
                    EXPECT_EQ(query(entryPoint), refused) << entryPoint;
                else
                    EXPECT_NE(query(entryPoint), refused) << entryPoint;
            }
        }
        EXPECT_EQ(sim::state().unexpectedQueries, 0) << "a refused query reached the script";
    }
    EXPECT_EQ(std::string(sim::engine::geterrstring(refused, 1)),
              "[sim market] no one is logged in");
    std::filesystem::remove(failingStart);
}

}  // namespace
}  // namespace tessal::testing
