#pragma once

// Vendor replies built from a fuzz input, for the targets that drive the exports through
// the simulator: statuses, records with or without values, lists of any length up to a
// few entries, counts that disagree with their lists and with each other, values of any
// type code with any payload and text. A count above a list's length is backed by the
// simulator's zero-filled entries, so a trusting reader stays inside its storage.

#include <string>

#include "fuzz_input.h"
#include "sim/sim_control.h"

namespace tessal::fuzz {

// Texts as the vendor sends them: dates in every form, codes, coupon explanations, contract
// types; or any bytes.
std::string fuzzedText(FuzzInput& in);

sim::Reply fuzzedReply(FuzzInput& in);

// Starts a fresh script and queues up to `queries` fuzzed replies; queries beyond them are
// answered with the simulator's failure.
void scriptFuzzedReplies(FuzzInput& in, int queries);

// After an export returned: every record handed out came back, none was handed back that
// was not handed out, and the vendor library is left loaded exactly when the export's exit
// leaves the session open. Drops the loads left, for the next input.
void checkVendorAfterCall(bool sessionLeftOpen);

}  // namespace tessal::fuzz
