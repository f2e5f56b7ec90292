#pragma once

// What every function of the C interface holds to: none is served from inside another call
// of this library (from a host's line callback), a host's line callback is entered as
// inside a call, and a refusal is one line.

#include <cstddef>
#include <string>

#include "tessal/tessal_c.h"

namespace tessal::c_interface {

// A text as the exports take it: empty for a size of 0, whatever the pointer.
std::string text(const char* data, size_t size);

// A host's line callback and what it passes it.
struct LineCallback {
    tessal_line_callback onLine = nullptr;
    void* user = nullptr;
};

// While alive, the calling thread is inside a call of this library, or inside a host's line
// callback (entered on a vendor thread too). A call made from there is refused: it would
// wait for the data-call lock that its own thread holds, or that a thread waiting for this
// one holds (a call writing a line waits for the callback to return).
class InsideCall {
public:
    InsideCall();
    ~InsideCall();
    InsideCall(const InsideCall&) = delete;
    InsideCall& operator=(const InsideCall&) = delete;

private:
    bool outer_;
};

// Whether the calling thread is inside a call (InsideCall).
bool insideACall();

// TESSAL_INTERFACE_REFUSED with its line when this thread is inside a call already, else 0.
// The line never reaches the callback that made the call (platform/console.h).
int refusedInsideACall(const char* function);

// TESSAL_INTERFACE_REFUSED, with the line "tessal_<function> refused: the <what> <name> is
// NULL".
int refuse(const char* function, const char* what, const char* name);

// The console's sink for a host's line callback (`user` is its LineCallback): the line
// converted from GBK to UTF-8, then the callback, entered as inside a call, so that a call
// it makes is refused. An exception it throws (a C callback compiled as C++), or the
// conversion's (no memory), is dropped here, where it would leave the C interface's
// callback: the line was handed over, and the code whose work wrote it keeps its own
// status. A cancelled thread's unwinding passes.
void passLine(void* user, const char* line, size_t size);

}  // namespace tessal::c_interface
