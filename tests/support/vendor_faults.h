#pragma once

// The faults a vendor reply can carry, applied one at a time to an ordinary reply: the
// fault matrix runs every one at every query of every export, the soak test mixes them.

#include <string>
#include <vector>

#include "sim/sim_control.h"

namespace tessal::testing {

enum class Fault {
    kFailed,              // a non-zero status
    kFailedWithRecord,    // a non-zero status, and a record all the same
    kValueCountAbove,     // one value more counted than codes x indicators x dates
    kValueCountBelow,     // one value fewer
    kNoValues,            // a value count of 0
    kNoCodes,             // an empty code list (and so no values)
    kNoDates,             // an empty date list (and so no values)
    kNegativeCounts,      // every count -2^31, lists and values as they were
    kCountsWithoutLists,  // no code and date lists, their counts 2^31 - 1; values as they were
    kSwappedKinds,        // every number sent as its text, every text as a number
    kEmptyType,           // every value of type 0
    kTypeBelowRange,      // every value of type -1
    kTypeAboveRange,      // every value of type 15
};

const std::vector<Fault>& allFaults();
const char* nameOf(Fault fault);

// The vendor's status for a failed query.
inline constexpr int kVendorError = 10002008;
// What a text value becomes when the kinds are swapped, and the text it then reads as.
inline constexpr double kNumberForText = 7.25;
inline const std::string kNumberForTextText = "         7.250";
inline const std::string kEmptyValueText = "        --";

// The ordinary reply (which holds a record) with the fault applied.
sim::Reply withFault(const sim::Reply& ordinary, Fault fault);

}  // namespace tessal::testing
