// Recording a host's calls through the recording library and replaying them from the
// recording in the simulator: the host gets the same status, the same outputs and the same
// console bytes, for every data export, against the simulated market and against every
// vendor fault; a recording never holds the password; a recording made for one call fails
// another one clearly.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/host.h"
#include "sim/names.h"
#include "sim/recording.h"
#include "sim/replay.h"
#include "support/connection_events.h"
#include "support/data_exports.h"
#include "support/vendor_faults.h"
#include "support/vendor_queries.h"
#include "support/vendor_test.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace tessal::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSimulatorLine = sim::messages::kSimulator;
const std::string kCannotRecordLine = sim::messages::kCannotRecord;

// "行情" (market data) in code page 936: a text that is no UTF-8.
constexpr char kGbkText[] = "\xD0\xD0\xC7\xE9";

// The library of the vendor's file name that the build puts in `folder` beside the tests.
std::string besideTests(const char* folder) {
    return (fs::path(host::programFolder()) / folder / TESSAL_VENDOR_FILE_NAME).string();
}

// A library loaded by its path for the while of a scope, as the tool preloads one: the
// adapter's load by the vendor's name then finds it loaded. The program has no vendor
// library on its search path, so nothing else answers to that name.
class Preloaded {
public:
    explicit Preloaded(const std::string& path) : library_(path) {
        EXPECT_TRUE(library_.loaded()) << path << ": " << library_.error();
    }

private:
    host::Library library_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a host saw of one or more export calls.
struct Seen {
    std::vector<int> statuses;
    std::vector<std::string> outputs;  // describe() of each call's containers
    Output console;
};

void expectSame(const Seen& recorded, const Seen& replayed) {
    EXPECT_EQ(replayed.statuses, recorded.statuses);
    EXPECT_EQ(replayed.outputs, recorded.outputs);
    EXPECT_EQ(replayed.console.out, recorded.console.out);
    EXPECT_EQ(replayed.console.err, recorded.console.err);
}

class RecordingTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        // Tests run side by side, each in a process of its own, and builds beside builds:
        // one file per test and run.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        file_ = (fs::path(::testing::TempDir()) /
                 ("recording-" + name + "-" + std::to_string(std::random_device{}()) + ".jsonl"))
                    .string();
        fs::remove(file_);
        // The host-facing library's modes, as an earlier test of the same process left them.
        for (const char* variable : {sim::variables::kRecordVendor, sim::variables::kRecordFile,
                                     sim::variables::kReplay, sim::variables::kFaults})
            host::setEnvironment(variable, "");
    }

    void TearDown() override {
        sim::endReplay();
        VendorTest::TearDown();
        fs::remove(file_);
        fs::remove(faults_);
    }

    // A faults file of the test's own holding `rules`; its full path.
    const std::string& faultsFile(const std::string& rules) {
        faults_ = file_ + "-faults.jsonl";
        std::ofstream(faults_, std::ios::binary) << rules;
        return faults_;
    }

    // Runs `calls` against the test simulator, in whatever mode it is.
    static Seen onSimulator(const std::function<void(Seen&)>& calls) {
        Seen seen;
        {
            const Preloaded simulator(besideTests("vendor"));
            seen.console = captureOutput([&] { calls(seen); });
        }
        releaseVendorLoads();
        return seen;
    }

    // Runs `calls` with the recorder in front of the simulator, as the tool's --record does:
    // loaded by path first, so that the adapter's load by name finds it.
    Seen record(const std::function<void(Seen&)>& calls) {
        host::setEnvironment(sim::variables::kRecordVendor, besideTests("vendor"));
        host::setEnvironment(sim::variables::kRecordFile, file_);
        Seen seen;
        {
            const Preloaded recorder(besideTests("market"));
            seen.console = captureOutput([&] { calls(seen); });
        }
        // The sessions the exports left open go with the recorder, and the recorder takes
        // the simulator it loaded with it: nothing answers to the vendor's name afterwards.
        releaseVendorLoads();
        const std::string recording = readFile(file_);
        EXPECT_EQ(recording.find(kSecretPassword), std::string::npos)
            << "the password was recorded";
        EXPECT_EQ(recording.find("\"acct\""), std::string::npos) << "the account was recorded";
        return seen;
    }

    // Runs `calls` against the simulator answering from the recording.
    Seen replay(const std::function<void(Seen&)>& calls) {
        const std::string before = readFile(file_);
        Seen seen;
        {
            const Preloaded simulator(besideTests("vendor"));
            // What the replay says of its recording is part of what the host sees.
            seen.console = captureOutput([&] {
                sim::replayRecording(file_);
                calls(seen);
            });
        }
        releaseVendorLoads();
        sim::endReplay();
        EXPECT_EQ(readFile(file_), before) << "the replay went through the recorder";
        return seen;
    }

    std::string file_;
    std::string faults_;
};

// Calls the export with its ordinary arguments and records what the host sees.
std::function<void(Seen&)> ordinaryCall(DataExport id) {
    return [id](Seen& seen) {
        Outputs outputs = typicalOutputs(id);
        seen.statuses.push_back(callDataExport(id, typicalArguments(id), outputs));
        seen.outputs.push_back(describe(outputs));
    };
}

class EveryExport : public RecordingTest, public ::testing::WithParamInterface<DataExport> {};

TEST_P(EveryExport, ReplaysTheSimulatedMarketAsRecorded) {
    sim::state().scripted = false;
    const Seen recorded = record(ordinaryCall(GetParam()));
    ASSERT_EQ(recorded.statuses, std::vector<int>{0}) << recorded.console.out;

    // Another market size: a replay answers from the recording, not from the market.
    sim::setMarketSize({7, 4});
    const Seen replayed = replay(ordinaryCall(GetParam()));
    sim::setMarketSize({});
    expectSame(recorded, replayed);
}

// Each fault once, the faults taking the export's queries in turn: every query of the
// sequence gets faults, and every fault is recorded in a record of its own kind.
TEST_P(EveryExport, ReplaysEveryVendorFaultAsRecorded) {
    const std::vector<VendorStep> ordinary = typicalReplies(GetParam());
    for (size_t i = 0; i < allFaults().size(); ++i) {
        const Fault fault = allFaults()[i];
        const size_t query = i % ordinary.size();
        SCOPED_TRACE(std::string(nameOf(fault)) + " at query " + std::to_string(query) + ", " +
                     ordinary[query].query);
        sim::resetScript();
        std::vector<VendorStep> steps = ordinary;
        steps[query].reply = withFault(steps[query].reply, fault);
        scriptReplies(steps);
        sim::state().errorTexts[kVendorError] = kGbkText;
        const Seen recorded = record(ordinaryCall(GetParam()));
        expectSame(recorded, replay(ordinaryCall(GetParam())));
        fs::remove(file_);
    }
}

INSTANTIATE_TEST_SUITE_P(Recording, EveryExport, ::testing::ValuesIn(allDataExports()),
                         exportTestName);

TEST_F(RecordingTest, ReplaysAFailedLoginCascadeWithItsErrorTexts) {
    sim::state().startResults = {kVendorError, kVendorError, kVendorError, kVendorError};
    sim::state().errorTexts[kVendorError] = kGbkText;
    const Seen recorded = record(ordinaryCall(DataExport::kOptionData));
    ASSERT_EQ(recorded.statuses, std::vector<int>{kLoginFailed});
    ASSERT_NE(recorded.console.out.find(kGbkText), std::string::npos) << recorded.console.out;
    expectSame(recorded, replay(ordinaryCall(DataExport::kOptionData)));
}

TEST_F(RecordingTest, RepeatedQueriesGetTheirAnswersInRecordedOrder) {
    const auto closes = [](double close) {
        return VendorStep{"csd", sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-15"},
                                                     {sim::float64(close)}))};
    };
    scriptReplies({closes(8.5), closes(9.25)});
    const auto twice = [](Seen& seen) {
        ordinaryCall(DataExport::kEquityCloseData)(seen);
        ordinaryCall(DataExport::kEquityCloseData)(seen);
    };
    const Seen recorded = record(twice);
    ASSERT_NE(recorded.outputs[0], recorded.outputs[1]);
    expectSame(recorded, replay(twice));

    // Once the recorded answers are used up, the last one is given again.
    const Seen thrice = replay([&](Seen& seen) {
        twice(seen);
        ordinaryCall(DataExport::kEquityCloseData)(seen);
    });
    EXPECT_EQ(thrice.outputs[2], recorded.outputs[1]);
}

// The close export leaves its session open: the vendor reports disconnections between two
// calls, and the adapter asks for each one's error text. Replayed, the events come in the
// order they happened, each before the next call.
TEST_F(RecordingTest, ReplaysConnectionEventsBetweenCallsInTheirOrder) {
    sim::state().scripted = false;
    const std::vector<std::vector<int>> cases = {{10001009},
                                                 {10001009, 10001021, 10001009, 10002009}};
    for (const std::vector<int>& codes : cases) {
        SCOPED_TRACE(codes.size());
        sim::endReplay();
        fs::remove(file_);  // each case its own recording
        const auto twoCalls = [&codes](bool events) {
            return [&codes, events](Seen& seen) {
                ordinaryCall(DataExport::kEquityCloseData)(seen);
                if (events) {
                    for (const int code : codes) sim::fireEvent(EQMSG{0, 0, code, 0, 0});
                }
                ordinaryCall(DataExport::kEquityCloseData)(seen);
            };
        };
        const Seen recorded = record(twoCalls(true));
        ASSERT_NE(recorded.console.out.find(eventOutput(codes.back(), "unknown error")),
                  std::string::npos)
            << recorded.console.out;
        expectSame(recorded, replay(twoCalls(false)));
    }
}

// Each event of this file is recorded before an error text that the callback of the
// event after it asks for: reported inside that answer, 20,000 of them would nest 20,000
// deep. They are reported one after another.
TEST_F(RecordingTest, ManyEventsEachBeforeAnAnsweredErrorTextReplayWithoutNesting) {
    sim::state().scripted = false;
    record([](Seen& seen) {
        ordinaryCall(DataExport::kEquityCloseData)(seen);
        ordinaryCall(DataExport::kEquityCloseData)(seen);
    });
    std::string file = readFile(file_);
    const std::size_t secondRun =
        file.find("{\"call\":\"setcallback\"", file.find("setcallback") + 1);
    ASSERT_NE(secondRun, std::string::npos) << file;
    constexpr int kEvents = 20000;
    const int codes[] = {10001009, 10001021};
    std::string events;
    for (int i = 0; i < kEvents; ++i) {
        events +=
            "{\"event\":{\"version\":0,\"kind\":0,\"eventCode\":" + std::to_string(codes[i % 2]) +
            ",\"requestId\":0,\"channel\":0}}\n";
        if (i + 1 < kEvents)
            events += "{\"call\":\"geterrstring\",\"args\":[\"" +
                      std::to_string(codes[(i + 1) % 2]) +
                      "\",\"1\"],\"text\":\"unknown error\"}\n";
    }
    file.insert(secondRun, events);
    std::ofstream(file_, std::ios::binary) << file;

    const Seen replayed = replay([](Seen& seen) {
        ordinaryCall(DataExport::kEquityCloseData)(seen);
        ordinaryCall(DataExport::kEquityCloseData)(seen);
    });
    EXPECT_EQ(replayed.statuses, (std::vector<int>{0, 0}));
    std::size_t banners = 0;
    for (std::size_t at = 0;
         (at = replayed.console.out.find("obtainCallback", at)) != std::string::npos; ++at)
        ++banners;
    EXPECT_EQ(banners, static_cast<std::size_t>(kEvents));
}

// A vendor that counts values it does not have gets an inconsistent record recorded; the
// replay hands it out as the vendor did, without making room for the count it claims.
TEST_F(RecordingTest, AnInconsistentRecordWithAHugeCountReplaysAsRecorded) {
    scriptReplies({VendorStep{
        "csd", sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-15"}, {sim::float64(8.5)})
                           .withValueCount(3))}});
    const Seen recorded = record(ordinaryCall(DataExport::kEquityCloseData));
    ASSERT_EQ(recorded.statuses, std::vector<int>{kClosePriceFailed});
    std::string file = readFile(file_);
    const std::string claimed = "{\"count\":3,\"items\":[]}";
    const std::size_t at = file.find(claimed);
    ASSERT_NE(at, std::string::npos) << file;
    file.replace(at, claimed.size(), "{\"count\":2147483647,\"items\":[]}");
    std::ofstream(file_, std::ios::binary) << file;
    expectSame(recorded, replay(ordinaryCall(DataExport::kEquityCloseData)));
}

// A scripted record is handed out as its builders describe it: a count above a non-empty
// list is backed by zero-filled entries, which the recording tap reads as the adapter
// would; an empty list stays a null pointer whatever its count.
TEST_F(RecordingTest, ScriptedCountsAreHandedOutAsTheBuildersDescribeThem) {
    scriptReplies({VendorStep{"csd", sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-15"},
                                                         {sim::float64(8.5)})
                                                 .withCodeCount(2)
                                                 .withValueCount(2))},
                   VendorStep{"csd", sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {}, {})
                                                 .withDateCount(5)
                                                 .withValueCount(-1))}});
    ASSERT_EQ(sim::recordInto(file_), "");
    onSimulator([](Seen& seen) {
        ordinaryCall(DataExport::kEquityCloseData)(seen);
        ordinaryCall(DataExport::kEquityCloseData)(seen);
    });
    sim::endRecording();

    using sim::List;
    using sim::Text;
    const Text code{std::string("600000.SH"), 9}, close{std::string("CLOSE"), 5};
    const std::vector<sim::RecordContents> expected{
        {List<Text>{true, 2, {code, Text{}}}, List<Text>{true, 1, {close}},
         List<Text>{true, 1, {Text{std::string("2024-03-15"), 10}}},
         List<sim::Value>{true, 2, {sim::float64(8.5), sim::Value{}}}},
        {List<Text>{true, 1, {code}}, List<Text>{true, 1, {close}}, List<Text>{false, 5, {}},
         List<sim::Value>{false, -1, {}}},
    };
    std::ifstream in(file_, std::ios::binary);
    std::vector<sim::RecordContents> handedOut;
    for (const recording::Line& line : recording::readRecording(in)) {
        const auto* call = std::get_if<recording::Call>(&line);
        if (call != nullptr && call->record) handedOut.push_back(*call->record);
    }
    EXPECT_EQ(handedOut, expected);
}

// The simulator for hosts holds the replay itself: the adapter unloading it (the equity
// exports do after a failed query, the universe export always) must not send the next
// call back to the recording's first answers.
TEST_F(RecordingTest, TheHostFacingSimulatorKeepsItsPlaceWhenUnloaded) {
    const auto closes = [](double close) {
        return VendorStep{"csd", sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-15"},
                                                     {sim::float64(close)}))};
    };
    scriptReplies({VendorStep{"csd", sim::fail(kVendorError)}, closes(9.25)});
    const auto once = [](Seen& seen) { ordinaryCall(DataExport::kEquityCloseData)(seen); };
    const Seen recorded = record([&](Seen& seen) {
        once(seen);
        once(seen);
    });
    ASSERT_EQ(recorded.statuses, (std::vector<int>{kClosePriceFailed, 0}));

    host::setEnvironment(sim::variables::kReplay, file_);
    Seen replayed;
    for (int call = 0; call < 2; ++call) {
        // Loaded for the one call only: the failed one unloads it.
        const Preloaded market(besideTests("market"));
        const Output console = captureOutput([&] { once(replayed); });
        replayed.console.out += console.out;
        replayed.console.err += console.err;
    }
    host::setEnvironment(sim::variables::kReplay, "");
    expectSame(recorded, replayed);
}

// What a recording may not be written into, and why: the file is left as it was.
TEST_F(RecordingTest, RefusesToRecordIntoWhatIsNoRecordingFile) {
    const fs::path folder = fs::path(file_).parent_path();
    const fs::path foreign = folder / (fs::path(file_).stem().string() + "-foreign.txt");
    std::ofstream(foreign, std::ios::binary) << "the host's own notes\n";
    struct Case {
        std::string target;
        std::string why;
    };
    std::vector<Case> cases{
        {foreign.string(),
         "cannot record into " + foreign.string() + ": it is not empty and no recording"},
        {"day.jsonl", std::string(sim::variables::kRecordFile) + " is no full path: day.jsonl"},
    };
#if !defined(_WIN32)
    const fs::path link = folder / (fs::path(file_).stem().string() + "-link.jsonl");
    const fs::path fifo = folder / (fs::path(file_).stem().string() + "-fifo");
    fs::remove(link);
    fs::remove(fifo);
    fs::create_symlink(foreign, link);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({link.string(), "cannot open " + link.string() + ": it is a symbolic link"});
    cases.push_back({fifo.string(), "cannot open " + fifo.string() + ": it is no regular file"});
    cases.push_back({"/dev/full", "cannot open /dev/full: it is no regular file"});
#endif
    cases.push_back({folder.string(), "cannot open " + folder.string() + ": "});
    host::setEnvironment(sim::variables::kRecordVendor, besideTests("vendor"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        host::setEnvironment(sim::variables::kRecordFile, c.target);
        Outputs outputs = typicalOutputs(DataExport::kEquityCloseData);
        int status = 0;
        Output console;
        {
            const Preloaded recorder(besideTests("market"));
            console = captureOutput([&] {
                status = callDataExport(DataExport::kEquityCloseData,
                                        typicalArguments(DataExport::kEquityCloseData), outputs);
            });
        }
        releaseVendorLoads();
        EXPECT_EQ(status, kLoginFailed);
        EXPECT_EQ(console.err.rfind(kCannotRecordLine + c.why, 0), 0u) << console.err;
        EXPECT_EQ(readFile(foreign.string()), "the host's own notes\n");
    }
#if !defined(_WIN32)
    fs::remove(link);
    fs::remove(fifo);
#endif
    fs::remove(foreign);
}

// A replay of a FIFO would block the host for ever inside a vendor call, one of a device
// read until memory ran out.
TEST_F(RecordingTest, ReplaysOnlyARegularFile) {
    std::vector<std::string> paths{fs::path(file_).parent_path().string()};
#if !defined(_WIN32)
    const std::string fifo = file_ + "-fifo";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    paths.push_back(fifo);
    paths.push_back("/dev/zero");
#endif
    for (const std::string& path : paths) {
        const Output console = captureOutput([&] { sim::replayRecording(path); });
        const char* why = fs::is_directory(path) ? "it is a folder" : "it is not a regular file";
        EXPECT_EQ(console.err, kSimulatorLine + "cannot replay " + path + ": " + why + "\n");
    }
    sim::endReplay();
#if !defined(_WIN32)
    fs::remove(fifo);
#endif
}

#if !defined(_WIN32)

// A disk that fills up while recording: the call that could not be recorded fails, and
// the complete calls before the torn line still replay.
TEST_F(RecordingTest, AFailedWriteFailsTheCallAndTheCompleteCallsStillReplay) {
    sim::state().scripted = false;
    const Seen first = record(ordinaryCall(DataExport::kEquityCloseData));
    ASSERT_EQ(first.statuses, std::vector<int>{0});

    // The file may grow by a few bytes more: the next line goes out in part.
    const auto size = static_cast<rlim_t>(fs::file_size(file_));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    limit.rlim_cur = size + 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    host::setEnvironment(sim::variables::kRecordVendor, besideTests("vendor"));
    host::setEnvironment(sim::variables::kRecordFile, file_);
    Outputs outputs = typicalOutputs(DataExport::kEquityCloseData);
    int status = 0;
    Output console;
    {
        const Preloaded recorder(besideTests("market"));
        console = captureOutput([&] {
            status = callDataExport(DataExport::kEquityCloseData,
                                    typicalArguments(DataExport::kEquityCloseData), outputs);
        });
    }
    releaseVendorLoads();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, ignored);
    EXPECT_NE(status, 0);
    EXPECT_EQ(console.err.rfind(kCannotRecordLine + "cannot write " + file_ + ": ", 0), 0u)
        << console.err;
    ASSERT_EQ(fs::file_size(file_), size + 20);

    Seen replayed = replay(ordinaryCall(DataExport::kEquityCloseData));
    const std::string dropped = kSimulatorLine + "replaying " + file_ + ": line ";
    ASSERT_EQ(replayed.console.err.rfind(dropped, 0), 0u) << replayed.console.err;
    replayed.console.err.erase(0, replayed.console.err.find('\n') + 1);
    expectSame(first, replayed);
}

// A recorder cut short by a file size limit (in a child process, as a host dying of it
// would be), and another run appended to the same file: both complete runs replay, and
// the reader the trace uses reads all their calls, leaving out the torn line with a note.
TEST_F(RecordingTest, ARunCutShortLeavesTheRunsAroundItReadable) {
    sim::state().scripted = false;
    const auto run = [this](DataExport id) {
        EXPECT_EQ(sim::recordInto(file_), "");
        const Seen seen = onSimulator(ordinaryCall(id));
        sim::endRecording();
        return seen;
    };
    const auto lineCount = [this] {
        const std::string file = readFile(file_);
        return std::count(file.begin(), file.end(), '\n');
    };
    const Seen first = run(DataExport::kEquityCloseData);
    ASSERT_EQ(first.statuses, std::vector<int>{0});
    const auto firstLines = lineCount();
    const auto size = fs::file_size(file_);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(size) + 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        run(DataExport::kEquityCloseData);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(fs::file_size(file_), size + 20);
    ASSERT_NE(readFile(file_).back(), '\n');

    const Seen third = run(DataExport::kOptionData);
    ASSERT_EQ(third.statuses, std::vector<int>{0});

    const std::string note = "line " + std::to_string(firstLines + 1) +
                             " is cut short and was left out, with the call it was writing";
    std::ifstream in(file_, std::ios::binary);
    std::string dropped;
    const std::vector<recording::Line> lines = recording::readRecording(in, &dropped);
    EXPECT_EQ(dropped, note);
    EXPECT_EQ(static_cast<long>(lines.size()), lineCount() - 2);  // less the header, the torn

    Seen replayed = replay([](Seen& seen) {
        ordinaryCall(DataExport::kEquityCloseData)(seen);
        ordinaryCall(DataExport::kOptionData)(seen);
    });
    const std::string said = kSimulatorLine + "replaying " + file_ + ": " + note + "\n";
    ASSERT_EQ(replayed.console.err.rfind(said, 0), 0u) << replayed.console.err;
    replayed.console.err.erase(0, said.size());
    Seen recorded = first;
    recorded.statuses.push_back(third.statuses[0]);
    recorded.outputs.push_back(third.outputs[0]);
    recorded.console.out += third.console.out;
    recorded.console.err += third.console.err;
    expectSame(recorded, replayed);
}
#endif

// The adapter's connection handler asks for the error text of the event's code: a rule
// firing an event on that call does not fire again from inside the handler, and however
// many rules fire on one call, it reports a hundred of their events at most.
TEST_F(RecordingTest, FaultEventsAreBoundedAndNeverFiredFromAnEventsHandler) {
    sim::state().scripted = false;
    const auto banners = [](const std::string& out) {
        std::size_t count = 0;
        for (std::size_t at = 0; (at = out.find("obtainCallback", at)) != std::string::npos; ++at)
            ++count;
        return count;
    };
    sim::useFaults(faultsFile("{\"call\": \"geterrstring\", \"event\": 10001009}\n"
                              "{\"call\": \"csd\", \"event\": 10001011}\n"));
    Seen seen = onSimulator(ordinaryCall(DataExport::kEquityCloseData));
    EXPECT_EQ(seen.statuses, std::vector<int>{0});
    EXPECT_EQ(banners(seen.console.out), 1u) << seen.console.out.substr(0, 2000);
    EXPECT_EQ(seen.console.err, "");

    std::string rules;
    for (int i = 0; i < 150; ++i) rules += "{\"call\": \"csd\", \"event\": 10001012}\n";
    sim::useFaults(faultsFile(rules));
    seen = onSimulator(ordinaryCall(DataExport::kEquityCloseData));
    EXPECT_EQ(seen.statuses, std::vector<int>{0});
    EXPECT_EQ(banners(seen.console.out), 100u);
    EXPECT_EQ(seen.console.err, kSimulatorLine +
                                    "50 events of the faults file left out of one csd call (100 at "
                                    "most)\n");
    sim::useFaults(std::nullopt);
}

// The recording tap over the market, in the test's own process: what it wrote replays.
TEST_F(RecordingTest, TheMarketRecordedInProcessReplaysAsRecorded) {
    sim::state().scripted = false;
    ASSERT_EQ(sim::recordInto(file_), "");
    const Seen recorded = onSimulator(ordinaryCall(DataExport::kEquityCloseData));
    sim::endRecording();
    ASSERT_EQ(recorded.statuses, std::vector<int>{0});
    EXPECT_EQ(readFile(file_).find(kSecretPassword), std::string::npos);
    sim::setMarketSize({7, 4});
    const Seen replayed = replay(ordinaryCall(DataExport::kEquityCloseData));
    sim::setMarketSize({});
    expectSame(recorded, replayed);
}

// Each kind of rule of a faults file, on the close export's one query, against the market
// and against a replay of it.
enum class Source { kMarket, kReplay };

class ScriptedFaults : public RecordingTest, public ::testing::WithParamInterface<Source> {};

TEST_P(ScriptedFaults, ActOnTheCallTheyMatch) {
    constexpr char kFailure[] = "fail in getting close price\n";
    const std::string disconnect =
        std::string(kEventBanner) + "\r\nYour account is disconnect. err [10001009] ";
    struct Case {
        std::string rules;
        int status;
        bool failureMessage;
        bool eventBeforeQuery;  // the adapter asked for the event's text before csd
        bool eventAfterQuery;
    };
    const std::vector<Case> cases{
        {R"({"call": "csd", "status": 10000101})", kClosePriceFailed, true, false, false},
        {R"({"call": "csd", "args": "600000.SH", "answer": "empty"})", kClosePriceFailed, false,
         false, false},
        {R"({"call": "csd", "answer": "inconsistent"})", kClosePriceFailed, false, false, false},
        {R"({"call": "csd", "args": "600001.SH", "status": 10000101})", 0, false, false, false},
        {R"({"call": "csd", "event": 10001009})", 0, false, true, false},
        {R"({"call": "csd", "event": 10001009, "when": "after"})", 0, false, false, true},
    };
    sim::state().scripted = false;
    if (GetParam() == Source::kReplay) {
        ASSERT_EQ(sim::recordInto(file_), "");
        onSimulator(ordinaryCall(DataExport::kEquityCloseData));
        sim::endRecording();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        sim::state().marketLogsCalls = true;
        sim::state().calls.clear();
        if (GetParam() == Source::kReplay) sim::replayRecording(file_);
        sim::useFaults(faultsFile(c.rules + "\n"));
        const Seen seen = onSimulator(ordinaryCall(DataExport::kEquityCloseData));
        EXPECT_EQ(seen.statuses, std::vector<int>{c.status});
        EXPECT_EQ(seen.console.out.find(kFailure) != std::string::npos, c.failureMessage)
            << seen.console.out;
        EXPECT_EQ(seen.console.out.find(disconnect) != std::string::npos,
                  c.eventBeforeQuery || c.eventAfterQuery)
            << seen.console.out;
        const std::vector<sim::Call> calls = sim::calls({"csd", "geterrstring"});
        const auto csd = std::find_if(calls.begin(), calls.end(),
                                      [](const sim::Call& call) { return call.name == "csd"; });
        const auto eventText = [&](auto from, auto to) {
            return std::any_of(from, to, [](const sim::Call& call) {
                return call.name == "geterrstring" && call.args[0] == "10001009";
            });
        };
        ASSERT_NE(csd, calls.end());
        EXPECT_EQ(eventText(calls.begin(), csd), c.eventBeforeQuery);
        EXPECT_EQ(eventText(csd, calls.end()), c.eventAfterQuery);
        EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
        sim::useFaults(std::nullopt);
    }

    // The second query answers a fifth of a second late; the first does not wait.
    sim::useFaults(faultsFile(R"({"call": "csd", "nth": 2, "delay_ms": 200})"));
    const auto timed = [] {
        const auto started = std::chrono::steady_clock::now();
        onSimulator(ordinaryCall(DataExport::kEquityCloseData));
        return std::chrono::steady_clock::now() - started;
    };
    if (GetParam() == Source::kReplay) sim::replayRecording(file_);
    timed();
    EXPECT_GE(timed(), std::chrono::milliseconds(200));
}

INSTANTIATE_TEST_SUITE_P(Recording, ScriptedFaults,
                         ::testing::Values(Source::kMarket, Source::kReplay),
                         [](const ::testing::TestParamInfo<Source>& source) {
                             return source.param == Source::kMarket ? "Market" : "Replay";
                         });

// The host-facing library reads the faults file its environment names; one it cannot use
// fails every call, saying why.
TEST_F(RecordingTest, TheHostFacingLibraryCarriesOutTheFaultsFileOfItsEnvironment) {
    struct Case {
        std::string rules;
        int status;
        std::string out;  // a line of the adapter's output
        std::string err;  // the start of standard error
    };
    const std::string bad = faultsFile("") + ":1: ";
    const std::vector<Case> cases{
        {R"({"call": "csd", "status": 10000101})", kClosePriceFailed,
         "fail in getting close price\n", ""},
        {R"({"call": "start", "every": 1, "status": 10000101})", kLoginFailed,
         "Login fail [10000101] ", ""},
        {R"({"call": "csd", "stauts": 10000101})", kLoginFailed,
         "Login fail [" + std::to_string(sim::statuses::kFaultsUnusable) + "] " + bad,
         kSimulatorLine + bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        host::setEnvironment(sim::variables::kFaults, faultsFile(c.rules + "\n"));
        Seen seen;
        {
            const Preloaded market(besideTests("market"));
            seen.console = captureOutput([&] { ordinaryCall(DataExport::kEquityCloseData)(seen); });
        }
        releaseVendorLoads();
        EXPECT_EQ(seen.statuses, std::vector<int>{c.status});
        EXPECT_NE(seen.console.out.find(c.out), std::string::npos) << seen.console.out;
        EXPECT_EQ(seen.console.err.rfind(c.err, 0), 0u) << seen.console.err;
    }

    // A rule counts calls across the adapter's unloads of the library (the failed query
    // unloads it): the first query fails, the second does not.
    host::setEnvironment(sim::variables::kFaults,
                         faultsFile(R"({"call": "csd", "nth": 1, "status": 10000101})"));
    Seen seen;
    for (int call = 0; call < 2; ++call) {
        const Preloaded market(besideTests("market"));
        captureOutput([&] { ordinaryCall(DataExport::kEquityCloseData)(seen); });
    }
    EXPECT_EQ(seen.statuses, (std::vector<int>{kClosePriceFailed, 0}));
    host::setEnvironment(sim::variables::kFaults, "");
}

// A recording keeps how long the vendor took to answer each call, so that a real service's
// round trips can be measured from it: here a vendor whose requests take 300 ms each.
TEST_F(RecordingTest, KeepsHowLongTheVendorTookToAnswerEachCall) {
    sim::state().scripted = false;
    sim::useLatency({std::chrono::microseconds(0), std::chrono::milliseconds(300),
                     std::chrono::microseconds(0)});
    const Seen seen = record(ordinaryCall(DataExport::kEquityCloseData));
    sim::useLatency({});
    EXPECT_EQ(seen.statuses, std::vector<int>{0}) << seen.console.out;
    std::ifstream in(file_, std::ios::binary);
    int queries = 0;
    for (const recording::Line& line : recording::readRecording(in)) {
        const auto* call = std::get_if<recording::Call>(&line);
        if (call == nullptr) continue;
        ASSERT_TRUE(call->microseconds) << call->entryPoint;
        if (recording::isQuery(call->entryPoint)) {
            ++queries;
            EXPECT_GE(*call->microseconds, 300000);
        }
    }
    EXPECT_EQ(queries, 1) << "the closes are one csd";
}

// Through the host-facing library, a faults file acts on a replay too (which keeps the
// library loaded: a test of its own).
TEST_F(RecordingTest, TheHostFacingLibraryCarriesOutAFaultsFileOnAReplay) {
    sim::state().scripted = false;
    ASSERT_EQ(sim::recordInto(file_), "");
    onSimulator(ordinaryCall(DataExport::kEquityCloseData));
    sim::endRecording();
    host::setEnvironment(sim::variables::kReplay, file_);
    host::setEnvironment(sim::variables::kFaults,
                         faultsFile(R"({"call": "csd", "nth": 2, "answer": "empty"})"));
    Seen seen;
    for (int call = 0; call < 2; ++call) {
        const Preloaded market(besideTests("market"));
        captureOutput([&] { ordinaryCall(DataExport::kEquityCloseData)(seen); });
    }
    host::setEnvironment(sim::variables::kReplay, "");
    host::setEnvironment(sim::variables::kFaults, "");
    EXPECT_EQ(seen.statuses, (std::vector<int>{0, kClosePriceFailed}));
}

TEST_F(RecordingTest, AnotherCallFailsWithALineNamingTheQuery) {
    sim::state().scripted = false;
    record(ordinaryCall(DataExport::kEquityCloseData));

    Outputs outputs = typicalOutputs(DataExport::kEquityCloseData);
    std::vector<std::string> arguments = typicalArguments(DataExport::kEquityCloseData);
    arguments[dataExport(DataExport::kEquityCloseData).argument("codes")] = "600001.SH";
    int status = 0;
    const Seen replayed = replay([&](Seen&) {
        status = callDataExport(DataExport::kEquityCloseData, std::move(arguments), outputs);
    });
    EXPECT_EQ(status, kClosePriceFailed);
    EXPECT_EQ(replayed.console.err,
              kSimulatorLine + "the recording " + file_ + sim::messages::kNoAnswer +
                  "csd(\"600001.SH\", \"CLOSE\", \"2024-03-01\", \"2024-03-15\", \"" +
                  queries::kCloseOptions + "\")\n");
}

TEST_F(RecordingTest, WithoutAVendorToRecordTheLoginFailsSayingWhy) {
    host::setEnvironment(sim::variables::kRecordVendor, "");
    host::setEnvironment(sim::variables::kRecordFile, file_);
    Outputs outputs = typicalOutputs(DataExport::kEquityCloseData);
    int status = 0;
    Output console;
    {
        const Preloaded recorder(besideTests("market"));
        console = captureOutput([&] {
            status = callDataExport(DataExport::kEquityCloseData,
                                    typicalArguments(DataExport::kEquityCloseData), outputs);
        });
    }
    EXPECT_EQ(status, kLoginFailed);
    const std::string why =
        std::string(sim::variables::kRecordVendor) + " does not name the vendor library to record";
    EXPECT_NE(console.out.find("Login fail [" + std::to_string(sim::statuses::kCannotRecord) +
                               "] " + why),
              std::string::npos)
        << console.out;
    // One line, then the adapter's retries in other directories.
    EXPECT_EQ(console.err.rfind(kCannotRecordLine + why + "\nError", 0), 0u) << console.err;
    EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
}  // namespace tessal::testing
