/*
 * Pairs exit statuses with the sentences that explain them, for the help to print. The help walks
 * the rows from first to last, so their order here is the order a reader sees.
 */
#include "tools/tessal/exit_status.h"

namespace tessal::tool {

const std::vector<ExitStatusRow>& exitStatusRows() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and callers need no copy.
    static const std::vector<ExitStatusRow> rows{
        {ExitStatus::kSuccess, "success"},
        {ExitStatus::kFailureStatus,
         "the adapter returned a failure status (the line gives the status and what it "
         "means), also -1 when the adapter cannot load the vendor library; or a replay had no "
         "answer to the call (then the simulator's line naming the query is the only one)"},
        {ExitStatus::kUsage,
         "bad arguments, also a --record file that cannot be written (a missing folder, not a "
         "regular file: refused before any call) and a trace of a file that is no recording; "
         "a mistake in the command line's form is followed by \"Try 'tessal --help'.\""},
        {ExitStatus::kCannotLoad,
         "the adapter library (for morning the C interface library), the vendor library given "
         "with --vendor, the recording library or the simulator could not be loaded, or the "
         "--replay file does not exist"},
    };
    return rows;
}

}  // namespace tessal::tool
