// A session's life through the C interface, against the simulated market with its call log
// on: the one session of a process and the handles refused; outputs and inputs refused; a
// lost login found again (a connection event, a query failing for a lost connection, an
// export logging in and out between two session calls, a new login that fails); calls from
// several threads with exports between them; a thread cancelled inside a call; a forked
// child; and the console lines, to the callback or to standard output.

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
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

#include "support/comma_locale.h"
#include "support/connection_events.h"
#include "support/data_exports.h"
#include "support/session_calls.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kStart[] = "2024-02-01";
constexpr char kDay[] = "2024-03-15";
const std::vector<std::string> kCodes{"600000.SH", "000001.SZ", "600036.SH"};
const std::vector<std::string> kUnderlyings{"510050.SH", "159915.SZ", "000300.SH"};
constexpr int32_t kDisconnected = 10001009;
// What the market answers for the error text of a code it does not know.
constexpr char kUnknownErrorText[] = "unknown error";
// The log's calls that show logins and the closes' queries.
std::vector<std::string> loginsAndQueries() {
    std::vector<std::string> names;
    for (const sim::Call& call : sim::calls({"start", "csd", "css", "sector"}))
        names.push_back(call.name);
    return names;
}

size_t countOf(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

class CSessionTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        sim::state().scripted = false;
        sim::state().marketLogsCalls = true;
        sim::setMarketSize({40, 8});
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        faults_ = (fs::path(::testing::TempDir()) /
                   ("faults-" + name + "-" + std::to_string(std::random_device{}()) + ".jsonl"))
                      .string();
    }
    void TearDown() override {
        sim::useFaults(std::nullopt);
        captureOutput([&] { session_.reset(); });
        sim::setMarketSize({});
        sim::state().marketLogsCalls = false;
        VendorTest::TearDown();
        fs::remove(faults_);
    }

    void open(const Session::Options& options = {}) {
        captureOutput([&] { session_ = std::make_unique<Session>(options); });
        ASSERT_EQ(session_->openStatus(), TESSAL_OK);
    }

    // Carries out `rules` (a faults file's lines) from now on.
    void useFaults(const std::string& rules) {
        std::ofstream(faults_, std::ios::binary) << rules << "\n";
        sim::useFaults(faults_);
    }

    // The session's closes of kCodes; the call's status.
    int sessionCloses(std::vector<CodeResult>& results) {
        int status = -1;
        captureOutput([&] { status = session_->closes(kStart, kDay, kCodes, results); });
        return status;
    }
    static std::vector<CodeResult> exportedCloses() {
        std::vector<CodeResult> results;
        for (const std::string& code : kCodes) results.push_back(exportCloses(kStart, kDay, code));
        return results;
    }

    std::unique_ptr<Session> session_;
    std::string faults_;
};

// ---- One session, and what is refused ---------------------------------------------------

TEST_F(CSessionTest, ASecondOpenIsRefusedAndAClosedSessionIsRefusedUntilANewOneOpens) {
    open();
    tessal_session* first = session_->handle();
    ASSERT_NE(first, nullptr);
    sim::state().calls.clear();

    tessal_session* second = reinterpret_cast<tessal_session*>(&second);  // not NULL
    const tessal_session_options options{};
    int status = 0;
    const Output console = captureOutput(
        [&] { status = tessal_session_open("a", 1, "p", 1, nullptr, 0, &options, &second); });
    EXPECT_EQ(status, TESSAL_SESSION_ALREADY_OPEN);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(sim::calls().empty()) << "the refused open called the vendor";

    // The first session is still served.
    std::vector<CodeResult> results;
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    expectSameResults(results, exportedCloses(), kCodes);
    for (const CodeResult& each : results) EXPECT_FALSE(each.outputs.numbers.empty());

    captureOutput([&] { status = tessal_session_close(first); });
    EXPECT_EQ(status, TESSAL_OK);
    captureOutput([&] { status = tessal_session_close(first); });
    EXPECT_EQ(status, TESSAL_SESSION_NOT_OPEN);
    tessal_session_counts counts{};
    EXPECT_EQ(tessal_session_get_counts(first, &counts), TESSAL_SESSION_NOT_OPEN);
    session_.reset();

    // A new session; the first one's handle stays refused.
    open();
    if (session_->handle() == first) {
        ADD_FAILURE() << "the new session has the closed one's handle: a host still holding the "
                         "closed handle would use the new session";
    } else {
        tessal_option_chains chains{};
        const tessal_text code{const_cast<char*>("510050.SH"), 9};
        EXPECT_EQ(tessal_session_option_chains(first, kStart, 10, kDay, 10, &code, 1, &chains),
                  TESSAL_SESSION_NOT_OPEN);
        EXPECT_EQ(chains.count, 0u);
        tessal_free_option_chains(&chains);
        EXPECT_EQ(tessal_session_close(first), TESSAL_SESSION_NOT_OPEN);
    }
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
}

// An open whose login fails writes what the export of its cascade writes, leaves the
// working directory and holds no session; the close of an open session logs out and
// leaves no load of the vendor library behind.
TEST_F(CSessionTest, AFailedOpenHoldsNoSessionAndACloseLeavesNothingLoaded) {
    const std::string directory = workingDirectory();
    useFaults(R"({"call": "start", "status": 10000101})");
    const std::string exportWrote = exportUniverse(Login::kPlain, kDay).console;
    releaseVendorLoads();
    sim::state().calls.clear();
    tessal_session* handle = reinterpret_cast<tessal_session*>(&handle);
    const std::string account = kAccount, password = kSecretPassword;
    int status = 0;
    const Output console = captureOutput([&] {
        status = tessal_session_open(account.data(), account.size(), password.data(),
                                     password.size(), nullptr, 0, nullptr, &handle);
    });
    EXPECT_EQ(status, TESSAL_LOGIN_FAILED);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(console.out, exportWrote);
    EXPECT_EQ(sim::calls({"start"}).size(), 2u) << "the default login, then the account's";
    EXPECT_EQ(workingDirectory(), directory);

    sim::useFaults(std::nullopt);
    releaseVendorLoads();
    const std::vector<CodeResult> expected = exportedCloses();
    releaseVendorLoads();
    sim::state().calls.clear();
    open();
    std::vector<CodeResult> results;
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    expectSameResults(results, expected, kCodes);
    captureOutput([&] { EXPECT_EQ(session_->close(), TESSAL_OK); });
    EXPECT_EQ(sim::calls({"stop"}).size(), 1u);
    EXPECT_EQ(releaseVendorLoads(), 0) << "the closed session left the vendor library loaded";
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
}

// The closes of three codes in one chunk: one request, whose answer holds a close per
// code and date.
TEST_F(CSessionTest, TheCountsOfACallAreItsRequestsAndTheValuesTheyHeld) {
    const std::vector<CodeResult> expected = exportedCloses();
    open();
    std::vector<CodeResult> results;
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    uint64_t values = 0;
    for (const CodeResult& each : expected) values += each.outputs.numbers.size();
    ASSERT_GT(values, 0u);
    Counts counts;
    ASSERT_EQ(session_->counts(counts), TESSAL_OK);
    EXPECT_EQ(counts.logins, 1u);
    EXPECT_EQ(counts.requests, 1u);
    EXPECT_EQ(counts.values, values);
}

// Every session function with `handle`: each refused, calling nothing.
void expectEveryCallRefused(tessal_session* handle, int expected) {
    const size_t callsBefore = sim::state().calls.size();
    std::vector<int> got;
    size_t items = 0;
    captureOutput([&] {
        for (const HandleCall& each : everyHandleCall()) got.push_back(each.call(handle, items));
    });
    EXPECT_EQ(got, std::vector<int>(everyHandleCall().size(), expected));
    EXPECT_EQ(sim::state().calls.size(), callsBefore) << "a refused call called the vendor";
    EXPECT_EQ(items, 0u);
}

TEST_F(CSessionTest, NullClosedAndForgedHandlesAreRefusedWithoutACrash) {
    open();
    tessal_session* closed = session_->handle();
    captureOutput([&] { session_->close(); });
    session_.reset();

    // Addresses the library never gave out: on the stack, in the heap, and numbers.
    int onTheStack = 0;
    std::array<unsigned char, 256> inTheHeap;
    inTheHeap.fill(0xA5);
    const auto heapBlock = std::make_unique<std::array<unsigned char, 256>>(inTheHeap);
    const std::vector<tessal_session*> handles{
        nullptr,
        closed,
        reinterpret_cast<tessal_session*>(&onTheStack),
        reinterpret_cast<tessal_session*>(heapBlock.get()),
        reinterpret_cast<tessal_session*>(uintptr_t{1}),
        reinterpret_cast<tessal_session*>(~uintptr_t{0} - 7),
    };
    for (const bool anotherOpen : {false, true}) {
        SCOPED_TRACE(anotherOpen ? "while a session is open" : "no session open");
        if (anotherOpen) open();
        for (size_t i = 0; i < handles.size(); ++i) {
            if (anotherOpen && handles[i] == session_->handle()) continue;
            SCOPED_TRACE("handle " + std::to_string(i));
            expectEveryCallRefused(handles[i], TESSAL_SESSION_NOT_OPEN);
        }
    }
    // Handles are no count from 1: a stray small number is never the open session's.
    for (uintptr_t small = 1; small <= 4; ++small) {
        SCOPED_TRACE("handle " + std::to_string(small));
        expectEveryCallRefused(reinterpret_cast<tessal_session*>(small), TESSAL_SESSION_NOT_OPEN);
    }
    // The open session lived through it.
    std::vector<CodeResult> results;
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    expectSameResults(results, exportedCloses(), kCodes);
}

TEST_F(CSessionTest, NullOutputsAreRefusedCallingNothing) {
    // An open with nowhere to put the handle takes no session.
    const tessal_session_options options{};
    int status = 0;
    captureOutput(
        [&] { status = tessal_session_open("a", 1, "p", 1, nullptr, 0, &options, nullptr); });
    EXPECT_EQ(status, TESSAL_INTERFACE_REFUSED);
    EXPECT_TRUE(sim::calls().empty());
    open();
    tessal_session* const s = session_->handle();
    sim::state().calls.clear();

    int universeStatus = 0;
    double preset = 0.0;
    tessal_number_rows terms{};
    tessal_text_rows info{};
    struct Refusal {
        std::string call;
        std::function<int()> run;
    };
    std::vector<Refusal> refusals{
        {"universe: status",
         [&] {
             return tessal_session_bond_universe(s, kDay, 10, nullptr, &preset, &terms, &info);
         }},
        {"universe: presetValue",
         [&] {
             return tessal_session_bond_universe(s, kDay, 10, &universeStatus, nullptr, &terms,
                                                 &info);
         }},
        {"universe: bondTerms",
         [&] {
             return tessal_session_bond_universe(s, kDay, 10, &universeStatus, &preset, nullptr,
                                                 &info);
         }},
        {"universe: bondInfo",
         [&] {
             return tessal_session_bond_universe(s, kDay, 10, &universeStatus, &preset, &terms,
                                                 nullptr);
         }},
        {"counts", [&] { return tessal_session_get_counts(s, nullptr); }},
    };
    for (const NullOutputCall& each : everyManyCodeCallIntoNull())
        refusals.push_back(
            {std::string(each.name) + ": " + each.output, [&] { return each.call(s); }});
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.call);
        captureOutput([&] { status = refusal.run(); });
        EXPECT_EQ(status, TESSAL_INTERFACE_REFUSED);
    }
    EXPECT_TRUE(sim::calls().empty()) << "a refused call called the vendor";
    EXPECT_EQ(terms.storage, nullptr);
    EXPECT_EQ(info.storage, nullptr);

    std::vector<CodeResult> results;
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
}

// Code and date lists that are NULL with a count: no input the interface allows, refused
// without reading them; an empty list asks nothing and answers no codes.
TEST_F(CSessionTest, NullListsWithCountsAreRefusedAndEmptyListsAnswerNothing) {
    open();
    tessal_session* const s = session_->handle();
    sim::state().calls.clear();
    const tessal_text nullText{nullptr, ~size_t{0} / 2};
    const tessal_text codes[] = {{const_cast<char*>("600000.SH"), 9}, nullText};
    tessal_option_chains chains{};
    tessal_bond_updates updates{};
    tessal_close_histories histories{};
    tessal_closes_on_dates_list list{};

    for (const size_t count :
         {size_t{1}, size_t{5}, ~size_t{0}, ~size_t{0} / sizeof(tessal_text)}) {
        SCOPED_TRACE("count " + std::to_string(count));
        std::vector<int> got;
        captureOutput([&] {
            got.push_back(
                tessal_session_option_chains(s, kStart, 10, kDay, 10, nullptr, count, &chains));
            got.push_back(tessal_session_bond_updates(s, kDay, 10, nullptr, count, &updates));
            got.push_back(
                tessal_session_closes(s, kStart, 10, kDay, 10, nullptr, count, &histories));
            got.push_back(
                tessal_session_closes_on(s, kStart, 10, kDay, 10, codes, 1, nullptr, count, &list));
        });
        for (const int status : got) EXPECT_NE(status, TESSAL_OK);
    }
    // A NULL text with a size, among good codes.
    {
        std::vector<int> got;
        captureOutput([&] {
            got.push_back(tessal_session_option_chains(s, kStart, 10, kDay, 10, codes, 2, &chains));
            got.push_back(tessal_session_bond_updates(s, kDay, 10, codes, 2, &updates));
            got.push_back(tessal_session_closes(s, kStart, 10, kDay, 10, codes, 2, &histories));
        });
        for (const int status : got) EXPECT_NE(status, TESSAL_OK);
    }
    EXPECT_TRUE(loginsAndQueries().empty()) << "a refused list was asked for";

    // Empty lists, NULL or not.
    for (const tessal_text* empty : {static_cast<const tessal_text*>(nullptr), codes}) {
        std::vector<int> got;
        captureOutput([&] {
            got.push_back(tessal_session_option_chains(s, kStart, 10, kDay, 10, empty, 0, &chains));
            got.push_back(tessal_session_bond_updates(s, kDay, 10, empty, 0, &updates));
            got.push_back(tessal_session_closes(s, kStart, 10, kDay, 10, empty, 0, &histories));
            got.push_back(
                tessal_session_closes_on(s, kStart, 10, kDay, 10, empty, 0, nullptr, 0, &list));
        });
        EXPECT_EQ(got, std::vector<int>(4, TESSAL_OK));
        EXPECT_EQ(chains.count + updates.count + histories.count + list.count, 0u);
    }
    EXPECT_TRUE(loginsAndQueries().empty());
    tessal_free_option_chains(&chains);
    tessal_free_bond_updates(&updates);
    tessal_free_close_histories(&histories);
    tessal_free_closes_on_dates_list(&list);

    std::vector<CodeResult> results;
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    expectSameResults(results, exportedCloses(), kCodes);
}

// ---- A lost login -----------------------------------------------------------------------

struct EventCase {
    int32_t code;
    size_t newLogins;  // at the next session call
    bool fromFaultsFile;
};

void PrintTo(const EventCase& event, std::ostream* os) {
    *os << "event " << event.code << (event.fromFaultsFile ? " during a query" : " between calls");
}

class ConnectionEventTest : public CSessionTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(ConnectionEventTest, TheNextSessionCallLogsInAgainOnceBeforeItAsks) {
    const EventCase& event = GetParam();
    const std::vector<CodeResult> expected = exportedCloses();
    open();
    std::vector<CodeResult> results;
    if (event.fromFaultsFile) {
        // Reported during the first call's query, before it answers.
        useFaults(R"({"call": "csd", "nth": 1, "event": )" + std::to_string(event.code) + "}");
    }
    sim::state().calls.clear();
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    expectSameResults(results, expected, kCodes);
    EXPECT_EQ(countOf(loginsAndQueries(), "start"), 0u);
    if (!event.fromFaultsFile) {
        // Reported between two calls, on the vendor's thread.
        std::thread vendor([&] {
            captureOutput([&] { sim::fireEvent(EQMSG{0, 0, event.code, 0, 0}); });
        });
        vendor.join();
    }

    for (const size_t logins : {event.newLogins, size_t{0}}) {
        sim::state().calls.clear();
        EXPECT_EQ(sessionCloses(results), TESSAL_OK);
        expectSameResults(results, expected, kCodes);
        std::vector<std::string> sequence = loginsAndQueries();
        ASSERT_FALSE(sequence.empty());
        EXPECT_EQ(countOf(sequence, "start"), logins);
        // The logins come before the first query.
        sequence.erase(sequence.begin(), sequence.begin() + static_cast<std::ptrdiff_t>(
                                                                std::min(logins, sequence.size())));
        EXPECT_EQ(countOf(sequence, "start"), 0u) << "a login after a query";
    }
    Counts counts;
    ASSERT_EQ(session_->counts(counts), TESSAL_OK);
    EXPECT_EQ(counts.logins, 1 + event.newLogins);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ConnectionEventTest,
    ::testing::Values(EventCase{10001009, 1, true}, EventCase{10001011, 1, true},
                      EventCase{10001009, 1, false}, EventCase{10001011, 1, false},
                      EventCase{10001021, 0, false}),
    [](const ::testing::TestParamInfo<EventCase>& event) {
        return std::to_string(event.param.code) +
               (event.param.fromFaultsFile ? "_DuringAQuery" : "_BetweenCalls");
    });

class LostConnectionStatusTest : public CSessionTest,
                                 public ::testing::WithParamInterface<int32_t> {};

TEST_P(LostConnectionStatusTest, AQueryIsAskedAgainOnceAfterANewLogin) {
    const std::vector<CodeResult> expected = exportedCloses();
    open();
    useFaults(R"({"call": "csd", "nth": 1, "status": )" + std::to_string(GetParam()) + "}");
    sim::state().calls.clear();
    std::vector<CodeResult> results;
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    expectSameResults(results, expected, kCodes);
    // The codes go in one request: it fails, a login, the same request again.
    const std::vector<sim::Call> calls = sim::calls({"start", "csd"});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "csd");
    EXPECT_EQ(calls[1].name, "start");
    EXPECT_EQ(calls[2], calls[0]);
    Counts counts;
    ASSERT_EQ(session_->counts(counts), TESSAL_OK);
    EXPECT_EQ(counts.logins, 2u);
}

TEST_P(LostConnectionStatusTest, ASecondFailureGivesEachCodeTheExportsStatus) {
    // Every query fails so: the exports alone, and the session.
    useFaults(R"({"call": "csd", "status": )" + std::to_string(GetParam()) + "}\n" +
              R"({"call": "css", "status": )" + std::to_string(GetParam()) + "}");
    const std::vector<CodeResult> expectedCloses = exportedCloses();
    std::vector<CodeResult> expectedUpdates;
    for (const std::string& code : kCodes)
        expectedUpdates.push_back(exportUpdate(Login::kPlain, kDay, code));
    for (const CodeResult& each : expectedCloses) ASSERT_NE(each.status, TESSAL_OK);
    open();
    sim::state().calls.clear();
    std::vector<CodeResult> results;
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    expectSameResults(results, expectedCloses, kCodes);
    int status = -1;
    captureOutput([&] { status = session_->updates(kDay, kCodes, results); });
    EXPECT_EQ(status, TESSAL_OK);
    expectSameResults(results, expectedUpdates, kCodes);
    EXPECT_GE(countOf(loginsAndQueries(), "start"), 1u);

    // The connection back, the session is served again.
    sim::useFaults(std::nullopt);
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    expectSameResults(results, exportedCloses(), kCodes);
}

INSTANTIATE_TEST_SUITE_P(Sessions, LostConnectionStatusTest, ::testing::Values(10001009, 10001011),
                         [](const ::testing::TestParamInfo<int32_t>& status) {
                             return "Status" + std::to_string(status.param);
                         });

// The new login a lost connection calls for fails: the call returns the login's status
// with empty outputs and asks nothing; once the vendor takes logins again, the next call
// logs in and is served.
TEST_F(CSessionTest, ANewLoginThatFailsFailsTheCallAndTheNextCallLogsInAgain) {
    const std::vector<CodeResult> expected = exportedCloses();
    open();
    std::vector<CodeResult> results;
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    ASSERT_EQ(results.size(), kCodes.size());
    useFaults(R"({"call": "start", "status": 10000101})");
    std::thread vendor([] {
        captureOutput([] { sim::fireEvent(EQMSG{0, 0, kDisconnected, 0, 0}); });
    });
    vendor.join();

    sim::state().calls.clear();
    const std::string directory = workingDirectory();
    const int status = sessionCloses(results);
    EXPECT_EQ(status, TESSAL_LOGIN_FAILED);
    EXPECT_EQ(workingDirectory(), directory);
    EXPECT_TRUE(results.empty()) << "outputs after a failed login";
    EXPECT_EQ(sim::calls({"csd", "css", "sector"}).size(), 0u);
    EXPECT_GE(sim::calls({"start"}).size(), 1u);

    sim::useFaults(std::nullopt);
    sim::state().calls.clear();
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    expectSameResults(results, expected, kCodes);
    const std::vector<std::string> sequence = loginsAndQueries();
    ASSERT_FALSE(sequence.empty());
    EXPECT_EQ(sequence.front(), "start");
    EXPECT_EQ(countOf(sequence, "start"), 1u);
}

// An export called between two session calls logs in (and the universe's logs out too):
// the next session call logs in again first.
class ExportBetweenTest : public CSessionTest, public ::testing::WithParamInterface<DataExport> {};

TEST_P(ExportBetweenTest, TheNextSessionCallLogsInAgainFirst) {
    const std::vector<CodeResult> expected = exportedCloses();
    releaseVendorLoads();  // those the exports above left
    open();
    std::vector<CodeResult> results;
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);

    const CodeResult between = GetParam() == DataExport::kConvertibleBondData
                                   ? exportUniverse(Login::kPlain, kDay)
                                   : exportCloses(kStart, kDay, "601318.SH");
    EXPECT_EQ(between.status, TESSAL_OK);

    sim::state().calls.clear();
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    expectSameResults(results, expected, kCodes);
    const std::vector<std::string> sequence = loginsAndQueries();
    ASSERT_FALSE(sequence.empty());
    EXPECT_EQ(sequence.front(), "start");
    EXPECT_EQ(countOf(sequence, "start"), 1u);

    sim::state().calls.clear();
    EXPECT_EQ(sessionCloses(results), TESSAL_OK);
    EXPECT_EQ(countOf(loginsAndQueries(), "start"), 0u) << "logged in again with no cause";

    // The session's new login leaves no load of the vendor library behind its close (the
    // close export leaves its own session open, as ever).
    captureOutput([&] { EXPECT_EQ(session_->close(), TESSAL_OK); });
    EXPECT_LE(releaseVendorLoads(), GetParam() == DataExport::kConvertibleBondData ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ExportBetweenTest,
                         ::testing::Values(DataExport::kConvertibleBondData,
                                           DataExport::kEquityCloseData),
                         exportTestName);

// ---- Threads ----------------------------------------------------------------------------

// Session calls from two threads while a third calls an export (whose login makes the
// session log in again): each is served, with its results. `./dev test` runs this suite
// under ThreadSanitizer too.
using CSessionThreadsTest = CSessionTest;

TEST_F(CSessionThreadsTest, CallsFromSeveralThreadsWithExportsBetweenAreServed) {
    constexpr int kRounds = 6;
    std::vector<CodeResult> expectedChains, expectedUpdates;
    for (const std::string& underlying : kUnderlyings)
        expectedChains.push_back(exportChain(Login::kPlain, kStart, kDay, underlying));
    for (const std::string& code : kCodes)
        expectedUpdates.push_back(exportUpdate(Login::kPlain, kDay, code));
    const std::vector<CodeResult> expectedCloses = exportedCloses();
    LineCollector lines;  // no thread's lines on standard output, cut by another's
    open({Login::kPlain, 2, &lines});

    // The vendor reports events meanwhile, on a thread of its own: lines for the callback
    // (no disconnection, so no new login either).
    std::atomic<int> ready{0}, done{0};
    const auto together = [&] {
        ++ready;
        while (ready.load() < 4) std::this_thread::yield();
    };
    std::vector<std::vector<CodeResult>> chains(kRounds), updates(kRounds), closes(kRounds);
    std::vector<int> statuses(3 * kRounds, -1);
    size_t eventsReported = 0;
    captureOutput([&] {
        std::thread a([&] {
            together();
            for (int i = 0; i < kRounds; ++i)
                statuses[i] = session_->chains(kStart, kDay, kUnderlyings, chains[i]);
            ++done;
        });
        std::thread b([&] {
            together();
            for (int i = 0; i < kRounds; ++i)
                statuses[kRounds + i] = session_->updates(kDay, kCodes, updates[i]);
            ++done;
        });
        std::thread c([&] {
            together();
            for (int i = 0; i < kRounds; ++i) {
                statuses[2 * kRounds + i] = TESSAL_OK;
                for (const std::string& code : kCodes) {
                    // The export's own lines go to the capture around the threads.
                    CodeResult each;
                    std::vector<std::string> texts{kAccount, kSecretPassword, kStart, kDay, code};
                    each.status = callDataExport(DataExport::kEquityCloseData, std::move(texts),
                                                 each.outputs, Route::kCInterface);
                    if (each.status != TESSAL_OK) statuses[2 * kRounds + i] = each.status;
                    closes[i].push_back(std::move(each));
                }
            }
            ++done;
        });
        std::thread vendor([&] {
            together();
            do {
                if (sim::fireEvent(EQMSG{0, 0, 10001021, 0, 0}) == 0) ++eventsReported;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } while (done.load() < 3);
        });
        a.join();
        b.join();
        c.join();
        vendor.join();
    });
    EXPECT_EQ(lines.overlaps(), 0) << "the callback was entered while it ran on another thread";
    const std::vector<std::string> got = lines.take();
    EXPECT_GT(eventsReported, 0u);
    EXPECT_LE(
        static_cast<size_t>(std::count(got.begin(), got.end(), "********obtainCallback*******")),
        eventsReported);
    EXPECT_EQ(statuses, std::vector<int>(3 * kRounds, TESSAL_OK));
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        expectSameResults(chains[i], expectedChains, kUnderlyings);
        expectSameResults(updates[i], expectedUpdates, kCodes);
        expectSameResults(closes[i], expectedCloses, kCodes);
    }
    captureOutput([&] { EXPECT_EQ(session_->close(), TESSAL_OK); });
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
}

// A close from another thread while a call is under way waits for the call, which ends
// with its results; the handle is refused afterwards.
TEST_F(CSessionThreadsTest, ACloseWaitsForACallUnderWay) {
    const std::vector<CodeResult> expected = exportedCloses();
    LineCollector lines;
    open({Login::kPlain, 0, &lines});
    tessal_session* const handle = session_->handle();
    sim::holdNextQuery();
    std::vector<CodeResult> results;
    int callStatus = -1, closeStatus = -1;
    std::atomic<bool> closed{false};
    std::thread call([&] { callStatus = session_->closes(kStart, kDay, kCodes, results); });
    ASSERT_TRUE(sim::waitForHeldQuery(20)) << "the call never reached its query";
    std::thread closer([&] {
        closeStatus = tessal_session_close(handle);
        closed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(closed.load()) << "the close did not wait for the call under way";
    sim::releaseHeldQuery();
    call.join();
    closer.join();
    EXPECT_EQ(callStatus, TESSAL_OK);
    expectSameResults(results, expected, kCodes);
    EXPECT_EQ(closeStatus, TESSAL_OK);
    EXPECT_EQ(session_->closes(kStart, kDay, kCodes, results), TESSAL_SESSION_NOT_OPEN);
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
}

#if !defined(_WIN32)
// Not ThreadSanitizer tests (see thread_tests.cpp): a thread held inside a session call's
// query, then cancelled or forked beside.
constexpr double kPatienceSeconds = 20;

// A thread whose session call waits inside its first query.
pthread_t startHeldSessionCall(Session& session) {
    static Session* held;
    held = &session;
    sim::holdNextQuery();
    pthread_t thread{};
    const auto call = [](void*) -> void* {
        std::vector<CodeResult> results;
        held->closes(kStart, kDay, kCodes, results);
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&thread, nullptr, call, nullptr), 0);
    EXPECT_TRUE(sim::waitForHeldQuery(kPatienceSeconds)) << "the call never reached its query";
    return thread;
}

TEST_F(CSessionTest, AThreadCancelledInsideASessionCallLeavesTheSessionUsable) {
    const std::vector<CodeResult> expected = exportedCloses();
    LineCollector lines;
    open({Login::kPlain, 0, &lines});
    const pthread_t held = startHeldSessionCall(*session_);
    ASSERT_EQ(pthread_cancel(held), 0);
    void* ended = nullptr;
    ASSERT_EQ(pthread_join(held, &ended), 0);
    EXPECT_EQ(ended, PTHREAD_CANCELED);

    // From another thread, and from this one.
    std::vector<CodeResult> results;
    int status = -1;
    std::thread next([&] { status = session_->closes(kStart, kDay, kCodes, results); });
    next.join();
    EXPECT_EQ(status, TESSAL_OK);
    expectSameResults(results, expected, kCodes);
    EXPECT_EQ(session_->updates(kDay, kCodes, results), TESSAL_OK);
    Counts counts;
    EXPECT_EQ(session_->counts(counts), TESSAL_OK);
    EXPECT_EQ(session_->close(), TESSAL_OK);
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
}

// A host's callback where its thread is cancelled: the cancellation unwinds through the
// session call, which leaves the session usable.
struct CancelledInCallback {
    std::atomic<bool> armed{true};
    std::atomic<bool> entered{false};

    static void TESSAL_C_CALL onLine(void* user, const char*, size_t) {
        auto* self = static_cast<CancelledInCallback*>(user);
        if (!self->armed.load()) return;
        self->entered = true;
        for (;;) usleep(1000);  // a cancellation point
    }
};

TEST_F(CSessionTest, AThreadCancelledInsideTheLineCallbackLeavesTheSessionUsable) {
    const std::vector<CodeResult> expected = exportedCloses();
    CancelledInCallback callback;
    tessal_session_options options{};
    options.on_line = &CancelledInCallback::onLine;
    options.user = &callback;
    callback.armed = false;  // the open's login lines
    tessal_session* handle = nullptr;
    ASSERT_EQ(tessal_session_open(kAccount, 4, "pw", 2, nullptr, 0, &options, &handle), TESSAL_OK);
    callback.armed = true;

    static tessal_session* session;
    session = handle;
    pthread_t thread{};
    const auto call = [](void*) -> void* {
        // A code of no form: a failure line for the callback.
        const tessal_text code{const_cast<char*>("600000"), 6};
        tessal_close_histories histories{};
        tessal_session_closes(session, kStart, 10, kDay, 10, &code, 1, &histories);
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
    tessal_close_histories histories{};
    const std::vector<tessal_text> codes = textViews(kCodes);
    int status = -1;
    std::thread next([&] {
        status = tessal_session_closes(handle, kStart, 10, kDay, 10, codes.data(), codes.size(),
                                       &histories);
    });
    next.join();
    EXPECT_EQ(status, TESSAL_OK);
    ASSERT_EQ(histories.count, kCodes.size());
    for (size_t i = 0; i < kCodes.size(); ++i) {
        EXPECT_EQ(histories.items[i].status, expected[i].status);
        EXPECT_EQ(histories.items[i].closes.count, expected[i].outputs.numbers.size());
    }
    tessal_free_close_histories(&histories);
    EXPECT_EQ(tessal_session_close(handle), TESSAL_OK);
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
}

// Ends a forked child through a new program (see thread_tests.cpp: valgrind would count
// what the parent's threads had allocated as the child's leaks).
[[noreturn]] void endChild(int code) {
    const std::string exitWithCode = "exit " + std::to_string(code);
    execl("/bin/sh", "sh", "-c", exitWithCode.c_str(), static_cast<char*>(nullptr));
    _exit(100);
}

// The first of the session functions that does not refuse the parent's handle as the
// parent's (their count: one called the vendor), or -1.
int firstNotRefusedAsParents(tessal_session* parents) {
    const size_t callsBefore = sim::state().calls.size();
    size_t items = 0;
    const std::vector<HandleCall>& calls = everyHandleCall();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].call(parents, items) != TESSAL_SESSION_OF_PARENT) return static_cast<int>(i);
    if (sim::state().calls.size() != callsBefore) return static_cast<int>(calls.size());
    return -1;
}

// What a forked child finds: the parent's session refused as the parent's by every
// function, touching nothing, before, while and after the child has a session of its own;
// its own session served, and its exports, beside it and after it, with the exports'
// results. Its exit status names the first step that failed.
[[noreturn]] void childUsesSessions(tessal_session* parents,
                                    const std::vector<CodeResult>& expected) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) endChild(1);
    if (const int step = firstNotRefusedAsParents(parents); step >= 0) endChild(10 + step);

    Session own;
    if (own.openStatus() != TESSAL_OK) endChild(30);
    std::vector<CodeResult> results;
    if (own.closes(kStart, kDay, kCodes, results) != TESSAL_OK) endChild(31);
    if (results.size() != expected.size()) endChild(32);
    for (size_t i = 0; i < results.size(); ++i)
        if (exactText(results[i]) != exactText(expected[i])) endChild(33);
    if (const int step = firstNotRefusedAsParents(parents); step >= 0) endChild(40 + step);
    const auto exportsAsExpected = [&] {
        for (size_t i = 0; i < kCodes.size(); ++i) {
            CodeResult exported;
            std::vector<std::string> texts{kAccount, kSecretPassword, kStart, kDay, kCodes[i]};
            exported.status = callDataExport(DataExport::kEquityCloseData, std::move(texts),
                                             exported.outputs, Route::kCInterface);
            if (exactText(exported) != exactText(expected[i])) return false;
        }
        return true;
    };
    if (!exportsAsExpected()) endChild(50);
    if (own.close() != TESSAL_OK) endChild(34);
    if (!exportsAsExpected()) endChild(51);
    if (const int step = firstNotRefusedAsParents(parents); step >= 0) endChild(60 + step);
    endChild(0);
}

class ForkTest : public CSessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ForkTest, AChildCannotUseTheParentsSessionAndOpensItsOwn) {
    const bool besideAHeldCall = GetParam();
    const std::vector<CodeResult> expected = exportedCloses();
    LineCollector lines;
    open({Login::kPlain, 0, &lines});
    pthread_t held{};
    if (besideAHeldCall) held = startHeldSessionCall(*session_);

    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = fork();
    if (child == 0) childUsesSessions(session_->handle(), expected);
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
    if (besideAHeldCall) {
        sim::releaseHeldQuery();
        pthread_join(held, nullptr);
    }
    EXPECT_TRUE(childEnded) << "the child did not end within " << kPatienceSeconds << " s";
    EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0)
        << "the child's exit status " << (WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : -1)
        << " (10-17: a call with the parent's handle was not refused as the parent's, 17: it "
           "called the vendor; 40-47, 60-67: so while the child's own session was open, after "
           "its close; 30-34: the child's own session failed; 50, 51: the child's exports "
           "failed beside it, after it)";

    // The parent's session goes on.
    std::vector<CodeResult> results;
    EXPECT_EQ(session_->closes(kStart, kDay, kCodes, results), TESSAL_OK);
    expectSameResults(results, expected, kCodes);
    EXPECT_EQ(session_->close(), TESSAL_OK);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ForkTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& held) {
                             return held.param ? "BesideAHeldCall" : "Idle";
                         });
#endif

// ---- Console lines ----------------------------------------------------------------------

// What an export wrote after its login.
std::string afterLogin(const CodeResult& result) { return afterLogins({result}); }

struct ExpectedConsole {
    std::string chains, updates, closes;
};

// Bad codes among good ones: each export's failure text, and the updates' progress text.
const std::vector<std::string> kUnderlyingsAndBad{"510050.SH", "600000.SH", "", "159915.SZ",
                                                  "510050"};
const std::vector<std::string> kStocksAndBad{"600000.SH", "", "000001.SZ", "600000", "\xFF.SH"};

ExpectedConsole exportsConsole() {
    ExpectedConsole console;
    for (const std::string& underlying : kUnderlyingsAndBad)
        console.chains += afterLogin(exportChain(Login::kPlain, kStart, kDay, underlying));
    for (const std::string& code : kStocksAndBad)
        console.updates += afterLogin(exportUpdate(Login::kPlain, kDay, code));
    for (const std::string& code : kStocksAndBad)
        console.closes += afterLogin(exportCloses(kStart, kDay, code));
    return console;
}

// The lines of each code's text, one after the other.
std::vector<std::string> linesPerCode(const std::vector<std::string>& texts) {
    std::vector<std::string> lines;
    for (const std::string& text : texts) {
        const std::vector<std::string> each = linesOf(text);
        lines.insert(lines.end(), each.begin(), each.end());
    }
    return lines;
}

TEST_F(CSessionTest, LinesGoToTheCallbackAndNoneToStandardOutput) {
    // Each code's text apart, as the callback gets a code's last text without a line feed as
    // a line of its own.
    std::vector<std::string> chainTexts, updateTexts, closeTexts, closesOnTexts;
    const std::vector<Date> requested{makeDate(2024, 3, 1), makeDate(2024, 3, 16)};
    for (const std::string& underlying : kUnderlyingsAndBad)
        chainTexts.push_back(afterLogin(exportChain(Login::kPlain, kStart, kDay, underlying)));
    for (const std::string& code : kStocksAndBad) {
        updateTexts.push_back(afterLogin(exportUpdate(Login::kPlain, kDay, code)));
        closeTexts.push_back(afterLogin(exportCloses(kStart, kDay, code)));
        closesOnTexts.push_back(afterLogin(exportClosesOn(kStart, kDay, code, requested)));
    }
    // A universe that fails on a day of no form.
    const std::string universeText = afterLogin(exportUniverse(Login::kPlain, "someday"));
    ASSERT_NE(updateTexts.front(), "") << "the update export wrote no progress";
    ASSERT_NE(universeText, "");

    LineCollector lines;
    std::vector<std::vector<std::string>> got;
    std::vector<CodeResult> results;
    const Output console = captureOutput([&] {
        session_ = std::make_unique<Session>(Session::Options{Login::kPlain, 2, &lines});
        got.push_back(lines.take());
        session_->chains(kStart, kDay, kUnderlyingsAndBad, results);
        got.push_back(lines.take());
        session_->updates(kDay, kStocksAndBad, results);
        got.push_back(lines.take());
        session_->closes(kStart, kDay, kStocksAndBad, results);
        got.push_back(lines.take());
        session_->closesOn(kStart, kDay, kStocksAndBad, requested, results);
        got.push_back(lines.take());
        CodeResult universe;
        session_->universe("someday", universe);
        got.push_back(lines.take());
        std::thread vendor([] { sim::fireEvent(EQMSG{0, 0, 10001021, 0, 0}); });
        vendor.join();
        got.push_back(lines.take());
        session_->close();
        got.push_back(lines.take());
    });
    ASSERT_EQ(session_->openStatus(), TESSAL_OK);
    EXPECT_EQ(console.out, "") << "with a callback, lines on standard output";
    EXPECT_EQ(console.err, "");
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], linesOf(kMarketLogin)) << "the open's login lines";
    EXPECT_EQ(got[1], linesPerCode(chainTexts)) << "the chains' failure lines";
    EXPECT_EQ(got[2], linesPerCode(updateTexts)) << "the updates' progress and failure lines";
    EXPECT_EQ(got[3], linesPerCode(closeTexts)) << "the closes' failure lines";
    EXPECT_EQ(got[4], linesPerCode(closesOnTexts)) << "the closes on dates' failure lines";
    EXPECT_EQ(got[5], linesOf(universeText)) << "the universe's failure line";
    EXPECT_EQ(got[6], linesOf(eventOutput(10001021, kUnknownErrorText)))
        << "a connection event's lines";
    EXPECT_EQ(got[7], std::vector<std::string>{}) << "the close's lines";
    for (const auto& each : got)
        for (const std::string& line : each) {
            EXPECT_EQ(line.find('\n'), std::string::npos);
            EXPECT_EQ(line.find(kSecretPassword), std::string::npos);
        }
}

// The session's callback gets the login's GBK line in UTF-8, under any locale; without a
// callback standard output keeps its GBK bytes.
TEST_F(CSessionTest, TheCallbackGetsTheLoginLinesInUtf8) {
    for (const char* locale : {"C", kCommaDecimalLocale}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << "the locale " << locale << " is missing (./dev installs what the tests need)";
        LineCollector lines;
        const Output withCallback = captureOutput([&] {
            session_ = std::make_unique<Session>(Session::Options{Login::kPlain, 0, &lines});
        });
        EXPECT_EQ(withCallback.out, "");
        EXPECT_EQ(lines.take(),
                  (std::vector<std::string>{"try not login with default userinfo file...",
                                            "\xE7\x99\xBB\xE5\xBD\x95\xE6\x88\x90\xE5\x8A\x9F"}));
        captureOutput([&] { session_->close(); });
        session_.reset();

        const Output alone = captureOutput([&] {
            session_ = std::make_unique<Session>(Session::Options{Login::kPlain, 0, nullptr});
        });
        EXPECT_EQ(
            alone.out,
            "try not login with default userinfo file...\n\xB5\xC7\xC2\xBC\xB3\xC9\xB9\xA6\n");
        captureOutput([&] { session_->close(); });
        session_.reset();
    }
    std::setlocale(LC_ALL, "C");
}

// An export called while a session with a callback is open writes to standard output
// as ever; the session's callback gets none of it.
TEST_F(CSessionTest, AnExportBesideASessionWritesToStandardOutput) {
    const std::string alone = exportCloses(kStart, kDay, "600000").console;
    ASSERT_NE(alone, kMarketLogin) << "the export wrote no failure line";
    LineCollector lines;
    open({Login::kPlain, 0, &lines});
    lines.take();
    EXPECT_EQ(exportCloses(kStart, kDay, "600000").console, alone);
    EXPECT_EQ(lines.take(), std::vector<std::string>{});
    std::vector<CodeResult> results;
    const Output console =
        captureOutput([&] { session_->closes(kStart, kDay, {"600000"}, results); });
    EXPECT_EQ(console.out, "");
    // The export's login replaced the session's: the session logs in again, its lines
    // included.
    EXPECT_EQ(lines.take(), linesOf(alone));
}

// Once the session is closed its callback is never called again: an export's lines and a
// connection event during the export's open vendor session go to standard output.
TEST_F(CSessionTest, AfterTheCloseTheCallbackIsNeverCalled) {
    auto lines = std::make_unique<LineCollector>();
    open({Login::kPlain, 0, lines.get()});
    captureOutput([&] { EXPECT_EQ(session_->close(), TESSAL_OK); });
    lines->take();
    const LineCollector* const closedWith = lines.get();

    // The close export leaves its vendor session open, with the library's event handler.
    const CodeResult exported = exportCloses(kStart, kDay, "600000.SH");
    EXPECT_EQ(exported.status, TESSAL_OK);
    EXPECT_EQ(exported.console, kMarketLogin);
    int reported = -1;
    const Output console = captureOutput([&] {
        std::thread vendor([&] { reported = sim::fireEvent(EQMSG{0, 0, 10001021, 0, 0}); });
        vendor.join();
    });
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(console.out, eventOutput(10001021, kUnknownErrorText));
    EXPECT_EQ(lines->take(), std::vector<std::string>{});
    EXPECT_EQ(lines.get(), closedWith);
}

TEST_F(CSessionTest, WithoutACallbackTheLinesGoToStandardOutputAsTheExportsWriteThem) {
    const ExpectedConsole expected = exportsConsole();
    std::vector<CodeResult> results;
    Output open, chains, updates, closes, closed;
    open = captureOutput([&] {
        session_ = std::make_unique<Session>(Session::Options{Login::kPlain, 2, nullptr});
    });
    ASSERT_EQ(session_->openStatus(), TESSAL_OK);
    chains = captureOutput([&] { session_->chains(kStart, kDay, kUnderlyingsAndBad, results); });
    updates = captureOutput([&] { session_->updates(kDay, kStocksAndBad, results); });
    closes = captureOutput([&] { session_->closes(kStart, kDay, kStocksAndBad, results); });
    closed = captureOutput([&] { session_->close(); });
    EXPECT_EQ(open.out, kMarketLogin);
    EXPECT_EQ(chains.out, expected.chains);
    EXPECT_EQ(updates.out, expected.updates);
    EXPECT_EQ(closes.out, expected.closes);
    EXPECT_EQ(closed.out, "");
    for (const Output* each : {&open, &chains, &updates, &closes, &closed})
        EXPECT_EQ(each->err, "");
}

}  // namespace
}  // namespace tessal::testing
