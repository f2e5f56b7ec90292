// A long run of mixed calls, as a host makes them day after day without restarting: every
// data export in turn, each call ordinary or with a vendor fault at one of its queries, a
// refused login or a failed allocation; 10,000 calls (TESSAL_SOAK_CALLS to change). The
// sessions the calls leave open stay open, as in a host. Resident memory, the heap in use
// and the vendor records not handed back must be as flat at the last call as after the
// first thousand. `./dev soak` runs it and reports the figures; it takes seconds, so the
// ordinary test run has it too.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/allocation_faults.h"
#include "support/data_exports.h"
#include "support/vendor_faults.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

struct Scenario {
    enum Kind { kOrdinary, kVendorFault, kLoginRefused, kAllocationFails } kind;
    DataExport id;
    size_t step = 0;
    Fault fault = Fault::kFailed;
    long allocation = 0;
};

// The allocations an ordinary call of the export makes, counted in one such call.
long allocationsOfAnOrdinaryCall(DataExport id) {
    sim::resetScript();
    scriptReplies(typicalReplies(id));
    Outputs outputs = typicalOutputs(id);
    std::vector<std::string> arguments = typicalArguments(id);
    long allocations = 0;
    captureOutput([&] {
        allocations = countAllocations([&] { callDataExport(id, std::move(arguments), outputs); });
    });
    return allocations;
}

// Every export's scenarios, the exports taking turns. The failed allocations are eight
// spread over those an ordinary call makes, so that each one is reached.
std::vector<Scenario> mixedScenarios() {
    std::vector<std::vector<Scenario>> perExport;
    for (const DataExportInfo& info : dataExports()) {
        std::vector<Scenario> own{{Scenario::kOrdinary, info.id},
                                  {Scenario::kLoginRefused, info.id}};
        for (size_t step = 0; step < typicalReplies(info.id).size(); ++step)
            for (Fault fault : allFaults())
                own.push_back({Scenario::kVendorFault, info.id, step, fault});
        const long allocations = allocationsOfAnOrdinaryCall(info.id);
        long previous = 0;
        for (long k = 1; k <= 8; ++k) {
            const long n = std::max(1L, k * allocations / 8);
            if (n > previous && n <= allocations)
                own.push_back({Scenario::kAllocationFails, info.id, 0, {}, n});
            previous = n;
        }
        perExport.push_back(std::move(own));
    }
    std::vector<Scenario> mixed;
    for (size_t i = 0;; ++i) {
        bool any = false;
        for (const auto& own : perExport) {
            if (i < own.size()) {
                mixed.push_back(own[i]);
                any = true;
            }
        }
        if (!any) return mixed;
    }
}

long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long heapInUseKilobytes() { return static_cast<long>(mallinfo2().uordblks / 1024); }

struct Figures {
    long residentKb, heapKb, openRecords;
};

TEST(SoakTest, TenThousandMixedCallsKeepMemoryAndOpenRecordsFlat) {
    const char* requested = std::getenv("TESSAL_SOAK_CALLS");
    const int calls = requested != nullptr ? std::atoi(requested) : 10000;
    ASSERT_GE(calls, 1000);
    const std::vector<Scenario> scenarios = mixedScenarios();
    std::map<int, int> statuses;
    long openRecords = 0;
    Figures afterFirstThousand{};

    releaseVendorLoads();
    for (int i = 0; i < calls; ++i) {
        const Scenario& s = scenarios[static_cast<size_t>(i) % scenarios.size()];
        sim::resetScript();
        std::vector<VendorStep> replies = typicalReplies(s.id);
        if (s.kind == Scenario::kVendorFault)
            replies[s.step].reply = withFault(replies[s.step].reply, s.fault);
        if (s.kind == Scenario::kLoginRefused) sim::state().startResults = {1, 2, 3, 4};
        scriptReplies(replies);
        Outputs outputs = typicalOutputs(s.id);
        std::vector<std::string> arguments = typicalArguments(s.id);
        int status = 0;
        bool faultRaised = true;
        captureOutput([&] {
            const auto call = [&] { status = callDataExport(s.id, std::move(arguments), outputs); };
            if (s.kind == Scenario::kAllocationFails && kAllocationFaultsReachTheAdapter)
                faultRaised = runWithAllocationFault(s.allocation, call);
            else
                call();
        });
        EXPECT_TRUE(faultRaised) << dataExport(s.id).name << " never made its allocation "
                                 << s.allocation;
        ++statuses[status];
        openRecords += sim::state().recordsHandedOut - sim::state().recordsReleased;
        if (i + 1 == 1000)
            afterFirstThousand = {residentKilobytes(), heapInUseKilobytes(), openRecords};
    }
    const Figures atTheEnd{residentKilobytes(), heapInUseKilobytes(), openRecords};
    const int sessionsLeftOpen = releaseVendorLoads();

    std::printf("soak: %d calls over %zu scenarios\n", calls, scenarios.size());
    for (const auto& [status, count] : statuses)
        std::printf("  status %6d: %d calls\n", status, count);
    std::printf(
        "  after 1,000 calls: resident %ld KiB, heap in use %ld KiB, records not handed back %ld\n",
        afterFirstThousand.residentKb, afterFirstThousand.heapKb, afterFirstThousand.openRecords);
    std::printf(
        "  after %d calls: resident %ld KiB, heap in use %ld KiB, records not handed back %ld\n",
        calls, atTheEnd.residentKb, atTheEnd.heapKb, atTheEnd.openRecords);
    std::printf("  sessions left open (vendor library loads outstanding): %d\n", sessionsLeftOpen);

    EXPECT_EQ(atTheEnd.openRecords, 0);
    EXPECT_EQ(afterFirstThousand.openRecords, 0);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine: its figures say nothing about
    // growth. LeakSanitizer checks at exit instead.
    std::printf("  memory not compared: AddressSanitizer build\n");
#else
    // Flat: what a few stray pages of the C library's buffers may add, no more.
    EXPECT_LE(atTheEnd.residentKb - afterFirstThousand.residentKb, 512);
    EXPECT_LE(atTheEnd.heapKb - afterFirstThousand.heapKb, 64);
#endif
}

}  // namespace
}  // namespace tessal::testing
