// A host of both libraries of a build in one process: the adapter and the C interface
// library, each with its own copy of the library's layers, call the one vendor library the
// process loads as one library would. A session of the C interface library sees the
// adapter's logins and logouts, and the calls of the two are served one at a time, against
// the simulated market, which refuses a query without a live login.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/data_exports.h"
#include "support/session_calls.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

constexpr char kStart[] = "2024-02-01";
constexpr char kDay[] = "2024-03-15";
const std::vector<std::string> kCodes{"600000.SH", "000001.SZ", "600036.SH"};

class TwoLibrariesTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        sim::state().scripted = false;
        sim::state().marketLogsCalls = true;
        sim::setMarketSize({40, 8});
        captureOutput([&] { session_ = std::make_unique<Session>(); });
        ASSERT_EQ(session_->openStatus(), TESSAL_OK);
    }
    void TearDown() override {
        captureOutput([&] { session_.reset(); });
        sim::setMarketSize({});
        sim::state().marketLogsCalls = false;
        VendorTest::TearDown();
    }

    int sessionCloses(std::vector<CodeResult>& results) {
        int status = -1;
        captureOutput([&] { status = session_->closes(kStart, kDay, kCodes, results); });
        return status;
    }

    // The adapter's own export, not the C interface library's.
    static int adapterExport(DataExport id) {
        Outputs outputs;
        Output console;
        return callCapturing(id, typicalArguments(id), outputs, console, Route::kExport);
    }

    std::unique_ptr<Session> session_;
};

std::vector<std::string> exactTexts(const std::vector<CodeResult>& results) {
    std::vector<std::string> texts;
    for (const CodeResult& each : results) texts.push_back(exactText(each));
    return texts;
}

// The universe export logs in and out, the closes export logs in: the session's next call
// logs in again before it asks, and gets what it got before.
class AdapterExportBetweenTest : public TwoLibrariesTest,
                                 public ::testing::WithParamInterface<DataExport> {};

TEST_P(AdapterExportBetweenTest, TheNextSessionCallLogsInAgainFirst) {
    std::vector<CodeResult> before;
    ASSERT_EQ(sessionCloses(before), TESSAL_OK);
    for (const CodeResult& each : before) ASSERT_EQ(each.status, TESSAL_OK);

    EXPECT_EQ(adapterExport(GetParam()), TESSAL_OK);

    sim::state().calls.clear();
    std::vector<CodeResult> after;
    EXPECT_EQ(sessionCloses(after), TESSAL_OK);
    EXPECT_EQ(exactTexts(after), exactTexts(before));
    const std::vector<sim::Call> calls = sim::calls({"start", "csd", "css", "sector"});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().name, "start");
    Counts counts;
    ASSERT_EQ(session_->counts(counts), TESSAL_OK);
    EXPECT_EQ(counts.logins, 2u);
}

INSTANTIATE_TEST_SUITE_P(Adapter, AdapterExportBetweenTest,
                         ::testing::Values(DataExport::kConvertibleBondData,
                                           DataExport::kEquityCloseData),
                         exportTestName);

// An adapter export on another thread waits while a session call is inside its query, then
// is served; the session call's login stays its own until it ends.
TEST_F(TwoLibrariesTest, AnAdapterExportWaitsForASessionCallUnderWay) {
    std::vector<CodeResult> results;
    int sessionStatus = -1;
    int exportStatus = -1;
    std::atomic<bool> exported{false};
    // Both calls' lines go to one capture around the threads.
    captureOutput([&] {
        sim::holdNextQuery();
        std::thread session(
            [&] { sessionStatus = session_->closes(kStart, kDay, kCodes, results); });
        const bool held = sim::waitForHeldQuery(20);
        std::thread adapter([&] {
            Outputs outputs;
            exportStatus = callDataExport(DataExport::kConvertibleBondData,
                                          typicalArguments(DataExport::kConvertibleBondData),
                                          outputs, Route::kExport);
            exported = true;
        });
        // Nothing holding it, the adapter's whole call (a login, its queries and a logout)
        // takes milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(held);
        EXPECT_FALSE(exported.load()) << "the adapter was served inside the session's call";
        sim::releaseHeldQuery();
        session.join();
        adapter.join();
    });
    EXPECT_EQ(sessionStatus, TESSAL_OK);
    ASSERT_EQ(results.size(), kCodes.size());
    for (const CodeResult& each : results) EXPECT_EQ(each.status, TESSAL_OK);
    EXPECT_EQ(exportStatus, TESSAL_OK);
}

// The session's line callback calls the adapter's export, on the thread of a session call
// that holds the one lock of both libraries: the export is refused at once (its catch-all's
// status and line after one saying why), where it would wait for ever.
TEST_F(TwoLibrariesTest, AnAdapterExportFromTheLineCallbackIsRefusedAndNeverWaits) {
    captureOutput([&] { session_.reset(); });
    struct Calls {
        std::atomic<int> made{0};
        std::atomic<int> status{0};
    };
    static Calls calls;
    calls.made = 0;
    calls.status = 0;
    tessal_session_options options{};
    options.on_line = [](void*, const char*, size_t) {
        if (calls.made.fetch_add(1) != 0) return;
        Outputs outputs;
        calls.status =
            callDataExport(DataExport::kEquityCloseData,
                           typicalArguments(DataExport::kEquityCloseData), outputs, Route::kExport);
    };
    tessal_session* handle = nullptr;
    int status = -1;
    const Output console = captureOutput(
        [&] { status = tessal_session_open("acct", 4, "pw", 2, nullptr, 0, &options, &handle); });
    ASSERT_EQ(status, TESSAL_OK);
    EXPECT_GT(calls.made.load(), 0);
    EXPECT_EQ(calls.status.load(), kUnexpectedError);
    EXPECT_EQ(console.out, "an export called from inside a session's line callback is refused\n"
                           "error in choiceApi_dll/get_EquityCloseData_FromChoice!");
    captureOutput([&] { EXPECT_EQ(tessal_session_close(handle), TESSAL_OK); });
}

}  // namespace
}  // namespace tessal::testing
