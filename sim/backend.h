#pragma once

// What answers the vendor calls behind the engine (sim/engine.cpp). The engine takes every
// call: it holds the call lock, builds the call's argument texts once, runs the taps (the
// faults a host scripts, the recording), asks one backend, hands out the record the backend
// answers and takes it back. A backend only answers, one typed call (sim/vendor_calls.h) at
// a time:
//  - script: the tests' queues (sim/sim_control.h);
//  - market: the simulated market (sim/market.h);
//  - replay: the answers of a recording (sim/replay.h);
//  - forward: the real vendor library, loaded by its full path (sim/forward.cpp).

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "binding/eq_types.h"
#include "platform/host.h"
#include "sim/latency.h"
#include "sim/names.h"
#include "sim/recording.h"
#include "sim/vendor_calls.h"

namespace sim {

struct Layout;
struct Reply;

// Clears the login-record watch (resetScript).
void stopWatchingLoginRecords();

// A record laid out once, handed out many times (sim::prepare).
struct PreparedRecord {
    std::shared_ptr<const Layout> layout;
};

namespace rec = tessal::recording;

namespace engine {

class RecordTap;

// One call as the engine passes it on: its entry point and argument texts as a recording
// has them (start: the options only, and whether a login record was given).
struct CallTexts {
    rec::Call call;
    // The call's arguments in the test's call log when not those of `call` (start: the
    // login record's account and password too).
    std::optional<std::vector<std::optional<std::string>>> logged;

    const std::string& entryPoint() const { return call.entryPoint; }
};

// A backend's answer.
struct Answer {
    int status = 0;
    std::optional<RecordContents> record;  // laid out and handed out by the engine
    std::shared_ptr<const Layout> layout;  // a record laid out already (prepared)
    const char* text = nullptr;            // geterrstring; lives as long as the backend
    std::vector<rec::Event> eventsBefore;  // reported before the answer, in order
};

// Answers each entry point the adapter calls with its typed call and the call as a
// recording has it. The call's arguments are the adapter's, except that a query's result
// points at a record the backend may hand out itself (forward mode's), and start's log
// callback relays what the backend writes to the recording too. An entry point a backend
// does not answer on its own is answered by `otherwise`: status 0.
class Backend {
public:
    virtual ~Backend() = default;

#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args)          \
    virtual Answer answer(const entry::name&, const rec::Call& recorded) { \
        return otherwise(recorded);                                        \
    }
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name)
#include "binding/entry_points.def"

    virtual Answer otherwise(const rec::Call&) { return {}; }
    // releasedata of a record the backend handed out itself; none when it did not.
    virtual std::optional<int> release(void*) { return std::nullopt; }
};

Backend& scriptBackend();
Backend& marketBackend();
// Replay mode when a recording is chosen (replayRecording or TESSAL_SIM_REPLAY), else null.
Backend* replayBackend();
// In the host-facing library when TESSAL_RECORD_VENDOR or TESSAL_RECORD_FILE is set: the
// real vendor library, every call written to that file; else null.
Backend* forwardBackend();

// The record in the vendor's shapes, its counts handed out as given, also one that claims
// more than its list holds.
void layOut(const RecordContents& record, Layout& layout);
std::shared_ptr<const Layout> laidOut(const RecordContents& record);
// A reply of the script or the market as an answer.
Answer answerOf(const Reply& reply);

// Makes `tap` (or none) record every call and event from now on.
void useRecordTap(RecordTap* tap);

// ---- What the control library's hooks (sim/test_hooks.cpp) share with the engine ---------

// The run of one entry point (or of a test's hook) on this thread, holding the one call
// lock: the engine serves one at a time, whatever thread calls. The lock is recursive: the
// adapter's callbacks may call the vendor again inside a call.
class VendorCall {
public:
    VendorCall();
    ~VendorCall();
    VendorCall(const VendorCall&) = delete;
    VendorCall& operator=(const VendorCall&) = delete;

private:
    std::lock_guard<std::recursive_mutex> lock_;
};

// Whether one of the entry points runs on this thread.
bool inVendorCall();
// Carries out the faults file at `path` from now on (none: no faults).
void useFaultsFile(const std::optional<std::string>& path);
// The login record of a start, watched while a test asks; any other call looks at it.
void watchLoginRecord(const EQLOGININFO* login);
void checkWatchedLoginRecord();
// Waits, outside the lock, while a test holds the next query.
void holdIfAsked();

// The latency model of the market and the replay (sim/latency.h): useLatency's, else
// TESSAL_SIM_LATENCY's, read at the first call either answers. A setting that cannot be
// used is reported on standard error, and every call of theirs then fails with
// statuses::kLatencyUnusable, `problem` its error text.
struct LatencyTap {
    bool chosen = false;
    LatencyModel model;
    std::string problem;
};
LatencyTap& latencyTap();
// What was served since the last reset (serviceCounts), counted by the engine.
ServiceCounts& counts();

// Keeps the library holding the engine loaded for the life of the process: the adapter
// unloads the vendor library after some calls, and what the environment chose (a replay's
// place, a faults file's counts) lives in the library for hosts itself.
void keepLoaded();

// Reports a connection event to the adapter's callback (and to the recording).
int reportEvent(const EQMSG* message, void* userData);

// The recording tap: writes each call and event to an open recording. Made by forward
// mode from its environment, or by recordInto.
class RecordTap {
public:
    // Opens `path` for appending; empty when it can, else why not.
    std::string open(const std::string& path);
    // Appends a line; false once the recording failed (this write or an earlier one).
    bool write(const rec::Line& line);
    // Why calls fail; empty while they can be recorded.
    const std::string& problem() const { return problem_; }
    void fail(std::string problem);

private:
    static bool endsInLineFeed(const std::string& path);

    std::mutex mutex_;      // events may come on a vendor thread of their own
    bool newLine_ = false;  // the file ends in a torn line: the first line starts a new one
    std::string path_;
    std::string problem_;
    std::unique_ptr<tessal::host::AppendFile> file_;
};

}  // namespace engine
}  // namespace sim
