#pragma once

// What the recording library's entry points do; the exported functions under the vendor's
// names (recorder_shim.cpp) forward here. Includes no standard header, for the same
// reason as the simulator's engine: the shim declares names the C library also uses.

#include "vendor/eq_types.h"

namespace tessal::recorder {

// The entry points the adapter calls, in the vendor's calling forms.
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) returnType name params;
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name)
#include "vendor/entry_points.def"
// The entry points the adapter binds but never calls.
int unused();

}  // namespace tessal::recorder
