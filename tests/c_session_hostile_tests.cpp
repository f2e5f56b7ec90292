// A host that breaks the rules of the C interface's sessions, against the simulated market:
// a line callback that calls the library (each call refused at once, never waiting, on the
// calling thread or the vendor's); a callback that throws or is cancelled (each line handed
// over once, each code keeping its export's status); and handles guessed from one seen.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#include <unistd.h>
#endif

#include "support/connection_events.h"
#include "support/session_calls.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

constexpr char kStart[] = "2024-02-01";
constexpr char kDay[] = "2024-03-15";
const std::vector<std::string> kCodes{"600000.SH", "000001.SZ", "600036.SH"};
// A code of no form among good ones: its failure text is a line for the callback.
const std::vector<std::string> kCodesAndBad{"600000.SH", "600000", "000001.SZ"};
constexpr int32_t kSubscriptionsStopped = 10001021;  // an event with lines and no new login
constexpr double kPatienceSeconds = 60;

class HostileHostTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        sim::state().scripted = false;
        sim::setMarketSize({40, 8});
    }
    void TearDown() override {
        captureOutput([&] { session_.reset(); });
        sim::setMarketSize({});
        VendorTest::TearDown();
    }

    std::unique_ptr<Session> session_;
};

// Ends the program, failing it, unless destroyed within `seconds`: a call that never
// returns (a deadlock) leaves nothing else that could end the test.
class Watchdog {
public:
    explicit Watchdog(double seconds)
        : thread_([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!woken_.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [this] { return done_; })) {
                  std::fprintf(stderr, "still waiting after %g s: a deadlock\n", seconds);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        woken_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    std::thread thread_;
};

// What each export's text arguments are when a callback calls it.
const std::map<std::string, std::string> kExportArguments{
    {"account", kAccount},       {"password", "pw"},     {"serverListDir", kServerListDir},
    {"startDate", kStart},       {"tradeDate", kDay},    {"endDate", kDay},
    {"underlying", "510050.SH"}, {"codes", "600000.SH"}, {"stockCode", "600000.SH"},
    {"valuationDate", kDay},     {"reserved", ""}};

// A line callback that, once armed, calls every function of the library that serves a call
// (each session function and each data export) at each line, keeping their statuses.
struct CallingBack {
    std::atomic<bool> armed{false};
    tessal_session* handle = nullptr;
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<int> statuses;
    std::atomic<int> inside{0};
    std::atomic<int> reentered{0};

    // The functions, named as their refusal lines name them.
    static std::vector<std::string> names() {
        std::vector<std::string> names{"session_open", "set_line_callback"};
        for (const HandleCall& each : everyHandleCall()) names.push_back(each.name);
        for (const DataExportInfo& each : dataExports()) names.push_back(each.name);
        return names;
    }

    static void TESSAL_C_CALL onLine(void* user, const char* line, size_t size) {
        auto* self = static_cast<CallingBack*>(user);
        if (self->inside.fetch_add(1) != 0) ++self->reentered;
        std::vector<int> statuses;
        if (self->armed.load()) statuses = callEverything(self->handle);
        {
            const std::lock_guard<std::mutex> lock(self->mutex);
            self->lines.emplace_back(line, size);
            self->statuses.insert(self->statuses.end(), statuses.begin(), statuses.end());
        }
        --self->inside;
    }

    static std::vector<int> callEverything(tessal_session* handle) {
        tessal_session* opened = nullptr;
        std::vector<int> got{
            tessal_session_open(kAccount, 4, "pw", 2, nullptr, 0, nullptr, &opened),
            tessal_set_line_callback(nullptr, nullptr)};
        size_t items = 0;
        for (const HandleCall& each : everyHandleCall()) got.push_back(each.call(handle, items));
        for (const DataExportInfo& each : dataExports()) {
            Outputs outputs;
            outputs.requestedDates = {makeDate(2024, 3, 15)};
            got.push_back(callDataExport(each.id, argumentsFor(each.id, kExportArguments), outputs,
                                         Route::kCInterface));
        }
        return got;
    }

    std::vector<std::string> takeLines() {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(lines, {});
    }
    std::vector<int> takeStatuses() {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(statuses, {});
    }
};

// What standard output holds after the callback got `lines` lines, armed: one refusal line
// for each call it made; none of them reached the callback.
std::string refusalLines(size_t lines) {
    std::string block;
    for (const std::string& name : CallingBack::names())
        block += "tessal_" + name + " refused: called from inside a call of this library\n";
    std::string all;
    for (size_t i = 0; i < lines; ++i) all += block;
    return all;
}

// The lines the session's callback gets for a code's work: those the export wrote after
// its login.
std::vector<std::string> callbackLinesOf(const std::vector<CodeResult>& exported) {
    std::vector<std::string> lines;
    for (const CodeResult& each : exported) {
        const std::vector<std::string> code = linesOf(afterLogins({each}));
        lines.insert(lines.end(), code.begin(), code.end());
    }
    return lines;
}

std::vector<CodeResult> exportedCloses(const std::vector<std::string>& codes) {
    std::vector<CodeResult> results;
    for (const std::string& code : codes) results.push_back(exportCloses(kStart, kDay, code));
    return results;
}

void expectRefusedOnce(CallingBack& callback, size_t lines, const Output& console) {
    EXPECT_EQ(callback.takeStatuses(),
              std::vector<int>(lines * CallingBack::names().size(), TESSAL_INTERFACE_REFUSED));
    EXPECT_EQ(console.out, refusalLines(lines));
    EXPECT_EQ(callback.reentered.load(), 0) << "a refusal's line was handed to the callback";
}

// A callback that calls the library is refused at once wherever it is entered: in the
// open's login, in a session call, and on the vendor's thread for a connection event, there
// while another thread's call holds the library (a call waiting for that one would wait for
// ever: the call writing a line waits for the callback). The calls it wraps go on as ever.
TEST_F(HostileHostTest, ACallFromTheLineCallbackIsRefusedAndNeverWaits) {
    const std::vector<CodeResult> expected = exportedCloses(kCodesAndBad);
    const std::vector<std::string> closesLines = callbackLinesOf(expected);
    ASSERT_FALSE(closesLines.empty()) << "the bad code wrote no failure line";
    const std::vector<std::string> eventLines =
        linesOf(eventOutput(kSubscriptionsStopped, "unknown error"));
    CallingBack callback;
    tessal_session_options options{};
    options.on_line = &CallingBack::onLine;
    options.user = &callback;
    const Watchdog watchdog(kPatienceSeconds);

    // The open's login lines.
    callback.armed = true;
    tessal_session* handle = nullptr;
    int status = -1;
    Output console = captureOutput(
        [&] { status = tessal_session_open(kAccount, 4, "pw", 2, nullptr, 0, &options, &handle); });
    ASSERT_EQ(status, TESSAL_OK);
    EXPECT_EQ(callback.takeLines(), linesOf(kMarketLogin));
    expectRefusedOnce(callback, linesOf(kMarketLogin).size(), console);
    callback.handle = handle;

    // A session call's failure lines.
    const std::vector<tessal_text> codes = textViews(kCodesAndBad);
    tessal_close_histories histories{};
    console = captureOutput([&] {
        status = tessal_session_closes(handle, kStart, 10, kDay, 10, codes.data(), codes.size(),
                                       &histories);
    });
    EXPECT_EQ(status, TESSAL_OK);
    ASSERT_EQ(histories.count, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(histories.items[i].status, expected[i].status) << kCodesAndBad[i];
        EXPECT_EQ(histories.items[i].closes.count, expected[i].outputs.numbers.size());
    }
    EXPECT_EQ(callback.takeLines(), closesLines);
    expectRefusedOnce(callback, closesLines.size(), console);

    // A connection event on the vendor's thread, while another thread's call is held in its
    // query.
    callback.armed = false;
    sim::holdNextQuery();
    const std::vector<tessal_text> good = textViews(kCodes);
    tessal_close_histories heldHistories{};
    int heldStatus = -1;
    std::thread held([&] {
        heldStatus = tessal_session_closes(handle, kStart, 10, kDay, 10, good.data(), good.size(),
                                           &heldHistories);
    });
    ASSERT_TRUE(sim::waitForHeldQuery(kPatienceSeconds)) << "the call never reached its query";
    callback.armed = true;
    console = captureOutput([&] {
        std::thread vendor([] { sim::fireEvent(EQMSG{0, 0, kSubscriptionsStopped, 0, 0}); });
        vendor.join();
    });
    callback.armed = false;
    sim::releaseHeldQuery();
    held.join();
    EXPECT_EQ(heldStatus, TESSAL_OK);
    EXPECT_EQ(heldHistories.count, kCodes.size());
    EXPECT_EQ(callback.takeLines(), eventLines);
    expectRefusedOnce(callback, eventLines.size(), console);

    // Outside the callback, every thread's calls are served again.
    console = captureOutput([&] {
        status = tessal_session_closes(handle, kStart, 10, kDay, 10, good.data(), good.size(),
                                       &histories);
    });
    EXPECT_EQ(status, TESSAL_OK);
    EXPECT_EQ(histories.count, kCodes.size());
    tessal_free_close_histories(&histories);
    tessal_free_close_histories(&heldHistories);
    EXPECT_EQ(tessal_session_close(handle), TESSAL_OK);
    EXPECT_EQ(callback.reentered.load(), 0);
}

// A callback compiled as C++ that throws at every line: each line is handed over once, each
// code keeps its export's status, and the open succeeds.
struct Throwing {
    std::atomic<bool> armed{true};
    LineCollector lines;

    static void TESSAL_C_CALL onLine(void* user, const char* line, size_t size) {
        auto* self = static_cast<Throwing*>(user);
        LineCollector::collect(&self->lines, line, size);
        if (self->armed.load()) throw std::runtime_error("the host's callback failed");
    }
};

TEST_F(HostileHostTest, ACallbackThatThrowsGetsEachLineOnceAndTheCodesKeepTheirStatuses) {
#if defined(_WIN32) && !defined(_WIN64)
    GTEST_SKIP() << "on 32-bit MinGW each module links its own static unwinder: an exception "
                    "thrown in this program does not unwind through the DLL's frames";
#endif
    const std::vector<CodeResult> expected = exportedCloses(kCodesAndBad);
    ASSERT_EQ(expected[1].status, TESSAL_CLOSE_PRICE_FAILED);
    Throwing callback;
    tessal_session_options options{};
    options.on_line = &Throwing::onLine;
    options.user = &callback;
    tessal_session* handle = nullptr;
    int status = -1;
    Output console = captureOutput(
        [&] { status = tessal_session_open(kAccount, 4, "pw", 2, nullptr, 0, &options, &handle); });
    ASSERT_EQ(status, TESSAL_OK);
    EXPECT_EQ(callback.lines.take(), linesOf(kMarketLogin));

    const std::vector<tessal_text> codes = textViews(kCodesAndBad);
    tessal_close_histories histories{};
    console = captureOutput([&] {
        status = tessal_session_closes(handle, kStart, 10, kDay, 10, codes.data(), codes.size(),
                                       &histories);
    });
    EXPECT_EQ(status, TESSAL_OK);
    ASSERT_EQ(histories.count, expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(histories.items[i].status, expected[i].status) << kCodesAndBad[i];
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(callback.lines.take(), callbackLinesOf(expected));

    // On the vendor's thread, where nothing of the host's waits to catch it.
    console = captureOutput([] {
        std::thread vendor([] { sim::fireEvent(EQMSG{0, 0, kSubscriptionsStopped, 0, 0}); });
        vendor.join();
    });
    EXPECT_EQ(callback.lines.take(), linesOf(eventOutput(kSubscriptionsStopped, "unknown error")));
    tessal_free_close_histories(&histories);
    EXPECT_EQ(tessal_session_close(handle), TESSAL_OK);
    EXPECT_EQ(callback.lines.take(), std::vector<std::string>{});
}

#if !defined(_WIN32)
// A callback whose thread the host cancels inside it, at the first line after it is armed.
struct CancelledInside {
    std::atomic<bool> armed{false};
    std::atomic<bool> entered{false};
    LineCollector lines;

    static void TESSAL_C_CALL onLine(void* user, const char* line, size_t size) {
        auto* self = static_cast<CancelledInside*>(user);
        LineCollector::collect(&self->lines, line, size);
        if (!self->armed.load()) return;
        self->entered = true;
        for (;;) usleep(1000);  // a cancellation point
    }
};

// The line being handed over when the thread was cancelled is not handed over again: not by
// the next call, not by the close.
TEST_F(HostileHostTest, ALineWhoseCallbackWasCancelledIsNotHandedOverAgain) {
    const std::vector<CodeResult> bad = exportedCloses({"600000"});
    const std::vector<std::string> badLines = callbackLinesOf(bad);
    ASSERT_FALSE(badLines.empty());
    CancelledInside callback;
    tessal_session_options options{};
    options.on_line = &CancelledInside::onLine;
    options.user = &callback;
    static tessal_session* handle;
    handle = nullptr;
    captureOutput([&] {
        ASSERT_EQ(tessal_session_open(kAccount, 4, "pw", 2, nullptr, 0, &options, &handle),
                  TESSAL_OK);
    });
    callback.lines.take();
    callback.armed = true;

    pthread_t thread{};
    const auto call = [](void*) -> void* {
        const tessal_text code{const_cast<char*>("600000"), 6};
        tessal_close_histories histories{};
        tessal_session_closes(handle, kStart, 10, kDay, 10, &code, 1, &histories);
        tessal_free_close_histories(&histories);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, nullptr, call, nullptr), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!callback.entered.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(callback.entered.load()) << "the callback was never entered";
    ASSERT_EQ(pthread_cancel(thread), 0);
    void* ended = nullptr;
    ASSERT_EQ(pthread_join(thread, &ended), 0);
    EXPECT_EQ(ended, PTHREAD_CANCELED);
    callback.armed = false;

    // The next call (whose codes write nothing) and the close hand over only what the
    // cancelled call had not: every line of its text once.
    const std::vector<tessal_text> codes = textViews(kCodes);
    tessal_close_histories histories{};
    int status = -1;
    std::thread next([&] {
        status = tessal_session_closes(handle, kStart, 10, kDay, 10, codes.data(), codes.size(),
                                       &histories);
    });
    next.join();
    EXPECT_EQ(status, TESSAL_OK);
    EXPECT_EQ(histories.count, kCodes.size());
    tessal_free_close_histories(&histories);
    EXPECT_EQ(tessal_session_close(handle), TESSAL_OK);
    EXPECT_EQ(callback.lines.take(), badLines);
}
#endif

// Handles seen are no key to others: the next session's handle is not the closed one's
// neighbour, and neither the closed one's neighbours nor the open one's reach the open
// session (its close least of all).
TEST_F(HostileHostTest, ASessionCannotBeReachedFromAnotherHandle) {
    std::vector<uintptr_t> seen;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("session " + std::to_string(round));
        captureOutput([&] { session_ = std::make_unique<Session>(); });
        ASSERT_EQ(session_->openStatus(), TESSAL_OK);
        const uintptr_t open = reinterpret_cast<uintptr_t>(session_->handle());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), open), 0) << "a handle given out twice";
        std::vector<uintptr_t> guesses;
        for (const uintptr_t from : {seen.empty() ? open : seen.back(), open})
            for (const uintptr_t step : {1, 2, 3, 16, 256})
                for (const uintptr_t guess : {from + step, from - step}) guesses.push_back(guess);
        for (const uintptr_t guess : guesses) {
            tessal_session* const forged = reinterpret_cast<tessal_session*>(guess);
            tessal_session_counts counts{};
            EXPECT_EQ(tessal_session_get_counts(forged, &counts), TESSAL_SESSION_NOT_OPEN)
                << "the open session reached by the handle " << guess;
            EXPECT_EQ(tessal_session_close(forged), TESSAL_SESSION_NOT_OPEN);
        }
        Counts counts;
        EXPECT_EQ(session_->counts(counts), TESSAL_OK) << "a forged handle closed the session";
        captureOutput([&] { EXPECT_EQ(session_->close(), TESSAL_OK); });
        session_.reset();
        seen.push_back(open);
    }
}

}  // namespace
}  // namespace tessal::testing
