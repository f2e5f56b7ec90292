// The simulator library, built under the vendor library's file name: every vendor entry
// point, forwarded to the simulator's engine. Built a second time without one entry point
// (SIM_OMIT_CEC) to stand for an incomplete vendor library.

#include "sim/sim_engine.h"

#if defined(SIM_WITH_DEPENDENCY)
// A vendor library with a dependency of its own (the Windows tests of where that is looked
// for): the simulator imports this from a second library.
extern "C" __declspec(dllimport) int tessal_vendor_dependency();
#endif

namespace {

// Constructed when the library is really loaded, destroyed when it is really unloaded.
struct LoadCounter {
    LoadCounter() {
#if defined(SIM_WITH_DEPENDENCY)
        tessal_vendor_dependency();
#endif
        sim::engine::onLoad();
    }
    ~LoadCounter() { sim::engine::onUnload(); }
} loadCounter;

}  // namespace

extern "C" {

// Each entry point is declared exported first and then defined. The incomplete library
// declares cec under another name, so that cec itself stays internal to it.
#if defined(SIM_OMIT_CEC)
#define cec sim_omitted_cec
#endif
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    EQ_EXPORT returnType EQ_CALL name params;
#include "binding/entry_points.def"
#undef cec

#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    returnType EQ_CALL name params { return sim::engine::name args; }
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name) \
    int EQ_CALL name() { return sim::engine::unused(#name); }
#include "binding/entry_points.def"

}  // extern "C"
