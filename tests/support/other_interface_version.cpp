// A C interface library of another interface version, as a host might find one installed
// beside it: it answers tessal_interface_version with the next version and counts every
// other call that reaches it, which the face must never make.

#include "tessal/tessal_c.h"

extern "C" {

TESSAL_C_API int callsReached = 0;

TESSAL_C_API int TESSAL_C_CALL tessal_interface_version(void) {
    return TESSAL_C_INTERFACE_VERSION + 1;
}

TESSAL_C_API int TESSAL_C_CALL tessal_get_EquityCloseData_FromChoice(
    const char*, size_t, const char*, size_t, const char*, size_t, const char*, size_t, const char*,
    size_t, tessal_dates*, tessal_numbers*) {
    ++callsReached;
    return TESSAL_OK;
}

TESSAL_C_API tessal_string* TESSAL_C_CALL tessal_test_cwd(tessal_string* directory) {
    ++callsReached;
    return directory;
}

TESSAL_C_API int TESSAL_C_CALL tessal_session_open(const char*, size_t, const char*, size_t,
                                                   const char*, size_t,
                                                   const tessal_session_options*,
                                                   tessal_session**) {
    ++callsReached;
    return TESSAL_OK;
}

TESSAL_C_API int TESSAL_C_CALL tessal_session_close(tessal_session*) {
    ++callsReached;
    return TESSAL_OK;
}

TESSAL_C_API int TESSAL_C_CALL tessal_session_option_chains(tessal_session*, const char*, size_t,
                                                            const char*, size_t, const tessal_text*,
                                                            size_t, tessal_option_chains*) {
    ++callsReached;
    return TESSAL_OK;
}

TESSAL_C_API void TESSAL_C_CALL tessal_free_option_chains(tessal_option_chains*) {}
TESSAL_C_API void TESSAL_C_CALL tessal_free_numbers(tessal_numbers*) {}
TESSAL_C_API void TESSAL_C_CALL tessal_free_dates(tessal_dates*) {}
TESSAL_C_API void TESSAL_C_CALL tessal_free_string(tessal_string*) {}

}  // extern "C"
