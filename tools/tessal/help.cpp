/*
 * Assembles the tool's help from fixed paragraphs and from tables, so that commands, options and
 * exit statuses are described where they are defined. The general help needs no library, while the
 * options command's description loads the C interface library to name its underlyings. A library
 * that cannot be loaded does not stop the help: the reason takes the place of the list.
 */
#include "tools/tessal/help.h"

#include <optional>
#include <string>
#include <vector>

#include "tools/tessal/adapter.h"
#include "tools/tessal/command_table.h"
#include "tools/tessal/exit_status.h"

namespace tessal::tool {
namespace {

constexpr char kIntro[] =
    "tessal: calls the TessalDataAPI adapter as a pricing host does and shows what it\n"
    "returns.\n"
    "\n"
    "Usage: tessal [options] COMMAND [arguments]\n";

constexpr char kDatesAndCodes[] =
    "Dates are YYYY-MM-DD or YYYYMMDD; a date left out is the latest trading day (today or\n"
    "before, on the exchange calendar). A window that starts after it ends is refused.\n"
    "Codes carry their exchange in capitals: 600000.SH, 000001.SZ.\n";

// `text` in lines of at most `width` characters, the later ones indented by `indent`.
std::string wrapped(const std::string& text, std::size_t width, std::size_t indent) {
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the space before the word. With width 88 and indent 5 a line holds up to 83
        // characters, since 5 + 83 is not above 88. An empty line takes any word, so one longer
        // than the width stands alone, unsplit.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    // The last line is still in `line` when the loop ends; empty text gives a bare line break.
    return out + line + "\n";
}

std::string exitStatusHelp() {
    std::string help = "Exit status:\n";
    // The prefix of a one-digit status, as in "  2  ", is five characters, the same as the indent,
    // so later lines start under the first. A longer status would need a larger indent.
    for (const ExitStatusRow& row : exitStatusRows())
        help += "  " + std::to_string(static_cast<int>(row.status)) + "  " +
                wrapped(row.meaning, 88, 5);
    return help;
}

// The underlyings as the C interface library of this build lists them, six a line; when it
// cannot be loaded, a line that says so.
std::string underlyingList() {
    const std::string path = defaultCLibraryPath();
    std::string error;
    const std::optional<LibraryTables> tables = loadTables(path, error);
    if (!tables)
        return "\n  (the C interface library " + path +
               ", which lists them, cannot be used: " + error + ")";
    std::string codes;
    std::size_t onLine = 0;
    // Codes 0, 6, 12 and so on open a new line, the first one included, so the text before the
    // list must not end in a line break and the text after it must begin with one.
    for (const std::string& code : optionUnderlyings(*tables))
        codes += (onLine++ % 6 == 0 ? "\n  " : " ") + code;
    return codes;
}

}  // namespace

std::string toolHelpText() {
    std::vector<const CommandForm*> forms;
    // Pointers to the rows' own forms, not copies: the rows must outlive the call to toolHelp.
    for (const CommandRow& row : commandRows()) forms.push_back(&row.form);
    return toolHelp(kIntro, forms, optionRows(),
                    std::string(kDatesAndCodes) + "\n" + exitStatusHelp());
}

const std::string& optionsDescription() {
    // Made once, on the first call; a failure to load the library is kept in the text too and not
    // tried again.
    static const std::string text = [] {
        const std::string codes = underlyingList();
        return "The options listed on UNDERLYING on the trade date, one row each (settlement,\n"
               "implied volatility, strike, days to expiry, call or put, contract size, trading\n"
               "days to expiry, which --server-list leaves out), and the underlying's close on\n"
               "the trade date, volatility and close on the start date. The adapter knows option\n"
               "chains for these underlyings, exactly so written:" +
               codes +
               "\nFor another code only its own values come back.\n"
               "--format svg draws the volatility smile: implied volatility against strike, one\n"
               "line per expiry (expiries of 0 days left out), the underlying's close marked.\n";
    }();
    return text;
}

}  // namespace tessal::tool
