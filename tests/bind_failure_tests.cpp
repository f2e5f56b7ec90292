// Runs against a vendor library that lacks one entry point.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/vendor_test.h"
#include "tessal/TessalDataAPI.h"

#if defined(_WIN32)
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#define close _close
#else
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

// Standard input reads `input` until destroyed; what is left unread is then discarded.
class StandardInputFrom {
public:
    explicit StandardInputFrom(const std::string& input) : file_(temporaryFile()) {
        std::fwrite(input.data(), 1, input.size(), file_);
        std::fflush(file_);
        std::rewind(file_);
        saved_ = dup(fileno(stdin));
        dup2(fileno(file_), fileno(stdin));
        std::clearerr(stdin);
    }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

    // What the program has not read yet; reading it leaves standard input at its end.
    std::string unread() {
        std::string rest;
        for (int c = std::getchar(); c != EOF; c = std::getchar()) rest += static_cast<char>(c);
        return rest;
    }

    ~StandardInputFrom() {
        unread();  // stdin's buffer must not carry the file's bytes past this point
        std::clearerr(stdin);
        dup2(saved_, fileno(stdin));
        close(saved_);
        std::fclose(file_);
    }

private:
    std::FILE* file_;
    int saved_;
};

// The convertible-bond exports wait for enter after a bind failure.
TEST_F(BindFailureTest, ConvertibleExportsReadOneCharacterBeforeReturning) {
    double presetValue = 0.0;
    std::vector<std::vector<double>> rows{{1.0}};
    std::vector<std::vector<std::string>> info{{"kept"}};
    double dividendYield = -1.0;
    const struct {
        const char* name;
        std::function<int()> call;
    } exports[] = {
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
             return update_EachConvertibleBond_FromChoice_Path("a", "p", "dir", "2024-04-15",
                                                               "600000.SH", rows, dividendYield);
         }},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.name);
        StandardInputFrom input("\nx");
        int status = 0;
        const Output output = captureOutput([&] { status = e.call(); });
        EXPECT_EQ(status, kVendorEntryPointMissing);
        EXPECT_EQ(output.out, "GetProcAddress fail. Press enter...\n");
        EXPECT_EQ(input.unread(), "x");
        EXPECT_EQ(sim::state().loads, sim::state().unloads);
    }
    EXPECT_EQ(rows, std::vector<std::vector<double>>{{1.0}});
    EXPECT_EQ(info, std::vector<std::vector<std::string>>{{"kept"}});
    EXPECT_EQ(dividendYield, -1.0);
    EXPECT_EQ(presetValue, 2.5);
    EXPECT_TRUE(sim::state().calls.empty());
}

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
