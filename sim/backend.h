#pragma once

// What answers the vendor calls behind the engine (sim/engine.cpp). The engine takes every
// call: it holds the call lock, builds the call's argument texts once, runs the taps (the
// faults a host scripts, the recording), asks one backend, hands out the record the backend
// answers and takes it back. A backend only answers:
//  - script: the tests' queues (sim/sim_control.h);
//  - market: the simulated market (sim/market.h);
//  - replay: the answers of a recording (sim/replay.h);
//  - forward: the real vendor library, loaded by its full path (sim/forward.cpp).

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "sim/recording.h"
#include "sim/sim_control.h"
#include "vendor/eq_types.h"

namespace sim {

struct Layout;

// A record laid out once, handed out many times (sim::prepare).
struct PreparedRecord {
    std::shared_ptr<const Layout> layout;
};

// Clears the login-record watch (resetScript).
void stopWatchingLoginRecords();

namespace engine {

class RecordTap;
namespace rec = tessal::recording;

// One call as the engine passes it on: its entry point and argument texts as a recording
// has them (start: the options only, and whether a login record was given), and the
// arguments as the adapter gave them.
struct Request {
    rec::Call call;
    std::vector<const char*> texts;  // the text arguments as given
    EQLOGININFO* login = nullptr;    // start
    EQLogCallback log = nullptr;     // start: the vendor's log lines go here
    EQCallback callback = nullptr;   // setcallback
    int code = 0, language = 0;      // geterrstring
    void* record = nullptr;          // releasedata
    // The call's arguments in the test's call log when not those of `call` (start: the
    // login record's account and password too).
    std::optional<std::vector<std::optional<std::string>>> logged;

    const std::string& entryPoint() const { return call.entryPoint; }
};

// A backend's answer.
struct Answer {
    int status = 0;
    std::optional<rec::Record> record;     // laid out and handed out by the engine
    std::shared_ptr<const Layout> layout;  // a record laid out already (prepared)
    EQDATA* handedOut = nullptr;           // a record the backend handed out itself
    const char* text = nullptr;            // geterrstring; lives as long as the backend
    std::vector<rec::Event> eventsBefore;  // reported before the answer, in order
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual Answer answer(const Request& request) = 0;
    // releasedata of a record the backend handed out itself (Answer::handedOut); none
    // when it did not.
    virtual std::optional<int> release(void*) { return std::nullopt; }
};

Backend& scriptBackend();
Backend& marketBackend();
// Replay mode when a recording is chosen (replayRecording or TESSAL_SIM_REPLAY), else null.
Backend* replayBackend();
// In the host-facing library when TESSAL_RECORD_VENDOR or TESSAL_RECORD_FILE is set: the
// real vendor library, every call written to that file; else null.
Backend* forwardBackend();

// The record in the one model the engine lays out and the recordings hold; counts that
// claim more than a non-empty list holds are backed by zero-filled entries.
rec::Record modelOf(const Record& record);
void layOut(const rec::Record& record, Layout& layout);
// A reply of the script or the market as an answer.
Answer answerOf(const Reply& reply);

// Makes `tap` (or none) record every call and event from now on.
void useRecordTap(RecordTap* tap);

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

// The status of every call when a recording cannot be made; geterrstring says why.
constexpr int kCannotRecord = 10000401;

}  // namespace engine
}  // namespace sim
