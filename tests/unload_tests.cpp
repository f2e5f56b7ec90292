// A host that loads the adapter by file name, calls it, and unloads it again while the
// vendor library stays loaded with the adapter's connection callback: the vendor's next
// event must still find the callback's code.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "support/connection_events.h"
#include "support/console_capture.h"
#include "tessal/TessalDataAPI.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tessal::testing {
namespace {

// The adapter, loaded and unloaded as a host does.
class Adapter {
public:
    Adapter() {
#if defined(_WIN32)
        library_ = LoadLibraryA(TESSAL_ADAPTER_FILE);
#else
        library_ = dlopen(TESSAL_ADAPTER_FILE, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    bool loaded() const { return library_ != nullptr; }

    template <class Function>
    Function* entryPoint(const char* name) const {
#if defined(_WIN32)
        return reinterpret_cast<Function*>(
            reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library_), name)));
#else
        return reinterpret_cast<Function*>(dlsym(library_, name));
#endif
    }

    void unload() {
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(library_));
#else
        dlclose(library_);
#endif
        library_ = nullptr;
    }

private:
    void* library_ = nullptr;
};

TEST(AdapterUnloadedByTheHost, TheVendorsNextEventStillWritesItsLines) {
    sim::resetScript();
    sim::state().errorTexts[10001009] = "connection lost";
    sim::state().replies.push_back(sim::ok(sim::record(
        {"600000.SH"}, {"CLOSE"}, {"2024-03-15"}, {sim::float64(7.5)})));

    Adapter adapter;
    ASSERT_TRUE(adapter.loaded());
    const auto equityCloses =
        adapter.entryPoint<decltype(get_EquityCloseData_FromChoice)>("get_EquityCloseData_FromChoice");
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

}  // namespace
}  // namespace tessal::testing
