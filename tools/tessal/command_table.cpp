/*
 * Defines the tool's options and commands as constant rows and finds a command's row by its name.
 * Each option is one object; optionRows lists their addresses for the parser and the help, and a
 * command's form points at the same objects for the options it takes. An option named by a command
 * but absent from optionRows would be unknown to a parser given that list, so a new command option
 * needs its constant, its place in optionRows and an entry in each command that takes it. A
 * command row also carries the function that prepares its call and the one that draws its chart.
 */
#include "tools/tessal/command_table.h"

#include "tools/tessal/help.h"
#include "tools/tessal/prepare.h"

namespace tessal::tool {

// The choices in the value text are shown in the help but not enforced by the parser, which stores
// whatever word it is given. Line breaks in a help text carry no indent of their own, because
// helpLine and commandHelp add it.
const OptionRow kFormatOption{"format", "table|csv|json|svg", Scope::kGlobal,
                              "output format (default: an aligned table); CSV holds the\n"
                              "rows only, the table and JSON the call's values too; svg\n"
                              "draws options, closes, closes-on and bond-history as a chart"};
// A default named in a help text is wording only: no row fills it in, and Invocation::text gives
// nullopt for an option left out, so the code that reads the option has to apply the default.
const OptionRow kAccountOption{"account", "NAME", Scope::kGlobal,
                               "vendor account (default: $TESSAL_ACCOUNT)"};
const OptionRow kPasswordOption{"password", "TEXT", Scope::kGlobal,
                                "vendor password (default: $TESSAL_PASSWORD; prefer the\n"
                                "variable, a command line can be seen by other users)"};
const OptionRow kLibraryOption{"library", "PATH", Scope::kGlobal,
                               "the adapter library (default: the one beside this program,\n"
                               "else in an installation's library folder)"};
const OptionRow kVendorOption{"vendor", "PATH", Scope::kGlobal,
                              "the vendor library, loaded before the adapter asks for it\n"
                              "by name (default: what the system's library search finds,\n"
                              "else the simulator in the folder 'vendor' beside this\n"
                              "program, else the simulated market installed with it)"};
const OptionRow kRecordOption{"record", "FILE", Scope::kGlobal,
                              "record the vendor library's answers to the call into FILE\n"
                              "(appended when it exists)"};
// checkInvocation looks at each option by itself, so it accepts this one together with --record.
const OptionRow kReplayOption{"replay", "FILE", Scope::kGlobal,
                              "answer the call from the recording FILE instead of a vendor\n"
                              "library"};
// The null value makes this a flag: it goes into Invocation::flags, and "--verbose=1" is refused.
// The short name is matched as a whole word, so "-vh" is not read as two flags.
const OptionRow kVerboseOption{"verbose", nullptr, Scope::kGlobal,
                               "show the adapter's own console messages on standard error", "-v"};
// This flag has to be looked at before rowOf and checkInvocation: "tessal --help" has an empty
// command, which rowOf refuses, and "closes --help" lacks the CODE that checkInvocation demands.
const OptionRow kHelpOption{"help", nullptr, Scope::kGlobal,
                            "this text; 'tessal COMMAND --help' for a command", "-h"};
// Given without a command, this too must be handled before rowOf, which throws for an empty name.
const OptionRow kVersionOption{"version", nullptr, Scope::kGlobal,
                               "the version (the project's, which the adapter shares)"};

// The four commands that take this option each replace this text with their own meaning, a trade
// date or a valuation date, so a change here does not alter their help.
const OptionRow kDateOption{"date", "D", Scope::kCommand,
                            "the date of the call (default: the latest trading day)"};
// The commands options and morning both show this text as it stands, so it has to hold for both.
const OptionRow kStartOption{"start", "D", Scope::kCommand,
                             "start of the volatility window, date of the start close\n"
                             "(default: a month before the trade date, on a trading day);\n"
                             "the trade date itself gives the 30-day volatility instead"};
const OptionRow kServerListOption{"server-list", "DIR", Scope::kCommand,
                                  "use the export that takes the vendor's server-list folder"};
// Both closes and closes-on put their own text in place of this one and of the text of --to,
// because their default windows differ: a month before the last day for one, ten days around the
// given dates for the other.
const OptionRow kFromOption{"from", "D", Scope::kCommand, "first day of the window"};
const OptionRow kToOption{"to", "D", Scope::kCommand, "last day of the window"};
const OptionRow kAllExpiriesOption{"all-expiries", nullptr, Scope::kCommand,
                                   "the smile (--format svg): draw expiries of 0 days too, whose\n"
                                   "volatilities are noise"};
// "  --x strike|moneyness" is 22 characters, one short of the column where commandHelp starts the
// help, so a longer value text would push the first help line out of alignment.
const OptionRow kXOption{"x", "strike|moneyness", Scope::kCommand,
                         "the smile's x axis: the strike (the default) or the\n"
                         "moneyness, strike / the underlying's close"};
const OptionRow kWideOption{"wide", nullptr, Scope::kCommand,
                            "show every argument text whole, however long"};

// N is only the name shown in the help; the parser keeps the value as text and does not check that
// it is a number.
const OptionRow kChunkOption{"chunk", "N", Scope::kCommand,
                             "codes per vendor request (default: 200, the library's)"};
// Separate from --library, which morning accepts as well because that row is global.
const OptionRow kCLibraryOption{"c-library", "PATH", Scope::kCommand,
                                "the C interface library (default: the one beside this\n"
                                "program, else in an installation's library folder)"};

// Built on the first call and unchanged afterwards. The order is visible: toolHelp prints the
// global rows in it, the unknown-option message lists the names in it, and closest takes the first
// name that the mistyped word begins, so "--ver" suggests --verbose rather than --version.
const std::vector<const OptionRow*>& optionRows() {
    static const std::vector<const OptionRow*> rows{
        &kFormatOption,      &kAccountOption, &kPasswordOption,   &kLibraryOption, &kVendorOption,
        &kRecordOption,      &kReplayOption,  &kVerboseOption,    &kHelpOption,    &kVersionOption,
        &kDateOption,        &kStartOption,   &kServerListOption, &kFromOption,    &kToOption,
        &kAllExpiriesOption, &kXOption,       &kWideOption,       &kChunkOption,   &kCLibraryOption,
    };
    return rows;
}

// The rows live as long as the program and are never changed, which lets rowOf hand out references
// into them. Their order is that of the list in the unknown-command message, and it decides
// between names with the same beginning: "clo" suggests closes, not closes-on.
const std::vector<CommandRow>& commandRows() {
    // Each row nests the command's form, then gives its prepare function, its chart function (null
    // without a chart) and whether its first argument is a security's code. The four commands with
    // a chart are also named in the help of --format, so the two must change together. options has
    // a null description because optionsDescription makes its text when the help is shown. The
    // argument limits count CODE too: closes-on needs 1 and its limit of 1000000 leaves 999999
    // dates, in effect the open-ended [DATE...].
    static const std::vector<CommandRow> rows{
        {{"options",
          "UNDERLYING",
          1,
          1,
          "option chain of an underlying (such as 510050.SH) and the\n"
          "underlying's close and volatility",
          nullptr,
          {{&kDateOption, "trade date (default: the latest trading day)"},
           {&kStartOption},
           {&kServerListOption},
           {&kAllExpiriesOption},
           {&kXOption}},
          optionsDescription},
         prepareOptions,
         smileChart,
         FirstArgument::kCode},
        {{"bonds",
          "",
          0,
          0,
          "the convertible-bond universe with terms and coupons",
          "The convertible bonds listed in Shanghai and Shenzhen on the valuation date: code,\n"
          "name, underlying stock and its close, conversion price, key dates, trigger\n"
          "proportions, redemption price, term in years and yearly coupon rates (fractions).\n"
          "Coupon rates are read from the vendor's coupon text for terms of exactly 5 or 6\n"
          "years, one a year, when the text gives every year's: other slots are empty (in\n"
          "JSON null), never 0, as are the rates of a bond whose text gave none.\n",
          {{&kDateOption, "valuation date (default: the latest trading day)"},
           {&kServerListOption}}},
         prepareBonds,
         nullptr,
         FirstArgument::kOther},
        {{"bond-history",
          "STOCK",
          1,
          1,
          "close and volatility history and dividend yield of a\n"
          "convertible bond's underlying stock",
          "For the underlying stock of a convertible bond (such as 600000.SH): its close and\n"
          "24- and 60-day deviations on the last 30 trading days of the two months up to the\n"
          "valuation date, and its dividend yield over the three previous years. --format svg\n"
          "draws the close and, below it, the two deviations against the date.\n",
          {{&kDateOption, "valuation date (default: the latest trading day)"},
           {&kServerListOption}}},
         prepareBondHistory,
         bondHistoryChart,
         FirstArgument::kCode},
        {{"closes",
          "CODE",
          1,
          1,
          "closes of a security over a date window",
          "The closes of CODE on the trading days from one date to another. --format svg\n"
          "draws them against the date.\n",
          {{&kFromOption, "first day (default: a month before the last)"},
           {&kToOption, "last day (default: the latest trading day)"}}},
         prepareCloses,
         closeChart,
         FirstArgument::kCode},
        {{"closes-on",
          "CODE [DATE...]",
          1,
          1000000,
          "closes of a security on given dates (default: the latest\n"
          "trading day)",
          "One close of CODE for each DATE (default: the latest trading day): the close of\n"
          "the latest trading day on or before it within the window; 0 outside the window.\n"
          "--format svg draws them against the date.\n",
          {{&kFromOption, "first day of the window (default: ten days before the\n"
                          "earliest DATE)"},
           {&kToOption, "last day of the window (default: ten days after the latest\n"
                        "DATE, so that a DATE on a holiday finds the day before)"}}},
         prepareClosesOn,
         closeChart,
         FirstArgument::kCode},
        {{"morning",
          "FOLDER",
          1,
          1,
          "the morning run through one session into a folder of CSV\n"
          "files: every option chain, the bond universe, each bond's\n"
          "stock",
          "The morning run on one date through one session of the C interface library (one\n"
          "login, many codes per request): the option chain of every underlying the adapter\n"
          "knows (tessal options --help lists them), the convertible-bond universe, and the\n"
          "history and dividend yield of each bond's stock. Each code's values are those its\n"
          "own command gives. It writes UNDERLYING.csv for each chain and underlyings.csv\n"
          "(their close, volatility and start close), bonds.csv, updates.csv (each stock's\n"
          "history) and dividend-yields.csv, statuses.csv (each code's status and what it\n"
          "means), morning.log (the adapter's console lines, on standard error too with\n"
          "--verbose) and, once complete, run.txt (the last line, which names the day). It\n"
          "writes into a new folder beside FOLDER, FOLDER.incomplete-XXXXXXXX, which takes\n"
          "FOLDER's place only when the run is complete: an earlier run there goes whole, a\n"
          "folder holding other files is refused. A failed or interrupted run leaves FOLDER\n"
          "as it was; the next run removes its folder.\n"
          "On a terminal a progress bar shows on standard error. The last line gives the\n"
          "session's logins, requests and values and the time taken; the exit status is 1\n"
          "when a code failed, 130 when Ctrl-C stopped the run.\n",
          {{&kDateOption, "trade and valuation date (default: the latest trading day)"},
           {&kStartOption},
           {&kServerListOption, "open the session with the vendor's server-list folder: the\n"
                                "values of the exports that take one"},
           {&kChunkOption},
           {&kCLibraryOption}}},
         prepareMorning,
         nullptr,
         FirstArgument::kOther},
        {{"cwd",
          "",
          0,
          0,
          "the working directory, as the adapter sees it",
          "The process's working directory as the adapter reports it (a vendor login retry\n"
          "may change it).\n",
          {}},
         prepareWorkingDirectory,
         nullptr,
         FirstArgument::kOther},
        {{"trace",
          "FILE",
          1,
          1,
          "a recording (--record) shown call by call; loads nothing",
          "The vendor calls of the recording FILE in their order, one line each: the entry\n"
          "point, its argument texts, its status, the vendor's time to answer in ms (where\n"
          "the recording has it) and the shape of its answer (codes x indicators x dates,\n"
          "the value types present); connection events in their place.\n"
          "A login shows only whether a login record was given. --format json gives the same\n"
          "as JSON. In a table, arguments longer than the terminal's line end in an ellipsis.\n",
          {{&kWideOption}}},
         prepareTrace,
         nullptr,
         FirstArgument::kOther},
    };
    return rows;
}

// Needs the exact name and never returns without a row: an unknown or empty command throws
// UsageError.
const CommandRow& rowOf(const std::string& command) {
    std::vector<std::string> names;
    for (const CommandRow& row : commandRows()) {
        if (command == row.form.name) return row;
        // Names are gathered during the search, so when no row matches the list is already
        // complete for the suggestion and the message.
        names.push_back(row.form.name);
    }
    // For "close" this gives closes, as the first name with that beginning; "optoins" is two edits
    // from options and within the limit. When nothing is near, the result is empty and the message
    // leaves the suggestion out.
    const std::string near = closest(command, names);
    std::string all;
    for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
    throw UsageError{"unknown command '" + command + "'" +
                     (near.empty() ? "" : " (did you mean '" + near + "'?)") +
                     "; the commands are " + all};
}

}  // namespace tessal::tool
