/*
 * Fills the shared table by name lookup; a failed bind still overwrites every entry.
 */
#include "vendor/emquant_api.h"

namespace tessal::vendor {

EmQuantApi emQuantApi;

bool bindEmQuantApi(platform::LibraryHandle library) {
    return bindEntryPoints(emQuantApi, [library](const char* name) {
               return platform::findEntryPoint(library, name);
           }) == nullptr;
}

}  // namespace tessal::vendor
