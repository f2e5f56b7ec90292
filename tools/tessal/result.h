#pragma once

// What a run shows once its call returned: the report in the chosen format, or one line
// that says what failed and, where it can tell, what to do.

#include "tools/tessal/capture.h"
#include "tools/tessal/command_table.h"
#include "tools/tessal/exit_status.h"

namespace tessal::tool {

// Writes the adapter's messages (with --verbose) and the fake vendor's lines to standard
// error, then the report to standard output or the failure line to standard error.
ExitStatus showResult(const ParsedCommand& command, const Captured& captured);

}  // namespace tessal::tool
