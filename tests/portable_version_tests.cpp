// The C++ face over a C interface library of another interface version: every call is
// refused with its line, and nothing of the library but its version is called.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_capture.h"
#include "tessal/portable.hpp"

extern "C" TESSAL_C_API int callsReached;

namespace tessal::testing {
namespace {

TEST(FaceOverAnotherInterfaceVersion, RefusesEveryCallWithItsLine) {
    const std::string refusal = " the C interface library has interface version " +
                                std::to_string(TESSAL_C_INTERFACE_VERSION + 1) +
                                ", this header needs " +
                                std::to_string(TESSAL_C_INTERFACE_VERSION) + "\n";
    std::vector<portable::Date> dates{portable::makeDate(2024, 3, 15)};
    std::vector<double> closes{7.5};
    std::string directory = "before";
    int status = 0;
    for (int call = 0; call < 2; ++call) {
        const Output console = captureOutput([&] {
            status = portable::get_EquityCloseData_FromChoice("a", "p", "2024-03-15", "2024-03-15",
                                                              "600000.SH", dates, closes);
        });
        EXPECT_EQ(status, TESSAL_INTERFACE_REFUSED);
        EXPECT_EQ(console.out,
                  "tessal/portable.hpp refused get_EquityCloseData_FromChoice:" + refusal);
    }
    EXPECT_EQ(dates.size(), 1u);
    EXPECT_EQ(closes, std::vector<double>{7.5});

    const Output console = captureOutput([&] { portable::test_cwd(directory); });
    EXPECT_EQ(console.out, "tessal/portable.hpp refused test_cwd:" + refusal);
    EXPECT_EQ(directory, "");

    // A session is not opened: its calls, and its destruction, call nothing either.
    const Output sessionConsole = captureOutput([&] {
        portable::Session session("a", "p");
        EXPECT_EQ(session.status(), TESSAL_INTERFACE_REFUSED);
        std::vector<portable::OptionChain> chains(1);
        EXPECT_EQ(session.optionChains("2024-02-15", "2024-03-15", {"510050.SH"}, chains),
                  TESSAL_SESSION_NOT_OPEN);
        EXPECT_TRUE(chains.empty());
    });
    EXPECT_EQ(sessionConsole.out, "tessal/portable.hpp refused Session:" + refusal);
    EXPECT_EQ(callsReached, 0);
}

}  // namespace
}  // namespace tessal::testing
