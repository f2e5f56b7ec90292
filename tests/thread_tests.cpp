// Calls from two threads at once, against the simulated market, while a third thread
// reports connection events: calls are served one at a time, so each call's vendor traffic
// is one uninterrupted run in the simulator's log, its console output one uninterrupted
// run, and every call returns what it returns alone. `./dev test` also runs the two-thread
// tests under ThreadSanitizer. Then what a host may do to a thread inside a call (POSIX):
// cancel it, or fork beside it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#endif

#include "support/connection_events.h"
#include "support/data_exports.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

constexpr int kCallsPerThread = 20;
constexpr int32_t kEvent = 10001009;  // a disconnection
// MinGW's C runtime (under wine at least) can cut one thread's printf text with another's,
// so an event's lines, which take no lock, would cut through a call's; the event thread
// runs where each printf's text is written whole.
#if defined(_WIN32)
constexpr bool kEventsDuringCalls = false;
#else
constexpr bool kEventsDuringCalls = true;
#endif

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

// Removes every `item` from `sequence`; how many there were.
size_t removeAll(std::string& sequence, const std::string& item) {
    std::string rest;
    size_t removed = 0, from = 0;
    for (size_t at = sequence.find(item); at != std::string::npos; at = sequence.find(item, from)) {
        rest.append(sequence, from, at - from);
        from = at + item.size();
        ++removed;
    }
    rest.append(sequence, from, std::string::npos);
    sequence = std::move(rest);
    return removed;
}
size_t removeAll(std::vector<sim::Call>& sequence, const sim::Call& item) {
    const size_t before = sequence.size();
    sequence.erase(std::remove(sequence.begin(), sequence.end(), item), sequence.end());
    return before - sequence.size();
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
        std::atomic<int> ready{0}, done{0};
        const auto calls = [&](const Caller& c, std::vector<std::string>& results) {
            // Both threads start calling together, with the events.
            ++ready;
            while (ready.load() < 3) std::this_thread::yield();
            for (int i = 0; i < kCallsPerThread; ++i) {
                Outputs outputs = typicalOutputs(c.id);
                const int status = c.call(outputs);
                results.push_back(std::to_string(status) + ": " + describe(outputs));
            }
            ++done;
        };
        // The vendor reports connection events on a thread of its own, whatever calls run:
        // disconnections, one after the other, until both callers are done.
        size_t eventsReported = 0;
        const auto events = [&] {
            const EQMSG disconnected{0, 0, kEvent, 0, 0};
            ++ready;
            while (ready.load() < 3) std::this_thread::yield();
            if (!kEventsDuringCalls) return;
            do {
                if (sim::fireEvent(disconnected) == 0) ++eventsReported;
                std::this_thread::yield();
            } while (done.load() < 2);
        };
        Output console = captureOutput([&] {
            std::thread one(calls, std::cref(first), std::ref(firstResults));
            std::thread other(calls, std::cref(second), std::ref(secondResults));
            std::thread vendorEvents(events);
            one.join();
            other.join();
            vendorEvents.join();
        });

        for (const std::string& result : firstResults) EXPECT_EQ(result, "0: " + first.outputs);
        for (const std::string& result : secondResults) EXPECT_EQ(result, "0: " + second.outputs);
        // Each event's lines and its error-text lookup whole, wherever they fell.
        EXPECT_EQ(eventsReported > 0, kEventsDuringCalls);
        // (The market's text for a code it does not know.)
        const std::string eventLine =
            eventOutput(kEvent, "unknown error").substr(sizeof kEventBanner - 1);
        EXPECT_EQ(removeAll(console.out, kEventBanner), eventsReported);
        EXPECT_EQ(removeAll(console.out, eventLine), eventsReported);
        EXPECT_EQ(
            removeAll(sim::state().calls, sim::Call{"geterrstring", {std::to_string(kEvent), "1"}}),
            eventsReported);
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

#if !defined(_WIN32)
// A host thread inside a call, held by the simulator in the call's close query, and what
// the host does to it: through the export and through the C interface, each with locks of
// its own. Not ThreadSanitizer tests (the suite's name lacks "Threads"): it
// misses the unlock that a cancelled thread's unwinding makes, and reports the next call's
// lock as a double lock; and it does not follow a forked child of a threaded process.
class HostThreadTest : public VendorTest, public ::testing::WithParamInterface<Route> {
protected:
    static constexpr double kPatienceSeconds = 20;

    void SetUp() override {
        VendorTest::SetUp();
        for (int i = 0; i < 2; ++i)  // the held call's query and the next call's
            sim::state().replies.push_back(sim::ok(
                sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-15"}, {sim::float64(7.5)})));
    }

    // An equity call through `route`; its status, and the closes in `closes`.
    static int callCloses(Route route, std::vector<double>& closes) {
        Outputs outputs;
        const int status =
            callDataExport(DataExport::kEquityCloseData,
                           typicalArguments(DataExport::kEquityCloseData), outputs, route);
        closes = outputs.numbers;
        return status;
    }

    // Ends a forked child with exit status `code`, through a new program: a memory checker
    // watching this one (valgrind) would count what the parent's held thread, absent from
    // the child, had allocated as leaked, and fail the child.
    [[noreturn]] static void endChild(int code) {
        const std::string exitWithCode = "exit " + std::to_string(code);
        execl("/bin/sh", "sh", "-c", exitWithCode.c_str(), static_cast<char*>(nullptr));
        _exit(4);
    }

    // Starts a thread whose call through `route` waits inside its close query.
    static pthread_t startHeldCall(Route route) {
        static Route heldRoute;
        heldRoute = route;
        sim::holdNextQuery();
        pthread_t thread{};
        const auto call = [](void*) -> void* {
            std::vector<double> closes;
            callCloses(heldRoute, closes);
            return nullptr;
        };
        EXPECT_EQ(pthread_create(&thread, nullptr, call, nullptr), 0);
        EXPECT_TRUE(sim::waitForHeldQuery(kPatienceSeconds)) << "the call never reached its query";
        return thread;
    }
};

TEST_P(HostThreadTest, ACancelledCallEndsItsThreadAndTheNextCallIsServed) {
    const pthread_t held = startHeldCall(GetParam());
    ASSERT_EQ(pthread_cancel(held), 0);
    void* ended = nullptr;
    ASSERT_EQ(pthread_join(held, &ended), 0);
    EXPECT_EQ(ended, PTHREAD_CANCELED);

    // The process lives on, and the call lock went with the cancelled call.
    int status = -1;
    std::vector<double> closes;
    std::thread next([&] { status = callCloses(GetParam(), closes); });
    next.join();
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(closes, std::vector<double>{7.5});
    EXPECT_EQ(sim::calls({"csd"}).size(), 1u);  // the cancelled one never got past the hold
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
}

TEST_P(HostThreadTest, AChildForkedBesideACallIsServed) {
    const pthread_t held = startHeldCall(GetParam());
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = fork();
    if (child == 0) {
        // The child has only this thread; it says how its call went by its exit status.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) endChild(3);
        std::vector<double> closes;
        const int status = callCloses(GetParam(), closes);
        endChild(status != kOk ? 1 : closes != std::vector<double>{7.5} ? 2 : 0);
    }
    ASSERT_GT(child, 0);
    int childStatus = 0;
    bool childEnded = false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatienceSeconds);
    while (!childEnded && std::chrono::steady_clock::now() < deadline) {
        childEnded = waitpid(child, &childStatus, WNOHANG) == child;
        if (!childEnded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!childEnded) {
        kill(child, SIGKILL);
        waitpid(child, &childStatus, 0);
    }
    sim::releaseHeldQuery();
    pthread_join(held, nullptr);

    EXPECT_TRUE(childEnded) << "the child's call did not return within " << kPatienceSeconds
                            << " s";
    EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0)
        << "child's wait status " << childStatus;
    // The parent's held call goes on as if nothing happened.
    EXPECT_EQ(sim::calls({"csd"}).size(), 1u);
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
}

INSTANTIATE_TEST_SUITE_P(Routes, HostThreadTest,
                         ::testing::Values(Route::kExport, Route::kCInterface),
                         [](const ::testing::TestParamInfo<Route>& route) {
                             return route.param == Route::kExport ? "Export" : "CInterface";
                         });
#endif

}  // namespace
}  // namespace tessal::testing
