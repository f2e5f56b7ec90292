/*
 * Turns the words of a command line into an Invocation, holds it against one command's form and
 * lays out the help texts. parseCommandLine knows the option rows but no commands, so it accepts
 * an option the command does not take; checkInvocation refuses it later, once the caller has found
 * the command's form. A mistake found here leaves as a thrown UsageError, and help is returned as
 * a string, not printed. No state is kept between calls.
 */
#include "tools/tessal/command_line.h"

#include <algorithm>

namespace tessal::tool {
namespace {

// Matches whole words: the long form with its dashes added here, the short form as its row spells
// it, dash included. An abbreviation such as "--form" finds nothing and gives null.
const OptionRow* findOption(const std::vector<const OptionRow*>& options, const std::string& word) {
    for (const OptionRow* row : options) {
        if (word == std::string("--") + row->name) return row;
        if (row->shortName != nullptr && word == row->shortName) return row;
    }
    return nullptr;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

// Levenshtein distance kept in a single row: after pass i, row[j] is the distance from the first i
// characters of a to the first j of b. "dat" to "date" is 1.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, because it is the diagonal neighbour of the next
            // column.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// `left`, then `text` from column 27, its later lines indented as far.
std::string helpLine(const std::string& left, const std::string& text) {
    constexpr std::size_t kColumn = 27;
    std::string out = left;
    // A left part of 26 characters still leaves room for one space; from 27 on, the text starts on
    // a line of its own.
    if (out.size() + 1 > kColumn)
        out += "\n" + std::string(kColumn, ' ');
    else
        out += std::string(kColumn - out.size(), ' ');
    for (char c : text) out += c == '\n' ? "\n" + std::string(kColumn, ' ') : std::string(1, c);
    return out + "\n";
}

std::string optionWithValue(const OptionRow& row) {
    return std::string("--") + row.name +
           (row.value != nullptr ? std::string(" ") + row.value : "");
}

}  // namespace

std::optional<std::string> Invocation::text(const OptionRow& option) const {
    const auto found = options.find(option.name);
    return found != options.end() ? std::optional<std::string>(found->second) : std::nullopt;
}

Invocation parseCommandLine(const std::vector<std::string>& words,
                            const std::vector<const OptionRow*>& options) {
    Invocation invocation;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" and an empty word count as arguments, not options. The first such word is the
        // command wherever it stands, so "--verbose closes X" still names closes.
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            if (invocation.command.empty())
                invocation.command = word;
            else
                invocation.arguments.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Only a long option is split at "=", and only at the first one, so a value may hold more
        // of them. Without a split, npos makes substr take the whole word.
        const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        const std::string name = word.substr(0, equals);
        const OptionRow* row = findOption(options, name);
        if (row == nullptr) {
            std::vector<std::string> names;
            for (const OptionRow* option : options)
                names.push_back(std::string("--") + option->name);
            const std::string near = closest(name, names);
            throw UsageError{"unknown option " + name +
                             (near.empty() ? "" : " (did you mean " + near + "?)") +
                             "; the options are " + joined(names)};
        }
        if (row->value == nullptr) {
            if (equals != std::string::npos)
                throw UsageError{"option --" + std::string(row->name) + " takes no value"};
            // Stored under the row's long name, so "-v" and "--verbose" are the same entry for
            // has().
            invocation.flags.insert(row->name);
        } else if (equals != std::string::npos) {
            // "--date=" stores an empty value, which differs from an option not given. When an
            // option is repeated, the last value stays.
            invocation.options[row->name] = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            // The next word is taken as the value even when it begins with a dash; ++i keeps it
            // from being read again.
            invocation.options[row->name] = words[++i];
        } else {
            throw UsageError{"option --" + std::string(row->name) + " needs a value"};
        }
    }
    return invocation;
}

void checkInvocation(const Invocation& invocation, const CommandForm& form,
                     const std::vector<const OptionRow*>& options) {
    const auto takes = [&](const std::string& name) {
        for (const CommandOption& own : form.options)
            if (name == own.row->name) return true;
        for (const OptionRow* row : options)
            if (name == row->name && row->scope == Scope::kGlobal) return true;
        return false;
    };
    std::vector<std::string> given;
    // Valued options come first, then flags, each in name order, so the option reported is not
    // necessarily the first one typed.
    for (const auto& [name, value] : invocation.options) given.push_back(name);
    given.insert(given.end(), invocation.flags.begin(), invocation.flags.end());
    for (const std::string& name : given) {
        if (takes(name)) continue;
        std::vector<std::string> own;
        for (const CommandOption& option : form.options)
            own.push_back(std::string("--") + option.row->name);
        throw UsageError{std::string(form.name) + " takes no option --" + name +
                         (own.empty() ? "; it takes only the global options"
                                      : "; its own options: " + joined(own))};
    }
    // `arguments` is dereferenced here, so a form without arguments must hold "" and not null.
    const std::string usage = std::string("tessal ") + form.name +
                              (*form.arguments != '\0' ? std::string(" ") + form.arguments : "");
    const std::size_t count = invocation.arguments.size();
    if (count < form.minArguments)
        throw UsageError{std::string(form.name) + " needs an argument: " + usage};
    if (count > form.maxArguments)
        throw UsageError{std::string(form.name) + " takes no argument '" +
                         invocation.arguments[form.maxArguments] + "': " + usage};
}

std::string toolHelp(const std::string& intro, const std::vector<const CommandForm*>& commands,
                     const std::vector<const OptionRow*>& options, const std::string& outro) {
    std::string help = intro;
    help += "\nCommands:\n";
    for (const CommandForm* form : commands) {
        std::string left = std::string("  ") + form->name;
        if (*form->arguments != '\0') left += std::string(" ") + form->arguments;
        help += helpLine(left, form->summary);
    }
    help += "\nOptions (anywhere on the line):\n";
    for (const OptionRow* row : options) {
        if (row->scope != Scope::kGlobal) continue;
        std::string left = "  ";
        if (row->shortName != nullptr) left += std::string(row->shortName) + ", ";
        help += helpLine(left + optionWithValue(*row), row->help);
    }
    help += helpLine("  --", "ends the options: what follows are arguments");
    return help + "\n" + outro;
}

std::string commandHelp(const CommandForm& form) {
    std::string usage = std::string("Usage: tessal ") + form.name;
    if (*form.arguments != '\0') usage += std::string(" ") + form.arguments;
    std::string lines;
    for (const CommandOption& own : form.options) {
        const std::string left = optionWithValue(*own.row);
        usage += " [" + left + "]";
        std::string line = "  " + left;
        // Help starts at column 23: "  --date D" is 10 characters and gets 13 spaces. A left part
        // of 23 or more gets one space, while later lines still indent by 23.
        line += std::string(line.size() < 23 ? 23 - line.size() : 1, ' ');
        for (const char* c = own.help(); *c != '\0'; ++c)
            line += *c == '\n' ? "\n" + std::string(23, ' ') : std::string(1, *c);
        lines += line + "\n";
    }
    // `description` may be null only when `describe` is set, since a std::string cannot be built
    // from null.
    const std::string description = form.describe ? form.describe() : form.description;
    return usage + "\n\n" + description + (lines.empty() ? "" : "\n" + lines);
}

std::string closest(const std::string& word, const std::vector<std::string>& candidates) {
    // The first candidate that begins with the word wins, so the order of the candidates matters.
    // Shorter words go straight to the edit distance.
    if (word.size() >= 3) {
        for (const std::string& candidate : candidates)
            if (candidate.rfind(word, 0) == 0) return candidate;
    }
    std::string best;
    // One more than the largest distance accepted: words of up to 8 characters allow 2, a word of
    // 9 allows 3.
    std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(word, candidate);
        // The strict comparison keeps the earliest candidate on a tie.
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace tessal::tool
