// Runs against a vendor library that lacks one entry point.

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "support/vendor_test.h"
#include "tessal/TessalDataAPI.h"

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

TEST_F(BindFailureTest, UnloadsTheLibraryAndReportsTheMissingEntryPoint) {
    std::vector<double> closes{1.5};
    int status = 0;
    const Output output = captureOutput([&] {
        status = get_SpecificEquityCloseData_FromChoice("a", "p", "2024-01-01", "2024-02-01",
                                                        "600000.SH", {makeDate(2024, 1, 5)}, closes);
    });
    EXPECT_EQ(status, kVendorEntryPointMissing);
    EXPECT_EQ(output.out, "GetProcAddress fail. Press enter...\n");
    EXPECT_EQ(closes, std::vector<double>{1.5});
    EXPECT_TRUE(sim::state().calls.empty());
    EXPECT_EQ(sim::state().loads, sim::state().unloads);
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

struct ExportCall {
    const char* name;
    std::function<int()> call;
    bool pauses = true;  // waits for enter after a bind failure on a terminal
};

// The exports that pause after a bind failure, with outputs that must stay as they are.
struct ConvertibleCalls {
    double presetValue = 0.0;
    std::vector<std::vector<double>> rows{{1.0}};
    std::vector<std::vector<std::string>> info{{"kept"}};
    double dividendYield = -1.0;

    std::vector<ExportCall> calls() {
        return {
            {"get_ConvertibleBondData_FromChoice",
             [&] {
                 return get_ConvertibleBondData_FromChoice("a", "p", "2024-04-15", "", presetValue,
                                                           rows, info);
             }},
            {"get_ConvertibleBondData_FromChoice_Path",
             [&] {
                 return get_ConvertibleBondData_FromChoice_Path("a", "p", "dir", "2024-04-15", "",
                                                                presetValue, rows, info);
             }},
            {"update_EachConvertibleBond_FromChoice",
             [&] {
                 return update_EachConvertibleBond_FromChoice("a", "p", "2024-04-15", "600000.SH",
                                                              rows, dividendYield);
             }},
            {"update_EachConvertibleBond_FromChoice_Path",
             [&] {
                 return update_EachConvertibleBond_FromChoice_Path(
                     "a", "p", "dir", "2024-04-15", "600000.SH", rows, dividendYield);
             }},
        };
    }

    void expectUntouched() const {
        EXPECT_EQ(rows, std::vector<std::vector<double>>{{1.0}});
        EXPECT_EQ(info, std::vector<std::vector<std::string>>{{"kept"}});
        EXPECT_EQ(dividendYield, -1.0);
        EXPECT_EQ(presetValue, 2.5);
    }
};

void expectBindFailure(const ExportCall& e) {
    int status = 0;
    const Output output = captureOutput([&] { status = e.call(); });
    EXPECT_EQ(status, kVendorEntryPointMissing);
    EXPECT_EQ(output.out, "GetProcAddress fail. Press enter...\n");
    EXPECT_EQ(sim::state().loads, sim::state().unloads);
}

// Standard input that is no terminal has no one to press enter: nothing is read from it.
TEST_F(BindFailureTest, ConvertibleExportsReadNothingFromAFile) {
    ConvertibleCalls exports;
    for (const ExportCall& e : exports.calls()) {
        SCOPED_TRACE(e.name);
        StandardInputFrom input("\nx");
        expectBindFailure(e);
        EXPECT_EQ(input.unread(), "\nx");
    }
    exports.expectUntouched();
    EXPECT_TRUE(sim::state().calls.empty());
}

// A pipe that stays open would never end a read: the exports return without one.
TEST_F(BindFailureTest, ConvertibleExportsReturnAtOnceWhenStandardInputIsAnOpenPipe) {
    ConvertibleCalls exports;
    for (const ExportCall& e : exports.calls()) {
        SCOPED_TRACE(e.name);
        int ends[2];
#if defined(_WIN32)
        ASSERT_EQ(_pipe(ends, 256, _O_BINARY), 0);
#else
        ASSERT_EQ(pipe(ends), 0);
#endif
        {
            StandardInput input(ends[0]);
            std::future<void> call = std::async(std::launch::async, [&] { expectBindFailure(e); });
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
    exports.expectUntouched();
}

#if !defined(_WIN32)
// On a terminal the convertible-bond exports wait for enter: one character, the rest of the
// line stays the host's. The other exports never wait.
TEST_F(BindFailureTest, OnATerminalTheConvertibleExportsReadOneCharacter) {
    ConvertibleCalls exports;
    std::vector<ExportCall> calls = exports.calls();
    std::vector<double> closes;
    calls.push_back({"get_SpecificEquityCloseData_FromChoice", [&] {
                         return get_SpecificEquityCloseData_FromChoice(
                             "a", "p", "2024-01-01", "2024-02-01", "600000.SH",
                             {makeDate(2024, 1, 5)}, closes);
                     },
                     false});
    for (const ExportCall& e : calls) {
        SCOPED_TRACE(e.name);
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
            expectBindFailure(e);
            // The terminal hands over a line at a time: the pause took the first line's one
            // character; the second line is still there.
            EXPECT_EQ(input.unread(), e.pauses ? "x\n" : "\nx\n");
        }
        close(user);
        close(terminal);
    }
    exports.expectUntouched();
    EXPECT_TRUE(closes.empty());
}
#endif

TEST_F(BindFailureTest, AtTheEndOfStandardInputTheConvertibleExportReturnsAtOnce) {
    StandardInputFrom input("");
    double presetValue = 0.0;
    std::vector<std::vector<double>> terms;
    std::vector<std::vector<std::string>> info;
    int status = 0;
    const Output output = captureOutput([&] {
        status = get_ConvertibleBondData_FromChoice("a", "p", "2024-04-15", "", presetValue,
                                                    terms, info);
    });
    EXPECT_EQ(status, kVendorEntryPointMissing);
    EXPECT_EQ(output.out, "GetProcAddress fail. Press enter...\n");
    EXPECT_EQ(presetValue, 2.5);
    EXPECT_EQ(releaseVendorLoads(), 0);
}

}  // namespace
}  // namespace tessal::testing
