// Connection events that the vendor library reports after an export has returned with its
// session left open, and between two calls: each event writes its lines and touches
// nothing else, whatever its code.

#include <string>
#include <vector>

#include "support/connection_events.h"
#include "support/data_exports.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

// Everything an event must leave alone.
struct Snapshot {
    std::string outputs;
    size_t callsOtherThanErrorTexts;
    int recordsHandedOut, recordsReleased, loads, unloads;
    size_t replies;
    std::string directory;

    static Snapshot take(const Outputs& outputs) {
        const sim::State& s = sim::state();
        size_t calls = 0;
        for (const sim::Call& call : s.calls) calls += call.name != "geterrstring";
        return {describe(outputs), calls,     s.recordsHandedOut, s.recordsReleased,
                s.loads,           s.unloads, s.replies.size(),   workingDirectory()};
    }
    bool operator==(const Snapshot& o) const {
        return outputs == o.outputs && callsOtherThanErrorTexts == o.callsOtherThanErrorTexts &&
               recordsHandedOut == o.recordsHandedOut && recordsReleased == o.recordsReleased &&
               loads == o.loads && unloads == o.unloads && replies == o.replies &&
               directory == o.directory;
    }
};

class ConnectionEventAfterReturnTest : public VendorTest,
                                       public ::testing::WithParamInterface<DataExport> {
protected:
    // Fires every event, and events the callback must pass over, checking each one's lines.
    void fireEveryEvent(const Outputs& outputs) {
        const Snapshot before = Snapshot::take(outputs);
        for (const EventLine& event : kEventLines) {
            SCOPED_TRACE("event " + std::to_string(event.code));
            sim::state().errorTexts[event.code] = "vendor text " + std::to_string(event.code);
            int result = -1;
            const Output console = captureOutput([&] {
                result = sim::fireEvent(EQMSG{1, 0, event.code, 7, 0});
            });
            EXPECT_EQ(result, 0);
            EXPECT_EQ(console.out, eventOutput(event.code, sim::state().errorTexts[event.code]));
            EXPECT_EQ(console.err, "");
            // Not a connection event: another kind, another channel, or no message.
            for (const EQMSG& other : {EQMSG{1, 1, event.code, 7, 0}, EQMSG{1, 0, event.code, 7, 2},
                                       EQMSG{1, -1, event.code, 7, -1}}) {
                const Output passedOver = captureOutput([&] { result = sim::fireEvent(other); });
                EXPECT_EQ(result, 0);
                EXPECT_EQ(passedOver.out, kEventBanner);
            }
        }
        sim::state().nullErrorText = true;
        const Output withoutText = captureOutput([&] {
            sim::fireEvent(EQMSG{0, 0, 10001009, 0, 0});
        });
        EXPECT_EQ(withoutText.out, eventOutput(10001009, ""));
        sim::state().nullErrorText = false;
        const Output nullMessage =
            captureOutput([&] { EXPECT_EQ(sim::state().callback(nullptr, nullptr), 0); });
        EXPECT_EQ(nullMessage.out, kEventBanner);
        EXPECT_TRUE(Snapshot::take(outputs) == before) << "an event touched more than the console";
    }

    // An ordinary call whose exit leaves the session open: success, or for the export that
    // closes on success, a login that fails (which leaves the library loaded).
    Outputs callLeavingTheSessionOpen(DataExport id) {
        const DataExportInfo& info = dataExport(id);
        if (info.closesOnSuccess())
            sim::state().startResults = {1, 1};
        else
            scriptReplies(typicalReplies(id));
        Outputs outputs = typicalOutputs(id);
        Output console;
        const int status = callCapturing(id, typicalArguments(id), outputs, console);
        EXPECT_EQ(status, info.closesOnSuccess() ? kLoginFailed : 0);
        return outputs;
    }
};

TEST_P(ConnectionEventAfterReturnTest, EveryEventWritesItsLinesAndTouchesNothingElse) {
    const Outputs outputs = callLeavingTheSessionOpen(GetParam());
    ASSERT_NE(sim::state().callback, nullptr);
    fireEveryEvent(outputs);
    EXPECT_EQ(releaseVendorLoads(), 1);
}

TEST_P(ConnectionEventAfterReturnTest, EventsBetweenCallsLeaveTheNextCallAsIfNoneCame) {
    const DataExport first = GetParam();
    const Outputs firstOutputs = callLeavingTheSessionOpen(first);
    fireEveryEvent(firstOutputs);

    // The next call, of another export, runs exactly as on a quiet line.
    const DataExport next = first == DataExport::kEquityCloseData ? DataExport::kOptionData
                                                                  : DataExport::kEquityCloseData;
    sim::resetScript();
    scriptReplies(typicalReplies(next));
    Outputs nextOutputs = typicalOutputs(next);
    Output console;
    const int status = callCapturing(next, typicalArguments(next), nextOutputs, console);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(console.out, kDefaultLoginOutput);
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
    EXPECT_EQ(sim::calls({"setcallback"}).size(), 1u);
    fireEveryEvent(nextOutputs);
    // Both sessions were left open.
    EXPECT_EQ(releaseVendorLoads(), 2);
}

INSTANTIATE_TEST_SUITE_P(DataExports, ConnectionEventAfterReturnTest,
                         ::testing::ValuesIn(allDataExports()), exportTestName);

}  // namespace
}  // namespace tessal::testing
