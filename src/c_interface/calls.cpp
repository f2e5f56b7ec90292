#include "c_interface/calls.h"

#include <string_view>
#include <utility>

#include "api/forced_unwind.h"
#include "binding/login.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace tessal::c_interface {
namespace {

// The library keeps itself loaded from its load on: a host that unloads it while another
// thread is inside a call (copying its inputs, before any vendor session pins the
// library) would unmap the code that thread runs.
struct PinnedAtLoad {
    PinnedAtLoad() { platform::pinThisLibrary(); }
} pinnedAtLoad;

thread_local bool insideCall = false;

}  // namespace

std::string text(const char* data, size_t size) {
    return size == 0 ? std::string() : std::string(data, size);
}

InsideCall::InsideCall() : outer_(std::exchange(insideCall, true)) {}
InsideCall::~InsideCall() { insideCall = outer_; }

bool insideACall() { return insideCall; }

int refusedInsideACall(const char* function) {
    if (!insideCall) return 0;
    platform::consolePrintf("tessal_%s refused: called from inside a call of this library\n",
                            function);
    return TESSAL_INTERFACE_REFUSED;
}

int refuse(const char* function, const char* what, const char* name) {
    platform::consolePrintf("tessal_%s refused: the %s %s is NULL\n", function, what, name);
    return TESSAL_INTERFACE_REFUSED;
}

TESSAL_CATCHES_FORCED_UNWIND void passLine(void* user, const char* line, size_t size) {
    const InsideCall inside;
    const binding::InLineCallback forBothLibraries;
    const LineCallback& callback = *static_cast<const LineCallback*>(user);
    try {
        const std::string utf8 = platform::gbkToUtf8(std::string_view(line, size));
        callback.onLine(callback.user, utf8.data(), utf8.size());
    }
    TESSAL_PASS_FORCED_UNWIND
    catch (...) {
    }
}

}  // namespace tessal::c_interface
