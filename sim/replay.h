#pragma once

// Replay mode of the simulator: every call answered from a recording made by the recorder
// (sim/recording.h), as the vendor library answered it then.
//
// A call is matched by its entry point and argument texts (start: whether it had a login
// record, never the account or password, so any login is accepted as the recorded one
// was); repeated calls get the recorded answers in the recorded order, and the last one
// again once those are used up. The connection events recorded before a call are reported
// to the registered callback when it is made. A query (csd, css, sector) or error text the
// recording lacks gets statuses::kNotInRecording (sim/names.h; an empty text) and one line on
// standard error naming it; the other entry points answer 0.
//
// Selected by replayRecording, or else by the environment variable TESSAL_SIM_REPLAY (the
// recording's path), read when the simulator is first called. It takes precedence over
// every other mode (sim/backend.h).

#include <string>

#include "sim/sim_api.h"

namespace sim {

// Answers from the recording at `path` from now on, from its first answers; a recording
// that cannot be read is reported on standard error and answers nothing.
SIM_API void replayRecording(const std::string& path);
// Back to the mode the simulator was in (resetScript also ends a replay).
SIM_API void endReplay();

}  // namespace sim
