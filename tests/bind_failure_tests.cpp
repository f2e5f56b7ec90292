// Runs against a vendor library that lacks one entry point.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "support/data_exports.h"
#include "support/vendor_test.h"
#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define fileno _fileno
#define close _close
#define write _write
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace tessal::testing {
namespace {

using BindFailureTest = VendorTest;

// What a caller's containers hold before a call; a bind failure leaves them so, but for
// the universe's preset value, which is set first.
Outputs callersOutputs() {
    Outputs o;
    o.numbers = {1.5};
    o.rows = {{1.0}};
    o.texts = {{"kept"}};
    o.scalar = -1.0;
    o.requestedDates = {makeDate(2024, 1, 5)};
    return o;
}

// Calls the export against the library without an entry point: -2 and its one line, the
// library unloaded again, the caller's containers as they were.
void expectBindFailure(DataExport id) {
    Outputs outputs = callersOutputs();
    Output output;
    EXPECT_EQ(callCapturing(id, typicalArguments(id), outputs, output), kVendorEntryPointMissing);
    EXPECT_EQ(output.out, "GetProcAddress fail. Press enter...\n");
    EXPECT_EQ(sim::state().loads, sim::state().unloads);
    Outputs expected = callersOutputs();
    if (id == DataExport::kConvertibleBondData || id == DataExport::kConvertibleBondDataPath)
        expected.scalar = 2.5;
    EXPECT_EQ(describe(outputs), describe(expected));
}

// The exports that pause after a bind failure when a terminal is there to press enter.
const DataExport kConvertibleExports[] = {
    DataExport::kConvertibleBondData, DataExport::kConvertibleBondDataPath,
    DataExport::kEachConvertibleBond, DataExport::kEachConvertibleBondPath};

TEST_F(BindFailureTest, UnloadsTheLibraryAndReportsTheMissingEntryPoint) {
    expectBindFailure(DataExport::kSpecificEquityCloseData);
    EXPECT_TRUE(sim::state().calls.empty());
    EXPECT_EQ(releaseVendorLoads(), 0);
}

// Standard input reads from `descriptor` until destroyed. Whatever was put in must have
// been read to its end by then (unread()), so that stdin's buffer carries nothing on.
class StandardInput {
public:
    explicit StandardInput(int descriptor) : redirect_(stdin, descriptor) {}
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // What the program has not read yet, up to the end of the input.
    std::string unread() {
        std::string rest;
        for (int c = std::getchar(); c != EOF; c = std::getchar()) rest += static_cast<char>(c);
        return rest;
    }

private:
    host::Redirect redirect_;
};

// Standard input reads the file holding `input`.
class StandardInputFrom {
public:
    explicit StandardInputFrom(const std::string& input) : file_(fileHolding(input)) {
        input_.emplace(fileno(file_));
    }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;
    ~StandardInputFrom() {
        input_->unread();
        input_.reset();
        std::fclose(file_);
    }
    std::string unread() { return input_->unread(); }

private:
    static std::FILE* fileHolding(const std::string& input) {
        std::FILE* file = temporaryFile();
        std::fwrite(input.data(), 1, input.size(), file);
        std::fflush(file);
        std::rewind(file);
        return file;
    }

    std::FILE* file_;
    std::optional<StandardInput> input_;
};

// Standard input that is no terminal has no one to press enter: nothing is read from it.
TEST_F(BindFailureTest, ConvertibleExportsReadNothingFromAFile) {
    for (DataExport id : kConvertibleExports) {
        SCOPED_TRACE(dataExport(id).name);
        StandardInputFrom input("\nx");
        expectBindFailure(id);
        EXPECT_EQ(input.unread(), "\nx");
    }
    EXPECT_TRUE(sim::state().calls.empty());
}

// A pipe that stays open would never end a read: the exports return without one.
TEST_F(BindFailureTest, ConvertibleExportsReturnAtOnceWhenStandardInputIsAnOpenPipe) {
    for (DataExport id : kConvertibleExports) {
        SCOPED_TRACE(dataExport(id).name);
        int ends[2];
#if defined(_WIN32)
        ASSERT_EQ(_pipe(ends, 256, _O_BINARY), 0);
#else
        ASSERT_EQ(pipe(ends), 0);
#endif
        {
            StandardInput input(ends[0]);
            std::future<void> call = std::async(std::launch::async, [&] { expectBindFailure(id); });
            if (call.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                ADD_FAILURE() << "the export waits for input from a pipe";
                ASSERT_EQ(write(ends[1], "\n", 1), 1);  // lets it return
            }
            call.get();
            ASSERT_EQ(write(ends[1], "y", 1), 1);
            close(ends[1]);
            EXPECT_EQ(input.unread(), "y");
        }
        close(ends[0]);
    }
}

#if !defined(_WIN32)
// On a terminal the four convertible-bond exports, and only they, wait for enter: one
// character, the rest of the line stays the host's.
TEST_F(BindFailureTest, OnATerminalOnlyTheConvertibleExportsPause) {
    for (DataExport id : allDataExports()) {
        SCOPED_TRACE(dataExport(id).name);
        const bool pauses =
            std::find(std::begin(kConvertibleExports), std::end(kConvertibleExports), id) !=
            std::end(kConvertibleExports);
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        const int user = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        ASSERT_GE(user, 0);
        // Two lines, then the end of input (^D at the start of a line).
        const std::string typed = "\nx\n\x04";
        ASSERT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        {
            StandardInput input(user);
            ASSERT_TRUE(isatty(fileno(stdin)));
            expectBindFailure(id);
            // The terminal hands over a line at a time: the pause took the first line's one
            // character; the second line is still there.
            EXPECT_EQ(input.unread(), pauses ? "x\n" : "\nx\n");
        }
        close(user);
        close(terminal);
    }
    EXPECT_TRUE(sim::state().calls.empty());
}

// A session's open follows the universe export's login, but never waits for a key: on a
// terminal it reads nothing. It writes the export's line, leaves the library unloaded and
// holds no session, so the next open fails alike.
TEST_F(BindFailureTest, ASessionOpenReportsTheMissingEntryPointWithoutAPause) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int user = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(user, 0);
    const std::string typed = "\nx\n\x04";
    ASSERT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    {
        StandardInput input(user);
        for (int attempt = 0; attempt < 2; ++attempt) {
            tessal_session* session = reinterpret_cast<tessal_session*>(&session);
            int status = 0;
            const Output output = captureOutput([&] {
                status = tessal_session_open("acct", 4, "pw", 2, nullptr, 0, nullptr, &session);
            });
            EXPECT_EQ(status, TESSAL_VENDOR_ENTRY_POINT_MISSING);
            EXPECT_EQ(session, nullptr);
            EXPECT_EQ(output.out, "GetProcAddress fail. Press enter...\n");
            EXPECT_EQ(sim::state().loads, sim::state().unloads);
        }
        EXPECT_EQ(input.unread(), "\nx\n") << "the open waited for a key";
    }
    close(user);
    close(terminal);
    EXPECT_TRUE(sim::state().calls.empty());
}
#endif

TEST_F(BindFailureTest, AtTheEndOfStandardInputTheConvertibleExportReturnsAtOnce) {
    StandardInputFrom input("");
    expectBindFailure(DataExport::kConvertibleBondData);
    EXPECT_EQ(releaseVendorLoads(), 0);
}

}  // namespace
}  // namespace tessal::testing
