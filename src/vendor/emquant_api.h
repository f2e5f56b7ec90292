#pragma once

// The vendor library's entry points, bound by name into one process-wide table. Only the
// session (which binds it) and the record code (which queries through it) include this.

#include "platform/platform.h"
#include "vendor/eq_types.h"

namespace tessal::vendor {

// Every entry point, in binding order, with the form this library calls it by.
struct EmQuantApi {
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    returnType(EQ_CALL* name) params = nullptr;
#include "vendor/entry_points.def"
};

// Looks up every entry point with `find(name)` (a function's address or null) into
// `table`, all before any is tested; the name of the first that did not resolve, or null
// when every one did.
template <class Find>
const char* bindEntryPoints(EmQuantApi& table, Find&& find) {
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    table.name = reinterpret_cast<decltype(table.name)>(find(#name));
#include "vendor/entry_points.def"
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    if (table.name == nullptr) return #name;
#include "vendor/entry_points.def"
    return nullptr;
}

// The process-wide table, rebound by every session. Meaningful only while the vendor
// library is loaded.
extern EmQuantApi emQuantApi;

// Looks up every entry point of `library` into `emQuantApi`, all before any is tested;
// true when every one resolved.
bool bindEmQuantApi(platform::LibraryHandle library);

}  // namespace tessal::vendor
