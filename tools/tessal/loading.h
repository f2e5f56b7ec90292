#pragma once

// Loading for a run: the vendor library the command line names (or the recorder or the
// replaying simulator in its place), then the adapter, or for a session the C interface
// library.

#include <optional>

#include "tools/tessal/adapter.h"
#include "tools/tessal/command_line.h"

namespace tessal::tool {

// The adapter the run loads: --library's, else the default.
std::string adapterPath(const Invocation& invocation);

// The adapter's exports; none, with the line written, when a library cannot be loaded.
std::optional<AdapterExports> loadLibraries(const Invocation& invocation);

// The C interface library's session functions (at `path`); none, with the line written,
// when a library cannot be loaded.
std::optional<SessionFunctions> loadSessionLibraries(const Invocation& invocation,
                                                     const std::string& path);

}  // namespace tessal::tool
