/*
 * Binds the vendor's functions by name from a loaded library; after a false result, the names
 * found stay set.
 */
#include "binding/entry_points.h"

namespace tessal::binding {

EntryPoints entryPoints;

bool bindLibrary(platform::LibraryHandle library) {
    return bindEntryPoints(entryPoints, [library](const char* name) {
               return platform::findEntryPoint(library, name);
           }) == nullptr;
}

}  // namespace tessal::binding
