// The simulator library, built under the vendor library's file name: every vendor entry
// point, forwarded to the simulator's engine. Built a second time without one entry point
// (SIM_OMIT_CEC) to stand for an incomplete vendor library.

#include "sim/sim_engine.h"

#if defined(_WIN32)
#define SIM_EXPORT __declspec(dllexport)
#else
#define SIM_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Constructed when the library is really loaded, destroyed when it is really unloaded.
struct LoadCounter {
    LoadCounter() { sim::engine::onLoad(); }
    ~LoadCounter() { sim::engine::onUnload(); }
} loadCounter;

}  // namespace

extern "C" {

SIM_EXPORT int EQ_CALL setserverlistdir(const char* directory) {
    return sim::engine::setserverlistdir(directory);
}
SIM_EXPORT int EQ_CALL setcallback(EQCallback callback) {
    return sim::engine::setcallback(callback);
}
SIM_EXPORT int EQ_CALL start(EQLOGININFO* login, const char* options, EQLogCallback log) {
    return sim::engine::start(login, options, log);
}
SIM_EXPORT int EQ_CALL stop() { return sim::engine::stop(); }
SIM_EXPORT const char* EQ_CALL geterrstring(int code, int language) {
    return sim::engine::geterrstring(code, language);
}
SIM_EXPORT int EQ_CALL csd(const char* codes, const char* indicators, const char* startDate,
                           const char* endDate, const char* options, EQDATA** result) {
    return sim::engine::csd(codes, indicators, startDate, endDate, options, result);
}
SIM_EXPORT int EQ_CALL css(const char* codes, const char* indicators, const char* options,
                           EQDATA** result) {
    return sim::engine::css(codes, indicators, options, result);
}
SIM_EXPORT int EQ_CALL sector(const char* sectorCode, const char* date, const char* options,
                              EQDATA** result) {
    return sim::engine::sector(sectorCode, date, options, result);
}
SIM_EXPORT int EQ_CALL releasedata(void* record) { return sim::engine::releasedata(record); }

#define SIM_UNUSED_ENTRY_POINT(name) \
    SIM_EXPORT int EQ_CALL name() { return sim::engine::unused(#name); }

SIM_UNUSED_ENTRY_POINT(setproxy)
SIM_UNUSED_ENTRY_POINT(tradedates)
SIM_UNUSED_ENTRY_POINT(getdate)
SIM_UNUSED_ENTRY_POINT(csq)
SIM_UNUSED_ENTRY_POINT(csqcancel)
SIM_UNUSED_ENTRY_POINT(csc)
SIM_UNUSED_ENTRY_POINT(cmc)
SIM_UNUSED_ENTRY_POINT(chmc)
SIM_UNUSED_ENTRY_POINT(cst)
SIM_UNUSED_ENTRY_POINT(ctr)
SIM_UNUSED_ENTRY_POINT(csqsnapshot)
SIM_UNUSED_ENTRY_POINT(cps)
SIM_UNUSED_ENTRY_POINT(pquery)
SIM_UNUSED_ENTRY_POINT(porder)
SIM_UNUSED_ENTRY_POINT(edb)
SIM_UNUSED_ENTRY_POINT(edbquery)
SIM_UNUSED_ENTRY_POINT(pcreate)
SIM_UNUSED_ENTRY_POINT(pdelete)
SIM_UNUSED_ENTRY_POINT(preport)
SIM_UNUSED_ENTRY_POINT(tradedatesnum)
SIM_UNUSED_ENTRY_POINT(cfn)
SIM_UNUSED_ENTRY_POINT(cfnquery)
SIM_UNUSED_ENTRY_POINT(cnq)
SIM_UNUSED_ENTRY_POINT(cnqcancel)
SIM_UNUSED_ENTRY_POINT(pctransfer)
SIM_UNUSED_ENTRY_POINT(cses)
SIM_UNUSED_ENTRY_POINT(chq)
SIM_UNUSED_ENTRY_POINT(chqcancel)
SIM_UNUSED_ENTRY_POINT(chqsnapshot)
SIM_UNUSED_ENTRY_POINT(cfc)
#if !defined(SIM_OMIT_CEC)
SIM_UNUSED_ENTRY_POINT(cec)
#endif

}  // extern "C"
