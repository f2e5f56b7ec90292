// The recording library's entry points under the vendor library's names, forwarded to the
// recorder. The adapter binds every one; the nine it calls reach the real vendor library.

#include "recorder/recorder.h"

#if defined(_WIN32)
#define RECORDER_EXPORT __declspec(dllexport)
#else
#define RECORDER_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

RECORDER_EXPORT int EQ_CALL setserverlistdir(const char* directory) {
    return tessal::recorder::setserverlistdir(directory);
}
RECORDER_EXPORT int EQ_CALL setcallback(EQCallback callback) {
    return tessal::recorder::setcallback(callback);
}
RECORDER_EXPORT int EQ_CALL start(EQLOGININFO* login, const char* options, EQLogCallback log) {
    return tessal::recorder::start(login, options, log);
}
RECORDER_EXPORT int EQ_CALL stop() { return tessal::recorder::stop(); }
RECORDER_EXPORT const char* EQ_CALL geterrstring(int code, int language) {
    return tessal::recorder::geterrstring(code, language);
}
RECORDER_EXPORT int EQ_CALL csd(const char* codes, const char* indicators, const char* startDate,
                                const char* endDate, const char* options, EQDATA** result) {
    return tessal::recorder::csd(codes, indicators, startDate, endDate, options, result);
}
RECORDER_EXPORT int EQ_CALL css(const char* codes, const char* indicators, const char* options,
                                EQDATA** result) {
    return tessal::recorder::css(codes, indicators, options, result);
}
RECORDER_EXPORT int EQ_CALL sector(const char* sectorCode, const char* date, const char* options,
                                   EQDATA** result) {
    return tessal::recorder::sector(sectorCode, date, options, result);
}
RECORDER_EXPORT int EQ_CALL releasedata(void* record) {
    return tessal::recorder::releasedata(record);
}

#define RECORDER_UNUSED_ENTRY_POINT(name) \
    RECORDER_EXPORT int EQ_CALL name() { return tessal::recorder::unused(); }

RECORDER_UNUSED_ENTRY_POINT(setproxy)
RECORDER_UNUSED_ENTRY_POINT(tradedates)
RECORDER_UNUSED_ENTRY_POINT(getdate)
RECORDER_UNUSED_ENTRY_POINT(csq)
RECORDER_UNUSED_ENTRY_POINT(csqcancel)
RECORDER_UNUSED_ENTRY_POINT(csc)
RECORDER_UNUSED_ENTRY_POINT(cmc)
RECORDER_UNUSED_ENTRY_POINT(chmc)
RECORDER_UNUSED_ENTRY_POINT(cst)
RECORDER_UNUSED_ENTRY_POINT(ctr)
RECORDER_UNUSED_ENTRY_POINT(csqsnapshot)
RECORDER_UNUSED_ENTRY_POINT(cps)
RECORDER_UNUSED_ENTRY_POINT(pquery)
RECORDER_UNUSED_ENTRY_POINT(porder)
RECORDER_UNUSED_ENTRY_POINT(edb)
RECORDER_UNUSED_ENTRY_POINT(edbquery)
RECORDER_UNUSED_ENTRY_POINT(pcreate)
RECORDER_UNUSED_ENTRY_POINT(pdelete)
RECORDER_UNUSED_ENTRY_POINT(preport)
RECORDER_UNUSED_ENTRY_POINT(tradedatesnum)
RECORDER_UNUSED_ENTRY_POINT(cfn)
RECORDER_UNUSED_ENTRY_POINT(cfnquery)
RECORDER_UNUSED_ENTRY_POINT(cnq)
RECORDER_UNUSED_ENTRY_POINT(cnqcancel)
RECORDER_UNUSED_ENTRY_POINT(pctransfer)
RECORDER_UNUSED_ENTRY_POINT(cses)
RECORDER_UNUSED_ENTRY_POINT(chq)
RECORDER_UNUSED_ENTRY_POINT(chqcancel)
RECORDER_UNUSED_ENTRY_POINT(chqsnapshot)
RECORDER_UNUSED_ENTRY_POINT(cfc)
RECORDER_UNUSED_ENTRY_POINT(cec)

}  // extern "C"
