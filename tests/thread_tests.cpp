// Calls from two threads at once, against the simulated market: calls are served one at a
// time, so each call's vendor traffic is one uninterrupted run in the simulator's log, its
// console output one uninterrupted run, and every call returns what it returns alone.
// `./dev test` also runs this program under ThreadSanitizer.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/data_exports.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

constexpr int kCallsPerThread = 20;

// One export with its arguments, and what a call of it alone gives.
struct Caller {
    DataExport id;
    std::vector<std::string> arguments;
    int status = 0;
    std::vector<sim::Call> vendorTraffic;
    std::string console;
    std::string outputs;

    int call(Outputs& into) const {
        std::vector<std::string> texts = arguments;
        return callDataExport(id, std::move(texts), into);
    }

    // Calls it alone, keeping its traffic, console output and outputs.
    void learn() {
        sim::state().calls.clear();
        Outputs result = typicalOutputs(id);
        console = captureOutput([&] { status = call(result); }).out;
        outputs = describe(result);
        vendorTraffic = sim::state().calls;
        sim::state().calls.clear();
    }
};

Caller caller(DataExport id, const char* codes = nullptr) {
    Caller c;
    c.id = id;
    c.arguments = typicalArguments(id);
    if (codes != nullptr) c.arguments.at(dataExport(id).argument("codes")) = codes;
    return c;
}

// Consumes the items of `run` at `position` of `sequence` if they stand there.
template <class Sequence>
bool consume(const Sequence& sequence, size_t& position, const Sequence& run) {
    if (sequence.size() - position < run.size()) return false;
    for (size_t i = 0; i < run.size(); ++i) {
        if (!(sequence[position + i] == run[i])) return false;
    }
    position += run.size();
    return true;
}

// Whether `sequence` is made of whole runs of `a` and `b` only, `count` of each (2 x count
// runs when they are alike).
template <class Sequence>
bool madeOfWholeRuns(const Sequence& sequence, const Sequence& a, const Sequence& b, int count) {
    if (a.size() < b.size()) return madeOfWholeRuns(sequence, b, a, count);
    // The longer run first: the shorter one may begin the longer.
    size_t position = 0;
    int runsOfA = 0, runsOfB = 0;
    while (position < sequence.size()) {
        if (consume(sequence, position, a))
            ++runsOfA;
        else if (consume(sequence, position, b))
            ++runsOfB;
        else
            return false;
    }
    if (a == b) return runsOfA == 2 * count;
    return runsOfA == count && runsOfB == count;
}

class TwoThreadsTest : public VendorTest,
                       public ::testing::WithParamInterface<std::pair<DataExport, DataExport>> {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        // The market, small, with its calls logged.
        sim::state().scripted = false;
        sim::state().marketLogsCalls = true;
        sim::setMarketSize({12, 8});
    }
    void TearDown() override {
        sim::state().marketLogsCalls = false;
        VendorTest::TearDown();
    }

    // Runs `first` on one thread and `second` on another, each kCallsPerThread times.
    void runSideBySide(Caller first, Caller second) {
        first.learn();
        second.learn();
        ASSERT_EQ(first.status, 0);
        ASSERT_EQ(second.status, 0);

        std::vector<std::string> firstResults, secondResults;
        std::atomic<int> ready{0};
        const auto calls = [&ready](const Caller& c, std::vector<std::string>& results) {
            // Both threads start calling together.
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            for (int i = 0; i < kCallsPerThread; ++i) {
                Outputs outputs = typicalOutputs(c.id);
                const int status = c.call(outputs);
                results.push_back(std::to_string(status) + ": " + describe(outputs));
            }
        };
        const Output console = captureOutput([&] {
            std::thread one(calls, std::cref(first), std::ref(firstResults));
            std::thread other(calls, std::cref(second), std::ref(secondResults));
            one.join();
            other.join();
        });

        for (const std::string& result : firstResults) EXPECT_EQ(result, "0: " + first.outputs);
        for (const std::string& result : secondResults) EXPECT_EQ(result, "0: " + second.outputs);
        EXPECT_TRUE(madeOfWholeRuns(sim::state().calls, first.vendorTraffic, second.vendorTraffic,
                                    kCallsPerThread))
            << "the vendor traffic of two calls interleaved";
        EXPECT_TRUE(madeOfWholeRuns(console.out, first.console, second.console, kCallsPerThread))
            << console.out;
        EXPECT_EQ(console.err, "");
        EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
    }
};

TEST_P(TwoThreadsTest, CallsAreServedOneAtATime) {
    const auto [first, second] = GetParam();
    if (first == second)
        runSideBySide(caller(first), caller(second, "000001.SZ"));
    else
        runSideBySide(caller(first), caller(second));
}

std::string pairName(const ::testing::TestParamInfo<std::pair<DataExport, DataExport>>& info) {
    return std::string(dataExport(info.param.first).name) + "_with_" +
           dataExport(info.param.second).name;
}

INSTANTIATE_TEST_SUITE_P(
    Exports, TwoThreadsTest,
    ::testing::Values(std::pair{DataExport::kEquityCloseData, DataExport::kEquityCloseData},
                      std::pair{DataExport::kOptionData, DataExport::kEachConvertibleBond},
                      std::pair{DataExport::kConvertibleBondData, DataExport::kEachConvertibleBond},
                      std::pair{DataExport::kOptionDataPath, DataExport::kConvertibleBondDataPath}),
    pairName);

}  // namespace
}  // namespace tessal::testing
