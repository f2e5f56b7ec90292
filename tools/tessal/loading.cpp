/*
 * Loads what a run needs in a fixed order: the vendor library first, then either the adapter or
 * the C interface library. Each failure is written to standard error here, so a caller that gets
 * nothing back has only to choose its exit status.
 */
#include "tools/tessal/loading.h"

#include <cstdio>
#include <string>

#include "tools/tessal/command_table.h"
#include "tools/tessal/system.h"
#include "tools/tessal/vendor_mode.h"

namespace tessal::tool {

namespace {

// The vendor library of the command line, loaded first; false, with the line written, when
// it cannot be.
bool loadVendor(const Invocation& invocation) {
    std::string error, note;
    const bool prepared =
        prepareVendor({invocation.text(kVendorOption), invocation.text(kRecordOption),
                       invocation.text(kReplayOption)},
                      error, note);
    // A note can come with success as well as with failure, so it is written before the outcome is
    // looked at.
    if (!note.empty()) write(stderr, "tessal: " + note + "\n");
    if (!prepared) write(stderr, "tessal: " + error + "\n");
    return prepared;
}

}  // namespace

std::string adapterPath(const Invocation& invocation) {
    // value_or takes a ready value, so the default path is worked out even when --library is
    // given.
    return invocation.text(kLibraryOption).value_or(defaultAdapterPath());
}

std::optional<AdapterExports> loadLibraries(const Invocation& invocation) {
    // loadVendor has already written why it failed, so returning here adds no second error line,
    // and the adapter is not tried.
    if (!loadVendor(invocation)) return std::nullopt;
    std::string error;
    const std::string library = adapterPath(invocation);
    std::optional<AdapterExports> exports = loadAdapter(library, error);
    if (!exports)
        write(stderr, "tessal: cannot use the adapter library " + library + ": " + error +
                          "; give one with --library PATH\n");
    return exports;
}

std::optional<SessionFunctions> loadSessionLibraries(const Invocation& invocation,
                                                     const std::string& path) {
    // The invocation serves only the vendor options here; which C interface library to load is the
    // caller's choice, in `path`.
    if (!loadVendor(invocation)) return std::nullopt;
    std::string error;
    std::optional<SessionFunctions> functions = loadCLibrary(path, error);
    if (!functions)
        write(stderr, "tessal: cannot use the C interface library " + path + ": " + error +
                          "; give one with --c-library PATH\n");
    return functions;
}

}  // namespace tessal::tool
