#pragma once

// The command line from rows: one row per option and one per command. The parser, the
// help texts and the messages for a mistyped name all read the same rows.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessal::tool {

// Which commands take an option.
enum class Scope {
    kGlobal,   // every command
    kCommand,  // the commands that name it
};

struct OptionRow {
    const char* name;   // without the leading "--"
    const char* value;  // what its value is called in the help ("D", "PATH"); null: a flag
    Scope scope;
    const char* help;                 // what it does; a command may say what it means there
    const char* shortName = nullptr;  // "-h"
};

// An option a command takes: its row, and what it means in this command where that differs
// from the row's help (a date is a trade date in one command, a valuation date in another).
struct CommandOption {
    const OptionRow* row;
    const char* meaning = nullptr;

    const char* help() const { return meaning != nullptr ? meaning : row->help; }
};

// A command's form: the parts of its row that the parser and the help texts read.
struct CommandForm {
    const char* name;
    const char* arguments;  // "CODE [DATE...]", "" for none
    std::size_t minArguments;
    std::size_t maxArguments;
    const char* summary;      // the tool's help: what it shows, lines after the first indented
    const char* description;  // the command's help
    std::vector<CommandOption> options;
    // Makes the command's help when it is shown, in place of `description` (null), for a
    // help that asks a library; null for the others.
    std::string (*describe)() = nullptr;
};

struct UsageError {
    std::string message;
    bool pointToHelp = true;  // a mistake in the command line's form, not in its values
};

struct Invocation {
    std::string command;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> options;  // options with a value, by name
    std::set<std::string> flags;                 // options without one

    // The value of an option with a value, if given; whether a flag is given.
    std::optional<std::string> text(const OptionRow& option) const;
    bool has(const OptionRow& option) const { return flags.count(option.name) != 0; }
};

// Reads the words after the program's name: options anywhere, "--" ends them. Throws
// UsageError for an option that is not in `options`, or one that lacks its value.
Invocation parseCommandLine(const std::vector<std::string>& words,
                            const std::vector<const OptionRow*>& options);

// Throws UsageError unless the invocation fits the command: its options are global or the
// command's, its arguments as many as it takes.
void checkInvocation(const Invocation& invocation, const CommandForm& form,
                     const std::vector<const OptionRow*>& options);

// The tool's help: `intro`, the commands, the global options, then `outro`.
std::string toolHelp(const std::string& intro, const std::vector<const CommandForm*>& commands,
                     const std::vector<const OptionRow*>& options, const std::string& outro);

// A command's help: its usage line, its description and its own options.
std::string commandHelp(const CommandForm& form);

// The candidate a mistyped `word` most likely meant: one that it begins, else the nearest
// by edit distance when that is small; empty when none is near.
std::string closest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace tessal::tool
