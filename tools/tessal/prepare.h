#pragma once

// Each command's preparation: its arguments and options read and checked (throwing
// UsageError) before anything is loaded, into the call it will make.

#include "tools/tessal/command_line.h"
#include "tools/tessal/command_table.h"
#include "tools/tessal/commands.h"

namespace tessal::tool {

PreparedCall prepareOptions(const Invocation& invocation);
PreparedCall prepareBonds(const Invocation& invocation);
PreparedCall prepareBondHistory(const Invocation& invocation);
PreparedCall prepareCloses(const Invocation& invocation);
PreparedCall prepareClosesOn(const Invocation& invocation);
PreparedCall prepareWorkingDirectory(const Invocation& invocation);
PreparedCall prepareMorning(const Invocation& invocation);
// Reads the recording now: a trace loads nothing.
PreparedCall prepareTrace(const Invocation& invocation);

// The account and password: each its option, else its environment variable, else empty.
VendorLogin loginOf(const Invocation& invocation);

}  // namespace tessal::tool
