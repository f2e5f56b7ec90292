// The vendor session and the call frame, driven through the equity close export (whose
// login cascade retries in two working directories) and the exports that open no session;
// and each data export against its row of the adapter's frame table.

#include <cstdio>
#include <filesystem>
#include <ostream>

#include "support/connection_events.h"
#include "support/data_exports.h"
#include "support/frame_rows.h"
#include "support/vendor_test.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::testing {
namespace {

using sim::Call;

constexpr char kLoginOptions[] = "TestLatency=0,ForceLogin=1";

const Call kDefaultAttempt{"start", {std::nullopt, std::nullopt, kLoginOptions}};
Call accountAttempt(const std::string& account, const std::string& password) {
    return Call{"start", {account, password, kLoginOptions}};
}

class SessionTest : public VendorTest {
protected:
    // Calls the equity export with a query that answers one close.
    int callExport(const std::string& account = "acct", const std::string& password = "pw") {
        sim::state().replies.push_back(
            sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-15"}, {sim::float64(9.5)})));
        return get_EquityCloseData_FromChoice(account, password, "2024-03-01", "2024-03-15",
                                              "600000.SH", dates, closes);
    }

    std::vector<Call> logins() const { return sim::calls({"start"}); }

    std::vector<Date> dates;
    std::vector<double> closes;
};

TEST_F(SessionTest, DefaultUserInformationLogsInWithoutReadingTheAccount) {
    const std::string before = workingDirectory();
    int status = 0;
    const Output output = captureOutput([&] { status = callExport(); });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.out, kDefaultLoginOutput);
    EXPECT_EQ(logins(), std::vector<Call>{kDefaultAttempt});
    EXPECT_EQ(sim::calls({"setcallback", "setserverlistdir", "start"}).front().name, "setcallback");
    EXPECT_TRUE(sim::calls({"setserverlistdir"}).empty());
    EXPECT_EQ(workingDirectory(), before);
}

TEST_F(SessionTest, SecondAttemptSendsAccountAndPassword) {
    sim::state().startResults = {10001001, 0};
    int status = 0;
    const Output output = captureOutput([&] { status = callExport("trader01", "s3cret"); });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.out, std::string("try not login with default userinfo file...\n"
                                      "[sim] login refused\n"
                                      "login fail with default userinfo file.\n"
                                      "try not login with account&passward...\n"
                                      "[sim] login accepted\n") +
                              kLoginSucceededLine);
    EXPECT_EQ(logins(), (std::vector<Call>{kDefaultAttempt, accountAttempt("trader01", "s3cret")}));
}

TEST_F(SessionTest, EmptyAccountStillMakesTheSecondAttempt) {
    sim::state().startResults = {1, 0};
    captureOutput([&] { EXPECT_EQ(callExport("", ""), 0); });
    EXPECT_EQ(logins(), (std::vector<Call>{kDefaultAttempt, accountAttempt("", "")}));
}

// Runs the export in a fresh temporary directory where `existing` directories exist.
class DirectoryRetryTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        scratch =
            std::filesystem::temp_directory_path() /
            ("tessal-session-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        setWorkingDirectory(scratch.string());
    }
    void TearDown() override {
        SessionTest::TearDown();
        std::filesystem::remove_all(scratch);
    }
    std::filesystem::path scratch;
};

// Where the first retry directory is on this system: an absolute path on Windows, a
// directory of that odd name inside the working directory elsewhere.
std::filesystem::path firstRetryDirectory(const std::filesystem::path& scratch) {
#if defined(_WIN32)
    (void)scratch;
    return "D:\\Tessal";
#else
    return scratch / "D:\\Tessal";
#endif
}

TEST_F(DirectoryRetryTest, ThirdAttemptRunsInTheFirstWorkingDirectory) {
    const std::filesystem::path retryDirectory = firstRetryDirectory(scratch);
#if defined(_WIN32)
    if (!std::filesystem::exists("D:\\")) GTEST_SKIP() << "needs a D: drive";
    if (std::filesystem::exists(retryDirectory)) GTEST_SKIP() << "D:\\Tessal exists already";
#endif
    std::filesystem::create_directory(retryDirectory);
    sim::state().startResults = {1, 2, 0};
    int status = 0;
    const Output output = captureOutput([&] { status = callExport(); });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.out, std::string("try not login with default userinfo file...\n"
                                      "[sim] login refused\n"
                                      "login fail with default userinfo file.\n"
                                      "try not login with account&passward...\n"
                                      "[sim] login refused\n"
                                      "Directory changed successfully.\n"
                                      "[sim] login accepted\n") +
                              kLoginSucceededLine);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(logins().size(), 3u);
    EXPECT_EQ(logins()[2], accountAttempt("acct", "pw"));

    std::string directory = "previous text";
    EXPECT_EQ(&test_cwd(directory), &directory);
    EXPECT_EQ(std::filesystem::path(directory), retryDirectory);

    setWorkingDirectory(scratch.string());
    std::error_code ignored;
    std::filesystem::remove(retryDirectory, ignored);
}

TEST_F(DirectoryRetryTest, MissingDirectoriesAreReportedAndEveryAttemptIsMade) {
    sim::state().startResults = {1, 2, 3, 4};
    sim::state().errorTexts[4] = "account locked";
    int status = 0;
    dates = {makeDate(2020, 1, 2)};
    const Output output = captureOutput([&] { status = callExport(); });

    EXPECT_EQ(status, kLoginFailed);
    EXPECT_EQ(output.err, "Error changing directory.\nError changing directory.\n");
    EXPECT_EQ(output.out, "try not login with default userinfo file...\n"
                          "[sim] login refused\n"
                          "login fail with default userinfo file.\n"
                          "try not login with account&passward...\n"
                          "[sim] login refused\n"
                          "[sim] login refused\n"
                          "[sim] login refused\n"
                          "Login fail [4] account locked. Press enter to continue\n");
    EXPECT_EQ(logins().size(), 4u);
    EXPECT_EQ(workingDirectory(), scratch.string());
    // A failed login touches no output and leaves the library loaded, not stopped.
    EXPECT_EQ(dates.size(), 1u);
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(sim::calls({"stop", "csd"}).empty());
    EXPECT_EQ(releaseVendorLoads(), 1);
}

TEST_F(SessionTest, LoginFailureWithoutVendorTextPrintsAnEmptyText) {
    sim::state().startResults = {1, 1, 1, 7};
    sim::state().nullErrorText = true;
    const Output output = captureOutput([&] { EXPECT_EQ(callExport(), kLoginFailed); });
    EXPECT_NE(output.out.find("Login fail [7] . Press enter to continue\n"), std::string::npos);
}

TEST_F(SessionTest, CredentialsThatDoNotFitTheLoginRecordAreNeverSent) {
    const std::string fits(254, 'a');
    const std::string tooLong(255, 'p');
    struct Case {
        std::string account, password;
        bool sent;
    } cases[] = {{fits, fits, true}, {tooLong, "pw", false}, {"acct", tooLong, false}};
    for (const Case& c : cases) {
        sim::resetScript();
        sim::state().startResults = {1, 0};
        int status = 0;
        const Output output = captureOutput([&] { status = callExport(c.account, c.password); });
        releaseVendorLoads();

        if (c.sent) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(logins().back(), accountAttempt(c.account, c.password));
        } else {
            EXPECT_EQ(status, kLoginFailed);
            EXPECT_EQ(logins(), std::vector<Call>{kDefaultAttempt});
            EXPECT_NE(output.out.find("Login fail: account or password longer than 254 "
                                      "characters. Press enter to continue\n"),
                      std::string::npos);
            EXPECT_EQ(output.out.find(c.password), std::string::npos);
        }
    }
}

TEST_F(SessionTest, EveryCallLoadsBindsAndLogsInAgain) {
    captureOutput([&] {
        EXPECT_EQ(callExport(), 0);
        EXPECT_EQ(callExport(), 0);
    });
    EXPECT_EQ(logins(), (std::vector<Call>{kDefaultAttempt, kDefaultAttempt}));
    EXPECT_EQ(sim::calls({"setcallback"}).size(), 2u);
    // Both successful calls left their session open.
    EXPECT_EQ(releaseVendorLoads(), 2);
}

TEST_F(SessionTest, CatchAllWritesTheExportsLineAndLeavesTheSessionOpen) {
    sim::state().replies.push_back(
        sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-14", "2024.03.15"},
                            {sim::float64(9.4), sim::float64(9.5)})));
    int status = 0;
    const Output output = captureOutput([&] {
        status = get_EquityCloseData_FromChoice("a", "p", "s", "e", "600000.SH", dates, closes);
    });
    EXPECT_EQ(status, kUnexpectedError);
    EXPECT_EQ(output.out,
              kDefaultLoginOutput + "error in choiceApi_dll/get_EquityCloseData_FromChoice!");
    EXPECT_TRUE(sim::calls({"stop"}).empty());
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
    EXPECT_EQ(releaseVendorLoads(), 1);
}

struct EventCase {
    int32_t kind, code, channel;
};

// Printed by its fields: GoogleTest would otherwise dump its bytes, padding included, which
// valgrind rightly reports as uninitialised.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << "kind " << c.kind << ", code " << c.code << ", channel " << c.channel;
}

class ConnectionEventTest : public SessionTest, public ::testing::WithParamInterface<EventCase> {};

// A connection event (kind 0, channel 0) writes its code's line; any other message only the
// banner.
TEST_P(ConnectionEventTest, WritesTheBannerAndTheEventsLine) {
    captureOutput([&] { ASSERT_EQ(callExport(), 0); });  // leaves the session open
    const EventCase& c = GetParam();
    sim::state().errorTexts[c.code] = "network down";
    int result = -1;
    const Output output = captureOutput([&] {
        result = sim::fireEvent(EQMSG{1, c.kind, c.code, 0, c.channel});
    });
    EXPECT_EQ(result, 0);
    const bool connectionEvent = c.kind == 0 && c.channel == 0;
    EXPECT_EQ(output.out, connectionEvent ? eventOutput(c.code, "network down") : kEventBanner);
}

INSTANTIATE_TEST_SUITE_P(EventCodes, ConnectionEventTest,
                         ::testing::Values(EventCase{0, 10001009, 0}, EventCase{0, 10001011, 0},
                                           EventCase{0, 10001010, 0}, EventCase{0, 10001021, 0},
                                           EventCase{0, 10001022, 0}, EventCase{0, 10001027, 0},
                                           EventCase{0, 10001028, 0}, EventCase{0, 10001024, 0},
                                           EventCase{0, 10001025, 0}, EventCase{0, 10002009, 0},
                                           EventCase{0, 10002012, 0}, EventCase{0, 10002016, 0},
                                           EventCase{0, 10002010, 0}, EventCase{0, 0, 0},
                                           EventCase{1, 10001009, 0}, EventCase{0, 10001009, 3}));

TEST_F(SessionTest, NullEventMessageWritesOnlyTheBanner) {
    captureOutput([&] { ASSERT_EQ(callExport(), 0); });
    EQCallback callback = sim::state().callback;
    ASSERT_NE(callback, nullptr);
    const Output output = captureOutput([&] { EXPECT_EQ(callback(nullptr, nullptr), 0); });
    EXPECT_EQ(output.out, kEventBanner);
}

TEST_F(SessionTest, FxPlaceholdersAnswerNotProvidedWithoutLoadingAnything) {
    const Output output = captureOutput([&] {
        EXPECT_EQ(get_FXData_FromChoice("", "", "", "", ""), kNotProvided);
        EXPECT_EQ(get_FXData_FromChoice_Path("a", "p", "dir", "2024-01-01", "USDCNY", "x"),
                  kNotProvided);
    });
    EXPECT_EQ(output.out, "");
    EXPECT_TRUE(sim::state().calls.empty());
    EXPECT_EQ(releaseVendorLoads(), 0);
}

TEST_F(SessionTest, TestCwdReplacesTheTextWithTheWorkingDirectory) {
    std::string directory(5000, 'x');
    const Output output = captureOutput([&] { test_cwd(directory); });
    EXPECT_EQ(directory, workingDirectory());
    EXPECT_EQ(output.out, "");
}

// ---- Each export's session as its row of the frame table says -------------------------
// What is expected comes from the tests' own description of the exports; the rows are
// checked against it too, so that a wrong row and an export that strays from its row both
// fail.

// The exports whose login retries in two working directories.
bool retriesInDirectories(DataExport id) {
    return id == DataExport::kOptionData || id == DataExport::kEquityCloseData ||
           id == DataExport::kSpecificEquityCloseData;
}
// The exports that wait for enter after a bind failure at a terminal.
bool pausesOnBindFailure(DataExport id) {
    return id == DataExport::kConvertibleBondData || id == DataExport::kConvertibleBondDataPath ||
           id == DataExport::kEachConvertibleBond || id == DataExport::kEachConvertibleBondPath;
}

class FrameRowTest : public VendorTest, public ::testing::WithParamInterface<DataExport> {
protected:
    const DataExportInfo& info() const { return dataExport(GetParam()); }
    const api::ExportFrame& row() const { return frameRow(GetParam()); }

    // Calls the export with ordinary arguments.
    int call() {
        int status = 0;
        captureOutput(
            [&] { status = callDataExport(GetParam(), typicalArguments(GetParam()), outputs); });
        return status;
    }
    // The calls of the session to the vendor, and the first of them by the row: the callback,
    // then the server-list directory where the cascade hands it over.
    static std::vector<Call> sessionCalls() {
        return sim::calls({"setcallback", "setserverlistdir", "start", "stop"});
    }
    std::vector<Call> openingCalls() const {
        std::vector<Call> calls{{"setcallback", {}}};
        if (info().takes("serverListDir")) {
            const std::string directory =
                typicalArguments(GetParam())[info().argument("serverListDir")];
            calls.push_back({"setserverlistdir", {directory}});
        }
        return calls;
    }

    Outputs outputs;
};

// Every attempt of the row's cascade refused: the vendor sees each attempt the cascade
// makes, the server-list directory only where the cascade hands it over, no query and no
// stop. Without directory retries the console holds the two attempts alone and the
// working directory stays (the retries' lines are DirectoryRetryTest's).
TEST_P(FrameRowTest, LoginCascadeIsTheRowsCascade) {
    sim::state().startResults = {1, 1, 1, 1, 1};
    const std::string directory = workingDirectory();
    int status = 0;
    const Output output = captureOutput(
        [&] { status = callDataExport(GetParam(), typicalArguments(GetParam()), outputs); });
    EXPECT_EQ(status, kLoginFailed);

    std::vector<Call> expected = openingCalls();
    expected.push_back(kDefaultAttempt);
    const int accountAttempts = retriesInDirectories(GetParam()) ? 3 : 1;
    for (int i = 0; i < accountAttempts; ++i)
        expected.push_back(accountAttempt("acct", kSecretPassword));
    EXPECT_EQ(sessionCalls(), expected);
    EXPECT_TRUE(sim::calls({"csd", "css", "sector"}).empty());
    if (!retriesInDirectories(GetParam())) {
        EXPECT_EQ(output.out, "try not login with default userinfo file...\n"
                              "[sim] login refused\n"
                              "login fail with default userinfo file.\n"
                              "try not login with account&passward...\n"
                              "[sim] login refused\n"
                              "Login fail [1] unknown error. Press enter to continue\n");
        EXPECT_EQ(output.err, "");
        EXPECT_EQ(workingDirectory(), directory);
    }
    EXPECT_EQ(releaseVendorLoads(), 1);
}

// The session is stopped and the library unloaded after the exits the row closes on.
TEST_P(FrameRowTest, SessionIsClosedOnTheRowsExits) {
    struct Exit {
        const char* name;
        bool answered;  // every query answered, else every query failed
        bool closes;
    } exits[] = {{"success", true, info().closesOnSuccess()},
                 {"query failure", false, info().closesOnFailure()}};
    for (const Exit& exit : exits) {
        SCOPED_TRACE(exit.name);
        sim::resetScript();
        if (exit.answered) scriptReplies(typicalReplies(GetParam()));
        const int status = call();
        if (exit.answered)
            EXPECT_EQ(status, kOk);
        else  // the family's own failure status
            EXPECT_TRUE(status != kOk && status != kLoginFailed && status != kUnexpectedError)
                << status;
        std::vector<Call> expected = openingCalls();
        expected.push_back(kDefaultAttempt);
        if (exit.closes) expected.push_back({"stop", {}});
        EXPECT_EQ(sessionCalls(), expected);
        EXPECT_EQ(releaseVendorLoads(), exit.closes ? 0 : 1);
    }
}

TEST_P(FrameRowTest, RowSaysWhatTheExportIsMeantToDo) {
    const DataExport id = GetParam();
    EXPECT_EQ(row().catchAllLine, info().catchAllLine());
    const api::LoginCascade cascade =
        info().takes("serverListDir") ? api::LoginCascade::kWithServerList
        : retriesInDirectories(id)    ? api::LoginCascade::kWithDirectoryRetries
                                      : api::LoginCascade::kTwoAttempts;
    EXPECT_EQ(row().cascade, cascade);
    EXPECT_EQ(row().pauseOnBindFailure, pausesOnBindFailure(id));
    EXPECT_EQ(api::logsOutAfter(row().logsOut, kOk), info().closesOnSuccess());
    EXPECT_EQ(api::logsOutAfter(row().logsOut, kClosePriceFailed), info().closesOnFailure());
}

INSTANTIATE_TEST_SUITE_P(DataExports, FrameRowTest, ::testing::ValuesIn(allDataExports()),
                         exportTestName);

}  // namespace
}  // namespace tessal::testing
