// A library of another build uses the vendor library in this process before this build's
// libraries are loaded: neither may share the vendor library's state with it, so each
// refuses every call that would load the vendor library, calling nothing, with one line
// naming itself and that library. This program stands for the other build's library: it
// publishes a state of another kind first, then loads the adapter and the C interface
// library as a host that loads them by file name does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/process_wide.h"
#include "sim/sim_control.h"
#include "support/console_capture.h"
#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

namespace tessal::testing {
namespace {

// The line of a library refused beside `other`; the library's own name ends with `fileName`.
void expectRefusalLine(const std::string& console, const std::string& fileName,
                       const std::string& other) {
    const std::string rest = " refused to call the vendor library: " + other +
                             ", a library of another build, calls it in this process\n";
    ASSERT_GT(console.size(), rest.size()) << console;
    EXPECT_EQ(console.substr(console.size() - rest.size()), rest) << console;
    const std::string library = console.substr(0, console.size() - rest.size());
    EXPECT_EQ(library.find('\n'), std::string::npos) << "more than one line: " << console;
    ASSERT_GE(library.size(), fileName.size()) << console;
    EXPECT_EQ(library.substr(library.size() - fileName.size()), fileName) << console;
}

TEST(ForeignBuildTest, EveryVendorCallOfEitherLibraryIsRefusedWithOneLineNamingBoth) {
    sim::resetScript();
    const int loads = sim::state().loads;
    int otherState = 0;
    const std::string other = platform::thisLibraryFile();
    ASSERT_FALSE(other.empty());
    ASSERT_EQ(platform::publishOnce("TESSAL_VENDOR_STATE", &otherState, "v0.0.0").address,
              &otherState);

    host::Library adapter(TESSAL_ADAPTER_FILE);
    ASSERT_TRUE(adapter.loaded()) << adapter.error();
    const auto closes =
        adapter.entryPoint<get_EquityCloseData_FromChoice_fn>("get_EquityCloseData_FromChoice");
    ASSERT_NE(closes, nullptr);
    std::vector<Date> dates;
    std::vector<double> values;
    int status = 0;
    Output console = captureOutput([&] {
        status = closes("acct", "pw", "2024-03-01", "2024-03-15", "600000.SH", dates, values);
    });
    EXPECT_EQ(status, kVendorInUseByOtherLibrary);
    expectRefusalLine(console.out, TESSAL_ADAPTER_FILE_NAME, other);

    host::Library cLibrary(TESSAL_C_LIBRARY_FILE);
    ASSERT_TRUE(cLibrary.loaded()) << cLibrary.error();
    const auto cCloses = cLibrary.entryPoint<decltype(&tessal_get_EquityCloseData_FromChoice)>(
        "tessal_get_EquityCloseData_FromChoice");
    const auto open = cLibrary.entryPoint<decltype(&tessal_session_open)>("tessal_session_open");
    ASSERT_NE(cCloses, nullptr);
    ASSERT_NE(open, nullptr);
    tessal_dates cDates{};
    tessal_numbers cValues{};
    console = captureOutput([&] {
        status = cCloses("acct", 4, "pw", 2, "2024-03-01", 10, "2024-03-15", 10, "600000.SH", 9,
                         &cDates, &cValues);
    });
    EXPECT_EQ(status, TESSAL_VENDOR_IN_USE_BY_OTHER_LIBRARY);
    expectRefusalLine(console.out, TESSAL_C_LIBRARY_FILE_NAME, other);
    tessal_session* session = nullptr;
    console =
        captureOutput([&] { status = open("acct", 4, "pw", 2, nullptr, 0, nullptr, &session); });
    EXPECT_EQ(status, TESSAL_VENDOR_IN_USE_BY_OTHER_LIBRARY);
    EXPECT_EQ(session, nullptr);
    expectRefusalLine(console.out, TESSAL_C_LIBRARY_FILE_NAME, other);

    EXPECT_TRUE(sim::calls().empty()) << "the vendor library was called";
    EXPECT_EQ(sim::state().loads, loads) << "the vendor library was loaded";
    EXPECT_EQ(otherState, 0);
}

}  // namespace
}  // namespace tessal::testing
