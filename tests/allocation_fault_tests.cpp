// Memory exhaustion inside every export: for each allocation an ordinary call makes, a run
// in which exactly that allocation fails. Every run ends in the export's catch-all
// or succeeds; none crashes, and every vendor record handed out comes back. Each export is
// called directly and through the C interface, whose own copies in and out fail too. The sanitizer
// build runs this with LeakSanitizer, so nothing a failed run allocated may stay behind.

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/allocation_faults.h"
#include "support/data_exports.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

class AllocationFaultTest : public VendorTest, public ::testing::WithParamInterface<RoutedExport> {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        if (!kAllocationFaultsReachTheAdapter)
            GTEST_SKIP() << "the adapter DLL carries its own C++ runtime and allocator";
    }

    // One call of the export with its ordinary replies, the n-th allocation failing (none
    // when n is 0). The arguments are built before the count starts.
    struct Run {
        int status = 0;
        long allocations = 0;  // counted while the export ran
        Output console;
        Outputs outputs;
        bool loaded = false;  // the export loaded the vendor library
        bool faultRaised = false;
    };
    Run run(DataExport id, long n) {
        sim::resetScript();
        scriptReplies(typicalReplies(id));
        Run r;
        r.outputs = typicalOutputs(id);
        std::vector<std::string> arguments = typicalArguments(id);
        const auto runCounted = [&](const std::function<void()>& call) {
            if (n == 0)
                r.allocations = countAllocations(call);
            else
                r.faultRaised = runWithAllocationFault(n, call);
        };
        r.console = captureOutput([&] {
            if (GetParam().route == Route::kCInterface) {
                // The host's side of the call (its views and its copies of the results) is
                // not the library's to fail.
                CInterfaceCall c(id, std::move(arguments), r.outputs);
                runCounted([&] { r.status = c.call(); });
                c.finish();
            } else {
                runCounted([&] { r.status = callDataExport(id, std::move(arguments), r.outputs); });
            }
        });
        r.loaded = !sim::calls({"setcallback"}).empty();
        return r;
    }
};

TEST_P(AllocationFaultTest, EveryAllocationThatFailsEndsInTheCatchAll) {
    const DataExportInfo& info = dataExport(GetParam().id);
    const bool throughC = GetParam().route == Route::kCInterface;
    if (throughC) {
        // The C library keeps the containers it copies into from call to call: the count is
        // that of a call after one of the same shapes, as every faulted run is.
        run(info.id, 0);
        releaseVendorLoads();
    }
    const Run clean = run(info.id, 0);
    ASSERT_EQ(clean.status, 0);
    ASSERT_GT(clean.allocations, 0);
    EXPECT_EQ(releaseVendorLoads(), info.closesOnSuccess() ? 0 : 1);
    const std::string catchAll = info.catchAllLine();

    for (long n = 1; n <= clean.allocations; ++n) {
        SCOPED_TRACE(std::string(info.name) + ", allocation " + std::to_string(n) + " of " +
                     std::to_string(clean.allocations));
        const Run faulted = run(info.id, n);
        ASSERT_TRUE(faulted.faultRaised) << "the call never made its allocation " << n;
        if (faulted.status == 0) {
            // A failure the export could absorb: it then ends exactly as the clean run.
            EXPECT_EQ(faulted.console.out, clean.console.out);
            EXPECT_EQ(describe(faulted.outputs), describe(clean.outputs));
        } else {
            ASSERT_EQ(faulted.status, kUnexpectedError);
            // Whatever the clean run had written by then, then the export's own line.
            ASSERT_GE(faulted.console.out.size(), catchAll.size());
            const size_t before = faulted.console.out.size() - catchAll.size();
            EXPECT_EQ(faulted.console.out, clean.console.out.substr(0, before) + catchAll);
            // The C interface's copies of the results fail after the export's own exit,
            // which may have closed the session.
            if (!throughC || before < clean.console.out.size()) {
                EXPECT_TRUE(sim::calls({"stop"}).empty());
            }
            if (info.id == DataExport::kEachConvertibleBond ||
                info.id == DataExport::kEachConvertibleBondPath) {
                EXPECT_EQ(faulted.outputs.scalar, 0.0);
            }
            // The two parallel vectors never part.
            if (info.id == DataExport::kEquityCloseData) {
                EXPECT_EQ(faulted.outputs.dates.size(), faulted.outputs.numbers.size());
            }
        }
        EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
        // The catch-all leaves the session open; a run that failed before loading has none.
        // Through the C interface, a catch-all after the export's own closing exit.
        const bool closedBeforeCatchAll =
            throughC && info.closesOnSuccess() && !sim::calls({"stop"}).empty();
        const bool closes = (faulted.status == 0 && info.closesOnSuccess()) || closedBeforeCatchAll;
        EXPECT_EQ(releaseVendorLoads(), faulted.loaded && !closes ? 1 : 0);
    }
    std::printf("%s: %ld allocation points\n", info.name, clean.allocations);
    RecordProperty("allocations", static_cast<int>(clean.allocations));
}

INSTANTIATE_TEST_SUITE_P(DataExports, AllocationFaultTest, ::testing::ValuesIn(allRoutedExports()),
                         routedExportTestName);

TEST(AllocationFaultCwdTest, TestCwdReportsNoDirectoryWhenItsTextCannotBeHad) {
    if (!kAllocationFaultsReachTheAdapter)
        GTEST_SKIP() << "the adapter DLL carries its own C++ runtime and allocator";
    std::string directory = "previous";
    const long allocations = countAllocations([&] { test_cwd(directory); });
    const std::string whole = directory;
    ASSERT_FALSE(whole.empty());
    for (long n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        directory = "previous";
        std::string* returned = nullptr;
        ASSERT_TRUE(runWithAllocationFault(n, [&] { returned = &test_cwd(directory); }))
            << "test_cwd never made its allocation " << n;
        EXPECT_EQ(returned, &directory);
        // Either the whole directory or, out of memory, none; never the caller's old text.
        EXPECT_TRUE(directory.empty() || directory == whole) << directory;
    }
}

}  // namespace
}  // namespace tessal::testing
