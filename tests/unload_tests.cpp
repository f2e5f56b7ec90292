// A host that loads the adapter by file name, calls it, and unloads it again while the
// vendor library stays loaded with the adapter's connection callback: the vendor's next
// event must still find the callback's code. And a host that unloads the C interface
// library: it stays, so that a thread inside a call never runs unmapped code.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "sim/sim_control.h"
#include "support/connection_events.h"
#include "support/console_capture.h"
#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

namespace tessal::testing {
namespace {

TEST(AdapterUnloadedByTheHost, TheVendorsNextEventStillWritesItsLines) {
    sim::resetScript();
    sim::state().errorTexts[10001009] = "connection lost";
    sim::state().replies.push_back(
        sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-15"}, {sim::float64(7.5)})));

    // The adapter, loaded and unloaded as a host does.
    host::Library adapter(TESSAL_ADAPTER_FILE);
    ASSERT_TRUE(adapter.loaded()) << adapter.error();
    const auto equityCloses =
        adapter.entryPoint<get_EquityCloseData_FromChoice_fn>("get_EquityCloseData_FromChoice");
    ASSERT_NE(equityCloses, nullptr);
    std::vector<Date> dates;
    std::vector<double> closes;
    std::optional<int> status;  // none until the call returns
    captureOutput([&] {
        status = equityCloses("acct", "pw", "2024-03-15", "2024-03-15", "600000.SH", dates, closes);
    });
    // Success leaves the vendor library loaded and logged in, the callback registered.
    ASSERT_EQ(status, kOk);
    ASSERT_EQ(closes, std::vector<double>{7.5});
    adapter.unload();
    ASSERT_GT(sim::state().loads, sim::state().unloads);
    ASSERT_NE(sim::state().callback, nullptr);

    int result = -1;
    const Output console = captureOutput([&] {
        result = sim::fireEvent(EQMSG{0, 0, 10001009, 0, 0});
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(console.out, eventOutput(10001009, "connection lost"));
}

TEST(CInterfaceUnloadedByTheHost, StaysLoadedFromItsLoadOn) {
    host::Library library(TESSAL_C_LIBRARY_FILE);
    ASSERT_TRUE(library.loaded()) << library.error();
    const auto version =
        library.entryPoint<decltype(&tessal_interface_version)>("tessal_interface_version");
    ASSERT_NE(version, nullptr);
    library.unload();
    ASSERT_TRUE(host::isLoaded(TESSAL_C_LIBRARY_FILE_NAME));
    EXPECT_EQ(version(), TESSAL_C_INTERFACE_VERSION);
}

}  // namespace
}  // namespace tessal::testing
