// The library's layers linked into the test, beside the fake vendor: every call into the
// vendor passes the seam (what the seam counted, entry point by entry point, is what the
// vendor logged), for the exports and for a session's logins, queries asked ahead and asked
// again after a lost connection, releases and connection events; and a login's line for
// standard error goes through the console.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/call_frame.h"
#include "api/session.h"
#include "binding/login.h"
#include "binding/seam.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "sim/sim_control.h"
#include "support/console_capture.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kStart[] = "2024-02-01";
constexpr char kDay[] = "2024-03-15";
const std::vector<std::string> kCodes{"600000.SH", "000001.SZ", "600036.SH"};
const std::vector<std::string> kUnderlyings{"510050.SH", "159915.SZ", "000300.SH"};
constexpr int32_t kDisconnected = 10001009;
constexpr char kServerListDir[] = "C:\\Vendor\\servers";

// Every entry point the library calls.
const std::vector<std::string> kCalled{"setserverlistdir", "setcallback", "start", "stop",
                                       "geterrstring",     "csd",         "css",   "sector",
                                       "releasedata"};

using Tally = std::map<std::string, uint64_t>;

Tally seamCounts() {
    Tally tally;
    for (const std::string& name : kCalled) tally[name] = binding::seam::calls(name);
    return tally;
}

// Each test starts with the vendor library unloaded and the market answering, its calls
// logged, in a working directory of its own.
class SeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        initialDirectory_ = platform::currentDirectory();
        directory_ =
            fs::path(::testing::TempDir()) / ("seam-" + std::to_string(std::random_device{}()));
        fs::create_directories(directory_);
        ASSERT_TRUE(platform::changeDirectory(directory_.string().c_str()));
        host::unloadEveryLoad(TESSAL_VENDOR_FILE_NAME);
        sim::resetScript();
        sim::state().scripted = false;
        sim::state().marketLogsCalls = true;
        sim::setMarketSize({40, 8});
        before_ = seamCounts();
    }
    void TearDown() override {
        sim::useFaults(std::nullopt);
        sim::setMarketSize({});
        sim::state().marketLogsCalls = false;
        host::unloadEveryLoad(TESSAL_VENDOR_FILE_NAME);
        ASSERT_TRUE(platform::changeDirectory(initialDirectory_.c_str()));
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    // Carries out `rules` (a faults file's lines) from now on.
    void useFaults(const std::string& rules) {
        const fs::path faults = directory_ / "faults.jsonl";
        std::ofstream(faults, std::ios::binary) << rules << "\n";
        sim::useFaults(faults.string());
    }

    // What passed the seam since the test began.
    Tally passedSeam() const {
        Tally tally = seamCounts();
        for (auto& [name, count] : tally) count -= before_.at(name);
        return tally;
    }
    static Tally vendorLog() {
        Tally tally;
        for (const std::string& name : kCalled) tally[name] = sim::calls({name}).size();
        return tally;
    }

    // Both accounts match, and every entry point the test means to reach was reached.
    void expectSeamIsVendorLog(const std::vector<std::string>& reached) {
        const Tally seam = passedSeam();
        EXPECT_EQ(seam, vendorLog());
        for (const std::string& name : reached) EXPECT_GT(seam.at(name), 0u) << name;
    }

private:
    std::string initialDirectory_;
    fs::path directory_;
    Tally before_;
};

TEST_F(SeamTest, EveryExportCallPassesTheSeam) {
    captureOutput([] {
        std::vector<Date> dates;
        std::vector<double> numbers;
        EXPECT_EQ(
            get_EquityCloseData_FromChoice("acct", "pw", kStart, kDay, kCodes[0], dates, numbers),
            kOk);
        EXPECT_EQ(get_SpecificEquityCloseData_FromChoice("acct", "pw", kStart, kDay, kCodes[1],
                                                         {Date{2024, 3, 1, 45352}}, numbers),
                  kOk);
        std::vector<std::vector<double>> rows;
        EXPECT_EQ(get_OptionData_FromChoice("acct", "pw", kStart, kDay, kUnderlyings[0], "",
                                            numbers, rows),
                  kOk);
        EXPECT_EQ(get_OptionData_FromChoice_Path("acct", "pw", kServerListDir, kStart, kDay,
                                                 kUnderlyings[1], "", numbers, rows),
                  kOk);
        double scalar = 0.0;
        std::vector<std::vector<std::string>> texts;
        EXPECT_EQ(get_ConvertibleBondData_FromChoice("acct", "pw", kDay, "", scalar, rows, texts),
                  kOk);
        EXPECT_EQ(
            update_EachConvertibleBond_FromChoice("acct", "pw", kDay, kCodes[2], rows, scalar),
            kOk);
    });
    // A login that fails asks the vendor for its error text.
    useFaults(R"({"call": "start", "status": 10000101})");
    captureOutput([] {
        std::vector<Date> dates;
        std::vector<double> closes;
        EXPECT_EQ(
            get_EquityCloseData_FromChoice("acct", "pw", kStart, kDay, kCodes[0], dates, closes),
            kLoginFailed);
    });
    expectSeamIsVendorLog(kCalled);
}

TEST_F(SeamTest, EverySessionCallPassesTheSeam) {
    captureOutput([&] {
        std::lock_guard<std::mutex> serving(api::dataCallLock());
        api::Session session("acct", "pw", std::nullopt, api::SessionOptions{2, nullptr, nullptr});
        ASSERT_EQ(session.open(), kOk);
        std::vector<api::CloseHistory> histories;
        EXPECT_EQ(session.closes(kStart, kDay, kCodes, histories), kOk);
        std::vector<api::OptionChain> chains;
        EXPECT_EQ(session.optionChains(kStart, kDay, kUnderlyings, chains), kOk);
        std::vector<api::BondUpdate> updates;
        EXPECT_EQ(session.bondUpdates(kDay, kCodes, updates), kOk);
        api::BondUniverse universe;
        EXPECT_EQ(session.bondUniverse(kDay, universe), kOk);

        // A query finds the connection gone: a new login, the query asked again.
        useFaults(R"({"call": "csd", "nth": 1, "status": )" + std::to_string(kDisconnected) + "}");
        EXPECT_EQ(session.closes(kStart, kDay, kCodes, histories), kOk);
        sim::useFaults(std::nullopt);
        // The vendor reports the drop on a thread of its own: the next call logs in first.
        std::thread vendor([] { sim::fireEvent(EQMSG{0, 0, kDisconnected, 0, 0}); });
        vendor.join();
        std::vector<api::ClosesOnDates> list;
        EXPECT_EQ(session.closesOn(kStart, kDay, kCodes, {Date{2024, 3, 1, 45352}}, list), kOk);
        EXPECT_EQ(session.logins(), 3u);
        session.close();
    });
    // The server-list login hands the vendor its directory.
    captureOutput([&] {
        std::lock_guard<std::mutex> serving(api::dataCallLock());
        api::Session session("acct", "pw", kServerListDir,
                             api::SessionOptions{2, nullptr, nullptr});
        ASSERT_EQ(session.open(), kOk);
        std::vector<api::OptionChain> chains;
        EXPECT_EQ(session.optionChains(kStart, kDay, kUnderlyings, chains), kOk);
        session.close();
    });
    expectSeamIsVendorLog(kCalled);
}

// ---- The login's line for standard error ------------------------------------------------

void collectLine(void* user, const char* line, std::size_t size) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(line, size);
}

// No retry directory exists here: each of the two retries writes the line, which a session's
// sink receives as it receives the login's other lines. (Without a sink, or inside an
// export, it goes to standard error as before: the directory retries' own tests.)
TEST_F(SeamTest, TheLoginsDirectoryLineGoesToTheSink) {
#if defined(_WIN32)
    if (fs::exists("D:\\Tessal")) GTEST_SKIP() << "D:\\Tessal exists";
#endif
    sim::resetScript();
    sim::state().startResults = {1, 1, 1, 1};
    std::vector<std::string> lines;
    const Output output = captureOutput([&] {
        platform::setConsoleSink(collectLine, &lines);
        binding::VendorLogin login;
        const std::string account = "acct";
        const std::string password = "pw";
        EXPECT_EQ(
            login.open(binding::Credentials<binding::LoginCascade::kWithDirectoryRetries>{account,
                                                                                          password},
                       false),
            kLoginFailed);
        login.unloadLibrary();
        platform::setConsoleSink(nullptr, nullptr);
    });
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error changing directory."), 2);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(output.out, "");
}

}  // namespace
}  // namespace tessal::testing
