#pragma once

// The tool's command line as rows: one per option, one per command. The parser, both help
// texts and the suggestions for a mistyped name read them; the code reads an option
// through its row, never by a text.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/tessal/chart.h"
#include "tools/tessal/command_line.h"
#include "tools/tessal/commands.h"
#include "tools/tessal/exit_status.h"
#include "tools/tessal/report.h"

namespace tessal::tool {

// Taken by every command.
extern const OptionRow kFormatOption;
extern const OptionRow kAccountOption;
extern const OptionRow kPasswordOption;
extern const OptionRow kLibraryOption;
extern const OptionRow kVendorOption;
extern const OptionRow kRecordOption;
extern const OptionRow kReplayOption;
extern const OptionRow kVerboseOption;
extern const OptionRow kHelpOption;
extern const OptionRow kVersionOption;
// Taken by the commands that name them.
extern const OptionRow kDateOption;
extern const OptionRow kStartOption;
extern const OptionRow kServerListOption;
extern const OptionRow kFromOption;
extern const OptionRow kToOption;
extern const OptionRow kAllExpiriesOption;
extern const OptionRow kXOption;
extern const OptionRow kWideOption;
extern const OptionRow kChunkOption;
extern const OptionRow kCLibraryOption;

// What a command does once its arguments are read: call an export, show a report it made
// without the adapter, or run on its own (the morning run loads its library, writes its
// files and says how it went).
struct PreparedCall {
    std::function<Outcome(const CommandContext&)> call;
    std::optional<Report> report;
    std::function<ExitStatus(const Invocation&)> run;
};

// Whether a command's first argument is a security code, which the hint after a failure
// looks at.
enum class FirstArgument { kCode, kOther };

struct CommandRow {
    CommandForm form;
    PreparedCall (*prepare)(const Invocation&);  // reads every argument before anything loads
    std::string (*chart)(const Report&, const ChartChoices&);  // --format svg; null: no chart
    FirstArgument firstArgument;
};

const std::vector<const OptionRow*>& optionRows();
const std::vector<CommandRow>& commandRows();

// The row of `command`; throws UsageError, naming the nearest command, for another word.
const CommandRow& rowOf(const std::string& command);

// A command line read and checked: what the run does.
struct ParsedCommand {
    Invocation invocation;
    const CommandRow* row = nullptr;
    Format format = Format::kTable;
    ChartChoices chartChoices;
    PreparedCall prepared;
};

}  // namespace tessal::tool
