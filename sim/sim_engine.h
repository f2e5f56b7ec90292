#pragma once

// What the simulator's exported entry points do; the shim library under the vendor's
// file name forwards every call here. Includes only the record types (and so <cstdint>):
// the shim declares entry points (getdate, ...) whose names the C library may also use.

#include "binding/eq_types.h"
#include "sim/sim_api.h"

namespace sim::engine {

SIM_API void onLoad();
SIM_API void onUnload();

// The entry points the adapter calls, in the vendor's calling forms.
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) SIM_API returnType name params;
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name)
#include "binding/entry_points.def"
// Entry points the adapter binds but never calls: recorded, and answered with a failure.
SIM_API int unused(const char* name);

}  // namespace sim::engine
