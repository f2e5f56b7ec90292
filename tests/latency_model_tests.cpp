// The fake vendor's latency model (sim/latency.h): its setting read, its delays waited by
// the market and the replay and not by the script, outside the call lock, added to a faults
// file's; and the counts of logins, requests and values handed out. Times are checked from
// below only (a loaded machine is slow, never fast), and from above only where a model of
// seconds would double.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/replay.h"
#include "sim/sim_engine.h"
#include "support/data_exports.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(LatencySetting, ReadsItsFiguresAndRefusesWhatItCannotUse) {
    const struct {
        const char* setting;
        sim::LatencyModel model;
    } good[] = {
        {"on", sim::kAssumedService},
        {"off", {}},
        {"", {}},
        {"login=250ms,request=40ms,value=2us",
         {milliseconds(250), milliseconds(40), microseconds(2)}},
        {"request=1500us", {microseconds(0), microseconds(1500), microseconds(0)}},
        {" value = 3us , login=60000ms ", {milliseconds(60000), microseconds(0), microseconds(3)}},
        {"value=1ms", {microseconds(0), microseconds(0), microseconds(1000)}},
        {"login=0ms", {}},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.setting);
        sim::LatencyModel model{milliseconds(1), milliseconds(1), milliseconds(1)};
        std::string problem;
        EXPECT_TRUE(sim::readLatencySetting(c.setting, model, problem)) << problem;
        EXPECT_EQ(model, c.model);
    }

    const struct {
        const char* setting;
        const char* problem;
    } bad[] = {
        {"fast", "\"fast\" is no figure: login=, request= or value= and a time"},
        {"ON", "\"ON\" is no figure: login=, request= or value= and a time"},
        {"login=1ms,", "\"\" is no figure: login=, request= or value= and a time"},
        {"speed=3ms", "\"speed\" is no figure of the model: login, request or value"},
        {"login=1ms,login=2ms", "login is given twice"},
        {"login=2.5ms", "\"2.5ms\" is no whole number of ms or us"},
        {"login=3s", "\"3s\" is no whole number of ms or us"},
        {"login=-1ms", "\"-1ms\" is no whole number of ms or us"},
        {"login=", "\"\" is no whole number of ms or us"},
        {"value=99999999999999999999us",
         "\"99999999999999999999us\" is no whole number of ms or us"},
        {"request=60001ms", "\"60001ms\" is more than 60000 ms"},
        {"value=60000ms", "\"60000ms\" is more than 1000 us, the most a value may cost"},
        {"value=1001us", "\"1001us\" is more than 1000 us, the most a value may cost"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.setting);
        sim::LatencyModel model;
        std::string problem;
        EXPECT_FALSE(sim::readLatencySetting(c.setting, model, problem));
        EXPECT_EQ(problem, c.problem);
    }
}

// A query waits for its values at most what its request's figure leaves of a minute, as a
// faults file's delays are bounded: the morning run's 49,255 values at the most a value may
// cost in one query wait 49 s, not 34 days at 60 s each.
TEST(LatencySetting, AQuerysWaitIsBoundedByAMinute) {
    const struct {
        microseconds request;
        microseconds perValue;
        int64_t values;
        microseconds wait;
    } cases[] = {
        {milliseconds(40), microseconds(2), 49255, microseconds(98510)},
        {microseconds(0), microseconds(1000), 49255, microseconds(49255000)},
        {microseconds(0), milliseconds(60000), 49255, milliseconds(60000)},
        {milliseconds(59000), microseconds(1000), 5000, milliseconds(1000)},
        {milliseconds(60000), microseconds(1), 1, microseconds(0)},
        {microseconds(0), microseconds(1000), std::numeric_limits<int64_t>::max(),
         milliseconds(60000)},  // no overflow
        {microseconds(0), microseconds(7), 0, microseconds(0)},
        {milliseconds(40), microseconds(0), 49255, microseconds(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.request.count()) + " " + std::to_string(c.perValue.count()) +
                     " " + std::to_string(c.values));
        EXPECT_EQ(sim::valuesWait(c.request, c.perValue, c.values), c.wait);
    }
}

class LatencyModelTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        sim::state().scripted = false;
        sim::setMarketSize({12, 8});
    }
    void TearDown() override {
        sim::resetScript();
        sim::setMarketSize({});
        VendorTest::TearDown();
        for (const fs::path& file : files_) fs::remove(file);
    }

    // A file of the test's own holding `text`; its full path.
    std::string fileHolding(const std::string& name, const std::string& text) {
        const fs::path file = fs::path(::testing::TempDir()) /
                              (name + "-" + std::to_string(std::random_device{}()) + ".jsonl");
        std::ofstream(file, std::ios::binary) << text;
        files_.push_back(file);
        return file.string();
    }

    // How long an ordinary call of the closes export takes, in microseconds; its status
    // must be 0.
    static int64_t timedExport() {
        Outputs outputs = typicalOutputs(DataExport::kEquityCloseData);
        const auto started = Clock::now();
        int status = -1;
        captureOutput([&] {
            status = callDataExport(DataExport::kEquityCloseData,
                                    typicalArguments(DataExport::kEquityCloseData), outputs);
        });
        const auto took = std::chrono::duration_cast<microseconds>(Clock::now() - started);
        EXPECT_EQ(status, 0);
        return took.count();
    }

private:
    std::vector<fs::path> files_;
};

// Each figure costs what the counts say was served: logins, requests, values.
TEST_F(LatencyModelTest, EachFigureDelaysACallByWhatItServed) {
    const sim::LatencyModel models[] = {
        {milliseconds(300), microseconds(0), microseconds(0)},
        {microseconds(0), milliseconds(300), microseconds(0)},
        {microseconds(0), microseconds(0), milliseconds(20)},
    };
    for (const sim::LatencyModel& model : models) {
        SCOPED_TRACE(std::to_string(model.login.count()) + " " +
                     std::to_string(model.request.count()) + " " +
                     std::to_string(model.perValue.count()));
        sim::useLatency(model);
        sim::resetServiceCounts();
        const int64_t took = timedExport();
        const sim::ServiceCounts served = sim::serviceCounts();
        EXPECT_GE(served.logins, 1);
        EXPECT_GE(served.requests, 1);
        EXPECT_GE(served.values, 5) << "a week of closes";
        const microseconds cost = served.logins * model.login + served.requests * model.request +
                                  served.values * model.perValue;
        EXPECT_GE(cost.count(), 100000);
        EXPECT_GE(took, cost.count());
    }
}

// A faults file's delay and the model's add up.
TEST_F(LatencyModelTest, AFaultsDelayAndTheModelsAddUp) {
    sim::useFaults(fileHolding("faults", R"({"call": "csd", "delay_ms": 300})"));
    sim::useLatency({microseconds(0), milliseconds(300), microseconds(0)});
    sim::resetServiceCounts();
    const int64_t took = timedExport();
    EXPECT_EQ(sim::serviceCounts().requests, 1) << "the closes are one csd";
    EXPECT_GE(took, 600000);
}

// The replay answers with the model, as the market does; the tests' script without it.
TEST_F(LatencyModelTest, TheReplayAnswersWithTheModelAndTheScriptWithout) {
    const std::string recording = fileHolding("recording", "");
    ASSERT_EQ(sim::recordInto(recording), "");
    timedExport();
    sim::endRecording();
    const sim::LatencyModel slowRequests{microseconds(0), milliseconds(400), microseconds(0)};

    sim::replayRecording(recording);
    sim::useLatency(slowRequests);
    EXPECT_GE(timedExport(), 400000);
    sim::endReplay();

    sim::resetScript();
    scriptReplies(typicalReplies(DataExport::kEquityCloseData));
    sim::useLatency({std::chrono::seconds(20), std::chrono::seconds(20), std::chrono::seconds(1)});
    EXPECT_LT(timedExport(), 10000000);
}

// The delays are waited outside the call lock: two threads' queries, each answered late by
// the model, overlap. Called at the fake vendor's own entry points, as the adapter would
// serve the two one after another.
TEST_F(LatencyModelTest, DelaysAreWaitedOutsideTheCallLock) {
    const auto query = [] {
        EQDATA* result = nullptr;
        EXPECT_EQ(sim::engine::css("600000.SH", "CLOSE", "TradeDate=2024-03-15", &result), 0);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->values.count, 1);
        sim::engine::releasedata(result);
    };
    const auto seconds = [](int n) { return std::chrono::seconds(n); };
    // The wait before the request, and the value's cost after its answer.
    const sim::LatencyModel models[] = {{microseconds(0), seconds(3), microseconds(0)},
                                        {microseconds(0), microseconds(0), seconds(3)}};
    // Logged in as a session is, and the market made ready without delays, so that only the
    // model's are timed.
    ASSERT_EQ(sim::engine::start(nullptr, "ForceLogin=1", nullptr), 0);
    query();
    for (const sim::LatencyModel& model : models) {
        sim::useLatency(model);
        const auto started = Clock::now();
        std::thread other(query);
        query();
        other.join();
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
        EXPECT_GE(took, 3000);
        EXPECT_LT(took, 5500) << "one after the other would take 6 s";
    }
}

// Logins and requests are counted by call, values by what the records handed out hold:
// none for a failed query, a record's values up to its value count, none for a record the
// faults file answers empty.
TEST_F(LatencyModelTest, CountsLoginsRequestsAndTheValuesHandedOut) {
    sim::resetScript();
    sim::useFaults(fileHolding("faults", R"({"call": "css", "nth": 4, "answer": "empty"})"));
    const sim::RecordContents six =
        sim::record({"600000.SH", "600001.SH"}, {"CLOSE", "STD", "CLOSEY"}, {"2024-03-15"},
                    std::vector<sim::Value>(6, sim::float64(1.5)));
    // Two values of which its count hands out one.
    sim::RecordContents claimsFewer = sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-15"},
                                                  {sim::float64(1.5), sim::float64(2.5)});
    claimsFewer.withValueCount(1);
    for (const sim::Reply& reply : {sim::ok(six), sim::ok(claimsFewer), sim::fail(10000101),
                                    sim::ok(six), sim::ok(sim::prepare(six))})
        sim::state().replies.push_back(reply);

    EXPECT_EQ(sim::engine::start(nullptr, "ForceLogin=1", nullptr), 0);
    for (int i = 0; i < 5; ++i) {
        EQDATA* result = nullptr;
        sim::engine::css("600000.SH", "CLOSE", "TradeDate=2024-03-15", &result);
        if (result != nullptr) sim::engine::releasedata(result);
    }
    sim::engine::stop();
    EXPECT_EQ(sim::serviceCounts(), (sim::ServiceCounts{1, 5, 6 + 1 + 0 + 0 + 6}));

    sim::resetServiceCounts();
    EXPECT_EQ(sim::serviceCounts(), sim::ServiceCounts{});
}

}  // namespace
}  // namespace tessal::testing
