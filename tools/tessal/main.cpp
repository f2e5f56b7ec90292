// tessal: calls the adapter's exports as a pricing host does and shows what they return.
// A run is parse, load, capture and show: each step in its own file.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tessal/common.h"
#include "tools/tessal/capture.h"
#include "tools/tessal/command_table.h"
#include "tools/tessal/exit_status.h"
#include "tools/tessal/help.h"
#include "tools/tessal/loading.h"
#include "tools/tessal/prepare.h"
#include "tools/tessal/result.h"
#include "tools/tessal/system.h"

namespace tessal::tool {
namespace {

// Refuses a wrong format by throwing UsageError, which parse turns into a message and kUsage.
Format formatOf(const Invocation& invocation, const CommandRow& row) {
    const std::string format = invocation.text(kFormatOption).value_or("table");
    if (format == "table") return Format::kTable;
    if (format == "csv") return Format::kCsv;
    if (format == "json") return Format::kJson;
    if (format != "svg")
        throw UsageError{"--format is table, csv, json or svg, not '" + format + "'"};
    // The name is known to be svg by now; whether it can be drawn depends on the command, whose
    // row has a null chart when it has none.
    if (row.chart == nullptr)
        throw UsageError{std::string(row.form.name) +
                         " has no chart: --format svg draws options, closes, closes-on and "
                         "bond-history"};
    return Format::kSvg;
}

// Runs whatever the format is, so a wrong --x is refused even for a table or csv, where no chart
// is drawn.
ChartChoices chartChoicesOf(const Invocation& invocation) {
    ChartChoices choices;
    choices.allExpiries = invocation.has(kAllExpiriesOption);
    const std::string x = invocation.text(kXOption).value_or("strike");
    if (x != "strike" && x != "moneyness")
        throw UsageError{"--x is strike or moneyness, not '" + x + "'"};
    choices.moneyness = x == "moneyness";
    return choices;
}

// The command on the command line; none, with `exit` set, when it asked for help or the
// version, or is wrong. Everything that can be checked is, before anything is loaded.
std::optional<ParsedCommand> parse(const std::vector<std::string>& words, ExitStatus& exit) {
    ParsedCommand command;
    try {
        command.invocation = parseCommandLine(words, optionRows());
        const Invocation& invocation = command.invocation;
        const bool help = invocation.has(kHelpOption);
        // Set before the early returns below, so that help and version end with success unless a
        // later line says otherwise.
        exit = ExitStatus::kSuccess;
        // Looked at first, so --version wins over --help and over a command given beside it.
        if (invocation.has(kVersionOption)) {
            write(stdout, "tessal " + std::to_string(TESSAL_VERSION_MAJOR) + "." +
                              std::to_string(TESSAL_VERSION_MINOR) + "." +
                              std::to_string(TESSAL_VERSION_PATCH) + "\n");
            return std::nullopt;
        }
        // Without a command the same text serves two cases: asked for with --help it is the
        // output, on standard output with success; for a bare `tessal` it is a complaint, on
        // standard error with kUsage.
        if (invocation.command.empty()) {
            write(help ? stdout : stderr, toolHelpText());
            exit = help ? ExitStatus::kSuccess : ExitStatus::kUsage;
            return std::nullopt;
        }
        command.row = &rowOf(invocation.command);
        // Comes before checkInvocation, so a command's help can be had without the arguments the
        // command itself needs.
        if (help) {
            write(stdout, commandHelp(command.row->form));
            return std::nullopt;
        }
        checkInvocation(invocation, command.row->form, optionRows());
        const std::optional<std::string> record = invocation.text(kRecordOption);
        // A replay takes its answers from a recording, so there is no vendor library to name and
        // nothing new to record. Either option beside --replay is refused rather than ignored.
        if (invocation.text(kReplayOption) && (record || invocation.text(kVendorOption)))
            throw UsageError{
                "--replay answers from the recording: no --record or --vendor with it"};
        command.format = formatOf(invocation, *command.row);
        command.chartChoices = chartChoicesOf(invocation);
        if (record) {
            // An empty answer means the file can be written. The false leaves out the pointer to
            // --help, since the fault lies in the folder or file and not in the form of the
            // command line.
            if (const std::string why = whyNotWritable(*record); !why.empty())
                throw UsageError{"cannot record into " + *record + ": " + why +
                                     "; give --record a file in an existing folder",
                                 false};
        }
        // Last, so the command's own preparation sees an invocation that has passed the checks
        // above; a UsageError it throws is reported in the same way as theirs.
        command.prepared = command.row->prepare(invocation);
        return command;
    } catch (const UsageError& error) {
        write(stderr, "tessal: " + error.message + "\n" +
                          (error.pointToHelp ? "Try 'tessal --help'.\n" : ""));
        exit = ExitStatus::kUsage;
        return std::nullopt;
    }
}

ExitStatus run(const std::vector<std::string>& words) {
    ExitStatus exit = ExitStatus::kSuccess;
    // `exit` counts only when no command comes back; otherwise the status comes from one of the
    // paths below.
    const std::optional<ParsedCommand> command = parse(words, exit);
    if (!command) return exit;
    // A command whose report is ready after parsing needs no library, so it ends here with
    // success.
    if (command->prepared.report) {
        write(stdout, render(*command->prepared.report, command->format, terminalWidth()));
        return ExitStatus::kSuccess;
    }
    // A command with a run of its own, such as a session, does its own loading and chooses its own
    // exit status. The steps below are for those that make a single capture through the adapter.
    if (command->prepared.run) return command->prepared.run(command->invocation);
    const std::optional<AdapterExports> exports = loadLibraries(command->invocation);
    // loadLibraries has already written the reason, so only the status is left to give.
    if (!exports) return ExitStatus::kCannotLoad;
    return showResult(*command, capture(command->prepared, *exports, loginOf(command->invocation)));
}

}  // namespace
}  // namespace tessal::tool

int main(int argc, char** argv) {
    // Comes before run, which may write help or an error while it is still parsing.
    tessal::tool::prepareTerminal();
    // Skips argv[0], the program's name, so the words begin with the first argument.
    return static_cast<int>(tessal::tool::run(std::vector<std::string>(argv + 1, argv + argc)));
}
