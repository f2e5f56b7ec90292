// The recording library's entry points under the vendor library's names, forwarded to the
// recorder. The adapter binds every one; the nine it calls reach the real vendor library.

#include "recorder/recorder.h"

extern "C" {

#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    EQ_EXPORT returnType EQ_CALL name params { return tessal::recorder::name args; }
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name) \
    EQ_EXPORT int EQ_CALL name() { return tessal::recorder::unused(); }
#include "vendor/entry_points.def"

}  // extern "C"
