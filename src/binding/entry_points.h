#pragma once

// The vendor library's entry points, bound by name into one process-wide table. Only the
// session (which binds it) and the record code (which queries through it) include this.

#include "binding/eq_types.h"
#include "platform/platform.h"

namespace tessal::binding {

// Every entry point, in binding order, with the form this library calls it by.
struct EntryPoints {
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    returnType(EQ_CALL* name) params = nullptr;
#include "binding/entry_points.def"
};

// Looks up every entry point with `find(name)` (a function's address or null) into
// `table`, all before any is tested; the name of the first that did not resolve, or null
// when every one did.
template <class Find>
const char* bindEntryPoints(EntryPoints& table, Find&& find) {
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    table.name = reinterpret_cast<decltype(table.name)>(find(#name));
#include "binding/entry_points.def"
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    if (table.name == nullptr) return #name;
#include "binding/entry_points.def"
    return nullptr;
}

// The process-wide table, rebound by every session. Meaningful only while the vendor
// library is loaded.
extern EntryPoints entryPoints;

// Looks up every entry point of `library` into `entryPoints`, all before any is tested;
// true when every one resolved.
bool bindLibrary(platform::LibraryHandle library);

}  // namespace tessal::binding
