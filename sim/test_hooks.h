#pragma once

// What a test does to the vendor simulator beside scripting it: fires connection events,
// records in-process, carries out a faults file, holds a thread inside a query, watches the
// login record, and asks whether the simulator is running on this thread.

#include <optional>
#include <string>
#include <vector>

#include "binding/eq_types.h"
#include "sim/sim_api.h"

namespace sim {

// Calls the registered connection callback with a message; returns its result, or -1
// when none is registered.
SIM_API int fireEvent(const EQMSG& message);

// Writes every call and event from now on to the recording at `path` (appended to, as the
// host-facing library's forward mode does), whichever mode answers them: a test records
// the market or its script in-process. Empty when it can, else why not. endRecording (and
// resetScript) stops it.
SIM_API std::string recordInto(const std::string& path);
SIM_API void endRecording();

// Carries out the faults file at `path` from now on (none: no faults), instead of the one
// TESSAL_SIM_FAULTS names (docs/fake-vendor.md); resetScript ends it. A file that cannot
// be used is reported on standard error, and every call then fails with statuses::kFaultsUnusable.
SIM_API void useFaults(const std::optional<std::string>& path);

// True while one of the simulator's entry points runs on this thread: what is allocated then
// is the vendor library's doing, not the adapter's (the allocation-fault tests skip it).
// The entry points run one at a time, from any thread.
SIM_API bool inVendorCall();

// ---- Holding a thread inside a query ---------------------------------------------------
//
// For tests of what a host does to a call under way (cancels its thread, forks beside it):
// after holdNextQuery, the next csd, css or sector, on whichever thread, waits before it
// does anything, outside the simulator's lock, until releaseHeldQuery (or resetScript).
// The wait sleeps, which is a point where a thread's cancellation acts.
SIM_API void holdNextQuery();
// True once a query is held; false when none is after `seconds`.
SIM_API bool waitForHeldQuery(double seconds);
SIM_API void releaseHeldQuery();

// --- The login record after `start` ---------------------------------------------------
// Watched, the simulator keeps the address of the login record each `start` is given and,
// at the next call of any other entry point (the same session's next step, while the
// record still lives), notes whether the record's password field is all zero; then it
// forgets the address. A test turns the watch on only where that next call comes within
// the session; resetScript turns it off.
SIM_API void watchLoginRecords();
// One entry per watched record followed by another call: true when its password was cleared.
SIM_API std::vector<bool> passwordsClearedAtNextCall();

}  // namespace sim
