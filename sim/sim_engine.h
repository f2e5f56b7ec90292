#pragma once

// What the simulator's exported entry points do; the shim library under the vendor's
// file name forwards every call here. Includes no standard header: the shim declares
// entry points (getdate, ...) whose names the C library may also use.

#include "sim/sim_api.h"
#include "vendor/eq_types.h"

namespace sim::engine {

SIM_API void onLoad();
SIM_API void onUnload();

SIM_API int setserverlistdir(const char* directory);
SIM_API int setcallback(EQCallback callback);
SIM_API int start(EQLOGININFO* login, const char* options, EQLogCallback log);
SIM_API int stop();
SIM_API const char* geterrstring(int code, int language);
SIM_API int csd(const char* codes, const char* indicators, const char* startDate, const char* endDate,
        const char* options, EQDATA** result);
SIM_API int css(const char* codes, const char* indicators, const char* options, EQDATA** result);
SIM_API int sector(const char* sectorCode, const char* date, const char* options, EQDATA** result);
SIM_API int releasedata(void* record);
// Entry points the adapter binds but never calls: recorded, and answered with a failure.
SIM_API int unused(const char* name);

}  // namespace sim::engine
