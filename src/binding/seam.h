#pragma once

// The one way into the vendor library: every call this library makes into the vendor's
// entry points, an export's or a session's, its logins, queries and releases, is made here.
// The process's entry-point table is this seam's alone (an internal object of seam.cpp), so
// no other code can call the vendor around it. Each call is counted, by entry point.
//
// Calls are made on the calling thread; the data-call lock (binding/login.h) orders them,
// except the connection callback's error text, which the vendor may ask for on any thread.

#include <cstdint>
#include <string_view>

#include "binding/eq_types.h"
#include "binding/record.h"
#include "platform/platform.h"

namespace tessal::binding::seam {

// Binds every entry point of `library`, all looked up before any is tested; true when every
// one resolved. Each vendor login binds the library it loaded.
bool bind(platform::LibraryHandle library);

int setServerListDir(const char* directory);
int setCallback(EQCallback callback);
int start(EQLOGININFO* login, const char* options, EQLogCallback log);
int stop();
// The vendor's text of `code`, "" when it gives none.
const char* errorText(int code);
// errorText for the connection callback, on any thread, while another thread's login may
// bind the table anew: through the entry point the last complete bind found.
const char* callbackErrorText(int code);

// Asks the vendor `query`; the record, when one is handed out, goes back through release.
Reply ask(const Query& query);
void release(EQDATA* record);

// How many calls of the entry point named `name` this library has made through the seam
// since it was loaded, whatever their outcome: this library's own account of its vendor
// calls, which the vendor's account of them must match.
uint64_t calls(std::string_view name);

}  // namespace tessal::binding::seam
