/*
 * Finishes a run by writing diagnostics to standard error and, on success alone, the report to
 * standard output, so redirected output holds nothing but the report. The captured messages and
 * vendor lines come first, whatever the outcome. A failure then becomes one line made of the
 * status sentence, the status number and a hint drawn from the status or from the code the user
 * typed.
 */
#include "tools/tessal/result.h"

#include <cstdio>
#include <string>
#include <vector>

#include "sim/names.h"
#include "tools/tessal/loading.h"
#include "tools/tessal/system.h"

namespace tessal::tool {
namespace {

// What likely went wrong, and what to do, when a call failed; empty when nothing is known.
std::string failureHint(const ParsedCommand& command, int status) {
    const std::vector<std::string>& args = command.invocation.arguments;
    // This status is handled before the argument is looked at, as the form of a code has no
    // bearing on a library that did not load.
    if (status == kVendorLibraryNotLoaded) {
#if defined(_WIN32)
        const char* search = "this program's folder, then the folders of PATH";
        const char* variable = "PATH";
#else
        const char* search = "the folders of LD_LIBRARY_PATH, then the system's";
        const char* variable = "LD_LIBRARY_PATH";
#endif
        // Each hint brings its own leading punctuation, because it is appended directly after
        // "(status N)".
        return std::string(": it was looked for in ") + search + ", then as the simulator " +
               simulatorPath() + "; give one with --vendor PATH, or put its folder on " + variable;
    }
    if (command.row->firstArgument != FirstArgument::kCode || args.empty()) return {};
    const std::string& code = args[0];
    const std::size_t dot = code.rfind('.');
    if (dot == std::string::npos)
        return "; '" + code + "' has no exchange suffix: a code looks like 600000.SH or 000001.SZ";
    std::string upper = code;
    // Only the part from the last dot on is raised, so "600000.sh" suggests "600000.SH" and the
    // rest stays as typed. When nothing changes there is no hint.
    for (std::size_t i = dot; i < upper.size(); ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
    if (upper != code)
        return "; the exchange suffix of '" + code + "' is in lowercase: write " + upper +
               " (a code looks like 600000.SH or 000001.SZ)";
    return {};
}

}  // namespace

ExitStatus showResult(const ParsedCommand& command, const Captured& captured) {
    const Invocation& invocation = command.invocation;
    const bool verbose = invocation.has(kVerboseOption);
    const std::string& messages = captured.messages;
    if (verbose && !messages.empty()) {
        write(stderr, gbkToUtf8(messages));
        // Ends an unfinished last message, so that the lines after it start on their own.
        if (messages.back() != '\n') write(stderr, "\n");
    }
    write(stderr, captured.vendorLines);
    const Outcome& outcome = captured.outcome;
    if (outcome.status != kOk) {
        // A replay without the call's answer has said so in its own line; the failure that
        // follows from it would only mislead.
        if (invocation.text(kReplayOption) &&
            captured.vendorLines.find(sim::messages::kNoAnswer) != std::string::npos)
            return ExitStatus::kFailureStatus;
        std::string line = "tessal: " + invocation.command + ": " +
                           statusSentence(outcome.status, adapterPath(invocation)) + " (status " +
                           std::to_string(outcome.status) + ")";
        const std::string hint = failureHint(command, outcome.status);
        line += hint;
        // Verbose output is suggested only when no hint was found and there are messages that have
        // not been shown.
        if (hint.empty() && !verbose && !messages.empty())
            line += "; --verbose shows the adapter's messages";
        write(stderr, line + "\n");
        return ExitStatus::kFailureStatus;
    }
    // The chart function is called for kSvg alone; the terminal width matters only to a table
    // whose report allows its last column to be cut.
    write(stdout, command.format == Format::kSvg
                      ? command.row->chart(outcome.report, command.chartChoices)
                      : render(outcome.report, command.format, terminalWidth()));
    return ExitStatus::kSuccess;
}

}  // namespace tessal::tool
