#pragma once

// The vendor simulator's scripted mode and its call log. The state lives in the control
// library, which the test program links (and the simulator itself), so it survives the
// adapter loading and unloading the simulator. In scripted mode a test sets the result of
// each login attempt, the reply of each query (csd, css and sector share one queue, in call
// order) and the vendor's error texts; the simulator records every call with its text
// arguments, counts the records it hands out and gets back, and counts its real loads and
// unloads.

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "binding/eq_types.h"
#include "sim/builders.h"
#include "sim/sim_api.h"

namespace sim {

// One call made into the simulator: entry-point name and its arguments as text
// (nullopt for a null pointer). start records user name and password (nullopt without a
// login record), then the options.
struct Call {
    std::string name;
    std::vector<std::optional<std::string>> args;

    bool operator==(const Call& other) const { return name == other.name && args == other.args; }
};

struct State {
    bool scripted = false;
    std::deque<int> startResults;  // one per start; 0 when exhausted
    std::deque<Reply> replies;     // one per csd/css/sector; a failure when exhausted
    std::map<int, std::string> errorTexts;
    bool nullErrorText = false;  // geterrstring returns a null pointer

    bool marketLogsCalls = false;  // the market logs calls too
    std::vector<Call> calls;       // in scripted mode, or with marketLogsCalls
    int recordsHandedOut = 0;
    int recordsReleased = 0;
    int unknownReleases = 0;        // releasedata of a pointer not handed out (or twice)
    int unexpectedQueries = 0;      // queries made after the script ran out
    int loads = 0;                  // the simulator library was really loaded
    int unloads = 0;                // ... and really unloaded
    EQCallback callback = nullptr;  // as registered by setcallback
    // Whether a login is live: the last start succeeded and no stop or unload came after it.
    // The script and the market refuse a query without one (statuses::kNotLoggedIn).
    bool loggedIn = false;
};

SIM_API State& state();

// Clears the script, the call log, the counters (not loads/unloads; the service's counts
// too, sim/latency.h) and the login, ends a replay, a recording, faults and the latency
// model, and enters scripted mode.
SIM_API void resetScript();

// The calls recorded so far whose name is one of `names` (all calls when empty).
SIM_API std::vector<Call> calls(const std::vector<std::string>& names = {});

}  // namespace sim
