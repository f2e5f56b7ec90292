#include "tools/tessal/loading.h"

#include <cstdio>
#include <string>

#include "tools/tessal/command_table.h"
#include "tools/tessal/system.h"
#include "tools/tessal/vendor_mode.h"

namespace tessal::tool {

std::optional<AdapterExports> loadLibraries(const Invocation& invocation) {
    std::string error, note;
    const bool prepared =
        prepareVendor({invocation.text(kVendorOption), invocation.text(kRecordOption),
                       invocation.text(kReplayOption)},
                      error, note);
    if (!note.empty()) write(stderr, "tessal: " + note + "\n");
    if (!prepared) {
        write(stderr, "tessal: " + error + "\n");
        return std::nullopt;
    }
    const std::string library = invocation.text(kLibraryOption).value_or(defaultAdapterPath());
    std::optional<AdapterExports> exports = loadAdapter(library, error);
    if (!exports)
        write(stderr, "tessal: cannot use the adapter library " + library + ": " + error +
                          "; give one with --library PATH\n");
    return exports;
}

}  // namespace tessal::tool
