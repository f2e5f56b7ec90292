// tessal: calls the adapter's exports as a pricing host does and shows what they return.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "calendar/holidays.h"
#include "platform/host.h"
#include "tools/tessal/adapter.h"
#include "tools/tessal/commands.h"
#include "tools/tessal/report.h"
#include "tools/tessal/system.h"
#include "tools/tessal/vendor_mode.h"

namespace tessal::tool {
namespace {

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailureStatus = 1;  // the adapter returned a failure status
constexpr int kExitUsage = 2;
constexpr int kExitCannotLoad = 3;  // the adapter, or the --vendor library, not loadable

constexpr char kToolHelp[] =
    "tessal: calls the TessalDataAPI adapter as a pricing host does and shows what it\n"
    "returns.\n"
    "\n"
    "Usage: tessal [options] COMMAND [arguments]\n"
    "\n"
    "Commands:\n"
    "  options UNDERLYING       option chain of an underlying (such as 510050.SH) and the\n"
    "                           underlying's close and volatility\n"
    "  bonds                    the convertible-bond universe with terms and coupons\n"
    "  bond-history STOCK       close and volatility history and dividend yield of a\n"
    "                           convertible bond's underlying stock\n"
    "  closes CODE              closes of a security over a date window\n"
    "  closes-on CODE [DATE...] closes of a security on given dates (default: the latest\n"
    "                           trading day)\n"
    "  cwd                      the working directory, as the adapter sees it\n"
    "\n"
    "Options (anywhere on the line):\n"
    "  --format table|csv|json  output format (default: an aligned table); CSV holds the\n"
    "                           rows only, the table and JSON the call's values too\n"
    "  --account NAME           vendor account (default: $TESSAL_ACCOUNT)\n"
    "  --password TEXT          vendor password (default: $TESSAL_PASSWORD; prefer the\n"
    "                           variable, a command line can be seen by other users)\n"
    "  --library PATH           the adapter library (default: the one beside this program)\n"
    "  --vendor PATH            the vendor library, loaded before the adapter asks for it\n"
    "                           by name (default: what the system's library search finds,\n"
    "                           else the simulator in the folder 'vendor' beside this\n"
    "                           program)\n"
    "  --record FILE            record the vendor library's answers to the call into FILE\n"
    "                           (appended when it exists)\n"
    "  --replay FILE            answer the call from the recording FILE instead of a vendor\n"
    "                           library\n"
    "  --verbose                show the adapter's own console messages on standard error\n"
    "  -h, --help               this text; 'tessal COMMAND --help' for a command\n"
    "  --version                the version (the project's, which the adapter shares)\n"
    "  --                       ends the options: what follows are arguments\n"
    "\n"
    "Dates are YYYY-MM-DD or YYYYMMDD; a date left out is the latest trading day (today or\n"
    "before, on the exchange calendar). A window that starts after it ends is refused.\n"
    "\n"
    "Exit status: 0 success; 1 the adapter returned a failure status (also -1: it could not\n"
    "load the vendor library); 2 bad arguments; 3 the adapter library, or the vendor\n"
    "library given with --vendor, could not be loaded.\n";

struct CommandSpec {
    const char* name;
    std::size_t minArguments;
    std::size_t maxArguments;
    std::set<std::string> options;
    const char* help;
};

const std::vector<CommandSpec>& commandSpecs() {
    static const std::vector<CommandSpec> specs{
        {"options",
         1,
         1,
         {"date", "start", "server-list"},
         "Usage: tessal options UNDERLYING [--date D] [--start D] [--server-list DIR]\n"
         "\n"
         "The options listed on UNDERLYING on the trade date, one row each (settlement,\n"
         "implied volatility, strike, days to expiry, call or put, contract size, trading\n"
         "days to expiry), and the underlying's close on the trade date, volatility and close\n"
         "on the start date. The adapter knows option chains for 510050.SH, 510300.SH,\n"
         "510500.SH, 588000.SH, 588080.SH, 159901.SZ, 159915.SZ, 159919.SZ, 159922.SZ,\n"
         "000016.SH, 000300.SH and 000852.SH; for another code only its own values come back.\n"
         "\n"
         "  --date D             trade date (default: the latest trading day)\n"
         "  --start D            start of the volatility window, date of the start close\n"
         "                       (default: a month before the trade date, on a trading day);\n"
         "                       the trade date itself gives the 30-day volatility instead\n"
         "  --server-list DIR    use the export that takes the vendor's server-list folder\n"
         "                       (its rows have no trading days)\n"},
        {"bonds",
         0,
         0,
         {"date", "server-list"},
         "Usage: tessal bonds [--date D] [--server-list DIR]\n"
         "\n"
         "The convertible bonds listed in Shanghai and Shenzhen on the valuation date: code,\n"
         "name, underlying stock and its close, conversion price, key dates, trigger\n"
         "proportions, redemption price, term in years and yearly coupon rates (fractions).\n"
         "\n"
         "  --date D             valuation date (default: the latest trading day)\n"
         "  --server-list DIR    use the export that takes the vendor's server-list folder\n"},
        {"bond-history",
         1,
         1,
         {"date", "server-list"},
         "Usage: tessal bond-history STOCK [--date D] [--server-list DIR]\n"
         "\n"
         "For the underlying stock of a convertible bond (such as 600000.SH): its close and\n"
         "24- and 60-day deviations on the last 30 trading days of the two months up to the\n"
         "valuation date, and its dividend yield over the three previous years.\n"
         "\n"
         "  --date D             valuation date (default: the latest trading day)\n"
         "  --server-list DIR    use the export that takes the vendor's server-list folder\n"},
        {"closes",
         1,
         1,
         {"from", "to"},
         "Usage: tessal closes CODE [--from D] [--to D]\n"
         "\n"
         "The closes of CODE on the trading days from one date to another.\n"
         "\n"
         "  --to D               last day (default: the latest trading day)\n"
         "  --from D             first day (default: a month before the last)\n"},
        {"closes-on",
         1,
         1000000,
         {"from", "to"},
         "Usage: tessal closes-on CODE [DATE...] [--from D] [--to D]\n"
         "\n"
         "One close of CODE for each DATE (default: the latest trading day): the close of\n"
         "the latest trading day on or before it within the window; 0 outside the window.\n"
         "\n"
         "  --from D             first day of the window (default: ten days before the\n"
         "                       earliest DATE)\n"
         "  --to D               last day of the window (default: ten days after the latest\n"
         "                       DATE, so that a DATE on a holiday finds the day before)\n"},
        {"cwd",
         0,
         0,
         {},
         "Usage: tessal cwd\n"
         "\n"
         "The process's working directory as the adapter reports it (a vendor login retry\n"
         "may change it).\n"},
    };
    return specs;
}

const std::set<std::string> kValueOptions{"format",   "library", "vendor", "account",
                                          "password", "record",  "replay", "date",
                                          "start",    "from",    "to",     "server-list"};
const std::set<std::string> kGlobalOptions{"format",   "library", "vendor", "account",
                                           "password", "record",  "replay"};

struct UsageError {
    std::string message;
    bool pointToHelp = true;  // a mistake in the command line's form, not in its values
};

struct Invocation {
    std::string command;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> options;
    bool help = false;
    bool version = false;
    bool verbose = false;
};

Invocation parseArguments(int argc, char** argv) {
    Invocation invocation;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            if (invocation.command.empty()) {
                invocation.command = argument;
            } else {
                invocation.arguments.push_back(argument);
            }
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            invocation.help = true;
        } else if (argument == "--version") {
            invocation.version = true;
        } else if (argument == "--verbose" || argument == "-v") {
            invocation.verbose = true;
        } else if (argument.rfind("--", 0) == 0) {
            const std::size_t equals = argument.find('=');
            const std::string name =
                argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            if (kValueOptions.count(name) == 0) throw UsageError{"unknown option --" + name};
            if (equals != std::string::npos) {
                invocation.options[name] = argument.substr(equals + 1);
            } else if (i + 1 < argc) {
                invocation.options[name] = argv[++i];
            } else {
                throw UsageError{"option --" + name + " needs a value"};
            }
        } else {
            throw UsageError{"unknown option " + argument};
        }
    }
    return invocation;
}

const CommandSpec& specOf(const std::string& command) {
    for (const CommandSpec& spec : commandSpecs()) {
        if (command == spec.name) return spec;
    }
    throw UsageError{"unknown command '" + command + "'"};
}

void checkArguments(const Invocation& invocation, const CommandSpec& spec) {
    for (const auto& [name, value] : invocation.options) {
        if (kGlobalOptions.count(name) == 0 && spec.options.count(name) == 0)
            throw UsageError{std::string(spec.name) + " takes no option --" + name};
    }
    if (invocation.options.count("replay") != 0 &&
        (invocation.options.count("record") != 0 || invocation.options.count("vendor") != 0))
        throw UsageError{"--replay answers from the recording: no --record or --vendor with it"};
    const std::size_t count = invocation.arguments.size();
    if (count < spec.minArguments) throw UsageError{std::string(spec.name) + " needs an argument"};
    if (count > spec.maxArguments)
        throw UsageError{std::string(spec.name) + " takes no argument '" +
                         invocation.arguments[spec.maxArguments] + "'"};
}

// ---- Dates -------------------------------------------------------------------------------

std::optional<int32_t> digits(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::atoi(text.c_str());
}

// "YYYY-MM-DD" or "YYYYMMDD" as the serial of an existing day.
int32_t parseDate(const std::string& text) {
    const bool dashed = text.size() == 10 && text[4] == '-' && text[7] == '-';
    const bool compact = text.size() == 8;
    std::optional<int32_t> y, m, d;
    if (dashed || compact) {
        y = digits(text.substr(0, 4));
        m = digits(text.substr(dashed ? 5 : 4, 2));
        d = digits(text.substr(dashed ? 8 : 6, 2));
    }
    if (y && m && d && *y >= 1900) {
        const int32_t serial = YmdToSerial(*y, *m, *d);
        const YearMonthDay back = SerialToYmd(serial);
        if (back.year == *y && back.month == *m && back.day == *d) return serial;
    }
    throw UsageError{"'" + text + "' is no date (YYYY-MM-DD or YYYYMMDD)"};
}

std::string dateText(int32_t serial) { return Date::FromSerial(serial).ToString(); }

// Refuses a window whose first day is after its last.
void checkWindow(int32_t first, const char* firstName, int32_t last, const char* lastName) {
    if (first > last)
        throw UsageError{std::string("the window starts after it ends: ") + firstName + " " +
                             dateText(first) + " is after " + lastName + " " + dateText(last),
                         false};
}

int32_t latestTradingDay() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    const int32_t today = YmdToSerial(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
    return PreviousBusinessDay(Date::FromSerial(today)).serial;
}

// The date of option `name`, or the latest trading day.
int32_t dateOption(const Invocation& invocation, const char* name) {
    const auto found = invocation.options.find(name);
    return found != invocation.options.end() ? parseDate(found->second) : latestTradingDay();
}

std::optional<std::string> textOption(const Invocation& invocation, const char* name) {
    const auto found = invocation.options.find(name);
    return found != invocation.options.end() ? std::optional<std::string>(found->second)
                                             : std::nullopt;
}

// An option, else an environment variable, else empty.
std::string optionOrEnvironment(const Invocation& invocation, const char* name,
                                const char* variable) {
    if (std::optional<std::string> value = textOption(invocation, name)) return *value;
    const char* fromEnvironment = std::getenv(variable);
    return fromEnvironment != nullptr ? fromEnvironment : "";
}

Format formatOf(const Invocation& invocation) {
    const std::string format = textOption(invocation, "format").value_or("table");
    if (format == "table") return Format::kTable;
    if (format == "csv") return Format::kCsv;
    if (format == "json") return Format::kJson;
    throw UsageError{"--format is table, csv or json, not '" + format + "'"};
}

// Runs the command's export; checks every argument before anything is loaded.
std::function<Outcome(const CommandContext&)> prepareCommand(const Invocation& invocation) {
    const std::string& command = invocation.command;
    const std::vector<std::string>& args = invocation.arguments;
    const std::optional<std::string> serverList = textOption(invocation, "server-list");
    if (command == "options") {
        const int32_t trade = dateOption(invocation, "date");
        const std::optional<std::string> startText = textOption(invocation, "start");
        const int32_t start = startText ? parseDate(*startText)
                                        : Date::FromSerial(trade).AddPeriod(1, 'M', true).serial;
        checkWindow(start, "--start", trade, "the trade date");
        return [=](const CommandContext& c) {
            return optionChain(c, args[0], dateText(trade), dateText(start), serverList);
        };
    }
    if (command == "bonds") {
        const int32_t date = dateOption(invocation, "date");
        return [=](const CommandContext& c) { return bondUniverse(c, dateText(date), serverList); };
    }
    if (command == "bond-history") {
        const int32_t date = dateOption(invocation, "date");
        return [=](const CommandContext& c) {
            return bondHistory(c, args[0], dateText(date), serverList);
        };
    }
    if (command == "closes") {
        const int32_t to = dateOption(invocation, "to");
        const std::optional<std::string> fromText = textOption(invocation, "from");
        const int32_t from =
            fromText ? parseDate(*fromText) : Date::FromSerial(to).AddPeriod(1, 'M', false).serial;
        checkWindow(from, "--from", to, "--to");
        return [=](const CommandContext& c) {
            return closesOverWindow(c, args[0], dateText(from), dateText(to));
        };
    }
    if (command == "closes-on") {
        std::vector<int32_t> serials;
        for (std::size_t i = 1; i < args.size(); ++i) serials.push_back(parseDate(args[i]));
        if (serials.empty()) serials.push_back(latestTradingDay());
        const auto [earliest, latest] = std::minmax_element(serials.begin(), serials.end());
        const std::optional<std::string> fromText = textOption(invocation, "from");
        const std::optional<std::string> toText = textOption(invocation, "to");
        const int32_t from = fromText ? parseDate(*fromText) : *earliest - 10;
        const int32_t to = toText ? parseDate(*toText) : *latest + 10;
        checkWindow(from, "--from", to, "--to");
        std::vector<std::string> dates;
        for (int32_t serial : serials) dates.push_back(dateText(serial));
        return [=](const CommandContext& c) {
            return closesOnDates(c, args[0], dateText(from), dateText(to), dates);
        };
    }
    return [](const CommandContext& c) { return workingDirectory(c); };
}

void write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int run(int argc, char** argv) {
    Invocation invocation;
    const CommandSpec* spec = nullptr;
    Format format = Format::kTable;
    std::function<Outcome(const CommandContext&)> command;
    try {
        invocation = parseArguments(argc, argv);
        if (invocation.version) {
            write(stdout, "tessal " + std::to_string(TESSAL_VERSION_MAJOR) + "." +
                              std::to_string(TESSAL_VERSION_MINOR) + "." +
                              std::to_string(TESSAL_VERSION_PATCH) + "\n");
            return kExitSuccess;
        }
        if (invocation.command.empty()) {
            write(invocation.help ? stdout : stderr, kToolHelp);
            return invocation.help ? kExitSuccess : kExitUsage;
        }
        spec = &specOf(invocation.command);
        if (invocation.help) {
            write(stdout, spec->help);
            return kExitSuccess;
        }
        checkArguments(invocation, *spec);
        format = formatOf(invocation);
        command = prepareCommand(invocation);
    } catch (const UsageError& error) {
        write(stderr, "tessal: " + error.message + "\n" +
                          (error.pointToHelp ? "Try 'tessal --help'.\n" : ""));
        return kExitUsage;
    }

    std::string error;
    if (!prepareVendor({textOption(invocation, "vendor"), textOption(invocation, "record"),
                        textOption(invocation, "replay")},
                       error)) {
        write(stderr, "tessal: " + error + "\n");
        return kExitCannotLoad;
    }
    const std::string library = textOption(invocation, "library").value_or(defaultAdapterPath());
    const std::optional<AdapterExports> exports = loadAdapter(library, error);
    if (!exports) {
        write(stderr, "tessal: cannot use the adapter library " + library + ": " + error + "\n");
        return kExitCannotLoad;
    }

    // The adapter's own messages are kept out of the data: captured, then shown on
    // standard error with --verbose. Credentials are never shown.
    std::string messages;
    // Standard input reads nothing meanwhile, so an export that waits for a key press does
    // not wait.
    const ExportCall captured = [&](const std::function<int()>& call) {
        host::Capture output(stdout);
        std::FILE* nothing = host::nullDevice("rb");
        std::optional<host::Redirect> input;
        if (nothing != nullptr) {
            input.emplace(stdin, nothing);  // which holds its own copy of the descriptor
            std::fclose(nothing);
        }
        const int status = call();
        messages += output.finish();
        input.reset();
        return status;
    };
    const CommandContext context{
        *exports,
        Credentials{optionOrEnvironment(invocation, "account", "TESSAL_ACCOUNT"),
                    optionOrEnvironment(invocation, "password", "TESSAL_PASSWORD")},
        captured};
    const Outcome outcome = command(context);
    if (invocation.verbose && !messages.empty()) {
        write(stderr, gbkToUtf8(messages));
        if (messages.back() != '\n') write(stderr, "\n");
    }
    if (outcome.status != kOk) {
        std::string line = "tessal: " + invocation.command + ": " + statusSentence(outcome.status) +
                           " (status " + std::to_string(outcome.status) + ")";
        if (!invocation.verbose && !messages.empty())
            line += "; --verbose shows the adapter's messages";
        write(stderr, line + "\n");
        return kExitFailureStatus;
    }
    write(stdout, render(outcome.report, format));
    return kExitSuccess;
}

}  // namespace
}  // namespace tessal::tool

int main(int argc, char** argv) {
    tessal::tool::prepareTerminal();
    return tessal::tool::run(argc, argv);
}
