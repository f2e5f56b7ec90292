#pragma once

// The vendor library's entry points as a table of function pointers, bound by name. The
// process's own table is the seam's alone (binding/seam.cpp); the fake vendor's forward mode
// binds one of its own.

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

}  // namespace tessal::binding
