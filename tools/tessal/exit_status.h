#pragma once

// The tool's exit statuses, listed once: the code returns them, the help and the README's
// table describe them from this list (a test compares the README with the help). Besides
// them, morning ends with 130 when Ctrl-C stops it, the status a shell gives a program that
// SIGINT ended.

#include <vector>

namespace tessal::tool {

enum class ExitStatus : int {
    kSuccess = 0,
    kFailureStatus = 1,  // the adapter returned a failure status
    kUsage = 2,          // the command line, or a file it names, is wrong
    kCannotLoad = 3,     // a library to load, or the recording to replay, missing
    kInterrupted = 130,  // morning stopped by Ctrl-C: 128 + SIGINT, not in the table
};

struct ExitStatusRow {
    ExitStatus status;
    const char* meaning;  // one sentence without its full stop, on one line
};

const std::vector<ExitStatusRow>& exitStatusRows();

}  // namespace tessal::tool
