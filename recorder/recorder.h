#pragma once

// What the recording library's entry points do; the exported functions under the vendor's
// names (recorder_shim.cpp) forward here. Includes no standard header, for the same
// reason as the simulator's engine: the shim declares names the C library also uses.

#include "vendor/eq_types.h"

namespace tessal::recorder {

int setserverlistdir(const char* directory);
int setcallback(EQCallback callback);
int start(EQLOGININFO* login, const char* options, EQLogCallback log);
int stop();
const char* geterrstring(int code, int language);
int csd(const char* codes, const char* indicators, const char* startDate, const char* endDate,
        const char* options, EQDATA** result);
int css(const char* codes, const char* indicators, const char* options, EQDATA** result);
int sector(const char* sectorCode, const char* date, const char* options, EQDATA** result);
int releasedata(void* record);
// The entry points the adapter binds but never calls.
int unused();

}  // namespace tessal::recorder
