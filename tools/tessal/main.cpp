// tessal: calls the adapter's exports as a pricing host does and shows what they return.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "calendar/holidays.h"
#include "option/underlying_table.h"
#include "platform/host.h"
#include "tools/tessal/adapter.h"
#include "tools/tessal/chart.h"
#include "tools/tessal/command_line.h"
#include "tools/tessal/commands.h"
#include "tools/tessal/report.h"
#include "tools/tessal/system.h"
#include "tools/tessal/trace.h"
#include "tools/tessal/vendor_mode.h"

namespace tessal::tool {
namespace {

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailureStatus = 1;  // the adapter returned a failure status
constexpr int kExitUsage = 2;
constexpr int kExitCannotLoad = 3;  // a library to load, or the recording to replay, missing

constexpr char kIntro[] =
    "tessal: calls the TessalDataAPI adapter as a pricing host does and shows what it\n"
    "returns.\n"
    "\n"
    "Usage: tessal [options] COMMAND [arguments]\n";

constexpr char kOutro[] =
    "Dates are YYYY-MM-DD or YYYYMMDD; a date left out is the latest trading day (today or\n"
    "before, on the exchange calendar). A window that starts after it ends is refused.\n"
    "Codes carry their exchange in capitals: 600000.SH, 000001.SZ.\n"
    "\n"
    "Exit status: 0 success; 1 the adapter returned a failure status (also -1: it could not\n"
    "load the vendor library), or a replay had no answer to the call; 2 bad arguments (also\n"
    "a --record file that cannot be written, a trace of a file that is no recording); 3 the\n"
    "adapter library, the vendor library given with --vendor, the recording library or the\n"
    "simulator could not be loaded, or the --replay file does not exist.\n";

const std::vector<OptionRow>& optionRows() {
    static const std::vector<OptionRow> rows{
        {"format", "table|csv|json|svg", true,
         "output format (default: an aligned table); CSV holds the\n"
         "rows only, the table and JSON the call's values too; svg\n"
         "draws options, closes, closes-on and bond-history as a chart"},
        {"account", "NAME", true, "vendor account (default: $TESSAL_ACCOUNT)"},
        {"password", "TEXT", true,
         "vendor password (default: $TESSAL_PASSWORD; prefer the\n"
         "variable, a command line can be seen by other users)"},
        {"library", "PATH", true,
         "the adapter library (default: the one beside this program,\n"
         "else in an installation's library folder)"},
        {"vendor", "PATH", true,
         "the vendor library, loaded before the adapter asks for it\n"
         "by name (default: what the system's library search finds,\n"
         "else the simulator in the folder 'vendor' beside this\n"
         "program, else the simulated market installed with it)"},
        {"record", "FILE", true,
         "record the vendor library's answers to the call into FILE\n"
         "(appended when it exists)"},
        {"replay", "FILE", true,
         "answer the call from the recording FILE instead of a vendor\n"
         "library"},
        {"verbose", nullptr, true, "show the adapter's own console messages on standard error",
         "-v"},
        {"help", nullptr, true, "this text; 'tessal COMMAND --help' for a command", "-h"},
        {"version", nullptr, true, "the version (the project's, which the adapter shares)"},
        {"date", "D", false, nullptr},
        {"start", "D", false, nullptr},
        {"server-list", "DIR", false, nullptr},
        {"from", "D", false, nullptr},
        {"to", "D", false, nullptr},
        {"all-expiries", nullptr, false, nullptr},
        {"x", "strike|moneyness", false, nullptr},
        {"wide", nullptr, false, nullptr},
    };
    return rows;
}

// What a command does once its arguments are read: call an export, or show what it made
// without the adapter.
struct Plan {
    std::function<Outcome(const CommandContext&)> call;
    std::optional<Report> report;
};

struct CommandRow {
    CommandForm form;
    Plan (*prepare)(const Invocation&);  // reads every argument before anything is loaded
    std::string (*chart)(const Report&, const ChartChoices&);  // --format svg; null: no chart
    bool codeArgument;  // its first argument is a security code
};

// ---- Dates -------------------------------------------------------------------------------

// A date of the command line as the serial of an existing day.
int32_t parseDate(const std::string& text) {
    if (const std::optional<int32_t> serial = ParseStrictDate(text)) return *serial;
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
    return host::environment(variable).value_or("");
}

// ---- The commands ------------------------------------------------------------------------

std::optional<std::string> serverListOf(const Invocation& invocation) {
    return textOption(invocation, "server-list");
}

// The first day of a window that ends on `end` (named `endName` in messages): the option
// `--<name>`, else a month before `end`, on a trading day when `roll` says so.
int32_t windowStart(const Invocation& invocation, const char* name, int32_t end, bool roll,
                    const char* endName) {
    const std::optional<std::string> text = textOption(invocation, name);
    const int32_t start =
        text ? parseDate(*text) : Date::FromSerial(end).AddPeriod(1, 'M', roll).serial;
    checkWindow(start, ("--" + std::string(name)).c_str(), end, endName);
    return start;
}

Plan prepareOptions(const Invocation& invocation) {
    const int32_t trade = dateOption(invocation, "date");
    const int32_t start = windowStart(invocation, "start", trade, true, "the trade date");
    const std::string underlying = invocation.arguments[0];
    const std::optional<std::string> serverList = serverListOf(invocation);
    return {[=](const CommandContext& c) {
                return optionChain(c, underlying, dateText(trade), dateText(start), serverList);
            },
            std::nullopt};
}

Plan prepareBonds(const Invocation& invocation) {
    const int32_t date = dateOption(invocation, "date");
    const std::optional<std::string> serverList = serverListOf(invocation);
    return {[=](const CommandContext& c) { return bondUniverse(c, dateText(date), serverList); },
            std::nullopt};
}

Plan prepareBondHistory(const Invocation& invocation) {
    const int32_t date = dateOption(invocation, "date");
    const std::string stock = invocation.arguments[0];
    const std::optional<std::string> serverList = serverListOf(invocation);
    return {
        [=](const CommandContext& c) { return bondHistory(c, stock, dateText(date), serverList); },
        std::nullopt};
}

Plan prepareCloses(const Invocation& invocation) {
    const int32_t to = dateOption(invocation, "to");
    const int32_t from = windowStart(invocation, "from", to, false, "--to");
    const std::string code = invocation.arguments[0];
    return {[=](const CommandContext& c) {
                return closesOverWindow(c, code, dateText(from), dateText(to));
            },
            std::nullopt};
}

Plan prepareClosesOn(const Invocation& invocation) {
    const std::vector<std::string>& args = invocation.arguments;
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
    const std::string code = args[0];
    return {[=](const CommandContext& c) {
                return closesOnDates(c, code, dateText(from), dateText(to), dates);
            },
            std::nullopt};
}

Plan prepareWorkingDirectory(const Invocation&) {
    return {[](const CommandContext& c) { return workingDirectory(c); }, std::nullopt};
}

void write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

Plan prepareTrace(const Invocation& invocation) {
    std::string error, dropped;
    std::optional<Report> report = traceRecording(invocation.arguments[0], error, dropped);
    if (!report) throw UsageError{error, false};
    report->lastColumnCut = invocation.flags.count("wide") == 0;
    // The rows end before the line left out; the user learns why.
    if (!dropped.empty())
        write(stderr, "tessal: " + invocation.arguments[0] + ": " + dropped + "\n");
    return {nullptr, std::move(report)};
}

// The options command's help, naming the underlyings from the adapter's own table.
const std::string& optionsDescription() {
    static const std::string text = [] {
        std::string codes;
        std::size_t onLine = 0;
        for (const option::UnderlyingSector& row : option::kUnderlyingSectors) {
            codes += (onLine++ % 6 == 0 ? "\n  " : " ") + std::string(row.underlying);
        }
        return "The options listed on UNDERLYING on the trade date, one row each (settlement,\n"
               "implied volatility, strike, days to expiry, call or put, contract size, trading\n"
               "days to expiry), and the underlying's close on the trade date, volatility and\n"
               "close on the start date. The adapter knows option chains for these underlyings,\n"
               "exactly so written:" +
               codes +
               "\nFor another code only its own values come back.\n"
               "--format svg draws the volatility smile: implied volatility against strike, one\n"
               "line per expiry (expiries of 0 days left out), the underlying's close marked.\n";
    }();
    return text;
}

const std::vector<CommandRow>& commandRows() {
    static const std::vector<CommandRow> rows{
        {{"options",
          "UNDERLYING",
          1,
          1,
          "option chain of an underlying (such as 510050.SH) and the\n"
          "underlying's close and volatility",
          optionsDescription().c_str(),
          {{"date", "trade date (default: the latest trading day)"},
           {"start", "start of the volatility window, date of the start close\n"
                     "(default: a month before the trade date, on a trading day);\n"
                     "the trade date itself gives the 30-day volatility instead"},
           {"server-list", "use the export that takes the vendor's server-list folder\n"
                           "(its rows have no trading days)"},
           {"all-expiries", "the smile (--format svg): draw expiries of 0 days too, whose\n"
                            "volatilities are noise"},
           {"x", "the smile's x axis: the strike (the default) or the\n"
                 "moneyness, strike / the underlying's close"}}},
         prepareOptions,
         smileChart,
         true},
        {{"bonds",
          "",
          0,
          0,
          "the convertible-bond universe with terms and coupons",
          "The convertible bonds listed in Shanghai and Shenzhen on the valuation date: code,\n"
          "name, underlying stock and its close, conversion price, key dates, trigger\n"
          "proportions, redemption price, term in years and yearly coupon rates (fractions).\n",
          {{"date", "valuation date (default: the latest trading day)"},
           {"server-list", "use the export that takes the vendor's server-list folder"}}},
         prepareBonds,
         nullptr,
         false},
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
          {{"date", "valuation date (default: the latest trading day)"},
           {"server-list", "use the export that takes the vendor's server-list folder"}}},
         prepareBondHistory,
         bondHistoryChart,
         true},
        {{"closes",
          "CODE",
          1,
          1,
          "closes of a security over a date window",
          "The closes of CODE on the trading days from one date to another. --format svg\n"
          "draws them against the date.\n",
          {{"from", "first day (default: a month before the last)"},
           {"to", "last day (default: the latest trading day)"}}},
         prepareCloses,
         closeChart,
         true},
        {{"closes-on",
          "CODE [DATE...]",
          1,
          1000000,
          "closes of a security on given dates (default: the latest\n"
          "trading day)",
          "One close of CODE for each DATE (default: the latest trading day): the close of\n"
          "the latest trading day on or before it within the window; 0 outside the window.\n"
          "--format svg draws them against the date.\n",
          {{"from", "first day of the window (default: ten days before the\n"
                    "earliest DATE)"},
           {"to", "last day of the window (default: ten days after the latest\n"
                  "DATE, so that a DATE on a holiday finds the day before)"}}},
         prepareClosesOn,
         closeChart,
         true},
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
         false},
        {{"trace",
          "FILE",
          1,
          1,
          "a recording (--record) shown call by call; loads nothing",
          "The vendor calls of the recording FILE in their order, one line each: the entry\n"
          "point, its argument texts, its status and the shape of its answer (codes x\n"
          "indicators x dates, the value types present); connection events in their place.\n"
          "A login shows only whether a login record was given. --format json gives the same\n"
          "as JSON. In a table, arguments longer than the terminal's line end in an ellipsis.\n",
          {{"wide", "show every argument text whole, however long"}}},
         prepareTrace,
         nullptr,
         false},
    };
    return rows;
}

const CommandRow& rowOf(const std::string& command) {
    std::vector<std::string> names;
    for (const CommandRow& row : commandRows()) {
        if (command == row.form.name) return row;
        names.push_back(row.form.name);
    }
    const std::string near = closest(command, names);
    std::string all;
    for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
    throw UsageError{"unknown command '" + command + "'" +
                     (near.empty() ? "" : " (did you mean '" + near + "'?)") +
                     "; the commands are " + all};
}

std::string helpText() {
    std::vector<const CommandForm*> forms;
    for (const CommandRow& row : commandRows()) forms.push_back(&row.form);
    return toolHelp(kIntro, forms, optionRows(), kOutro);
}

Format formatOf(const Invocation& invocation, const CommandRow& row) {
    const std::string format = textOption(invocation, "format").value_or("table");
    if (format == "table") return Format::kTable;
    if (format == "csv") return Format::kCsv;
    if (format == "json") return Format::kJson;
    if (format != "svg")
        throw UsageError{"--format is table, csv, json or svg, not '" + format + "'"};
    if (row.chart == nullptr)
        throw UsageError{std::string(row.form.name) +
                         " has no chart: --format svg draws options, closes, closes-on and "
                         "bond-history"};
    return Format::kSvg;
}

ChartChoices chartChoicesOf(const Invocation& invocation) {
    ChartChoices choices;
    choices.allExpiries = invocation.flags.count("all-expiries") != 0;
    const std::string x = textOption(invocation, "x").value_or("strike");
    if (x != "strike" && x != "moneyness")
        throw UsageError{"--x is strike or moneyness, not '" + x + "'"};
    choices.moneyness = x == "moneyness";
    return choices;
}

// ---- The run: parse, load, capture, report -----------------------------------------------

struct Request {
    Invocation invocation;
    const CommandRow* row = nullptr;
    Format format = Format::kTable;
    ChartChoices chartChoices;
    Plan plan;
};

// The request on the command line; none, with `exit` set, when it asked for help or the
// version, or is wrong. Everything that can be checked is, before anything is loaded.
std::optional<Request> parse(const std::vector<std::string>& words, int& exit) {
    Request request;
    try {
        request.invocation = parseCommandLine(words, optionRows());
        const Invocation& invocation = request.invocation;
        const bool help = invocation.flags.count("help") != 0;
        exit = kExitSuccess;
        if (invocation.flags.count("version") != 0) {
            write(stdout, "tessal " + std::to_string(TESSAL_VERSION_MAJOR) + "." +
                              std::to_string(TESSAL_VERSION_MINOR) + "." +
                              std::to_string(TESSAL_VERSION_PATCH) + "\n");
            return std::nullopt;
        }
        if (invocation.command.empty()) {
            write(help ? stdout : stderr, helpText());
            exit = help ? kExitSuccess : kExitUsage;
            return std::nullopt;
        }
        request.row = &rowOf(invocation.command);
        if (help) {
            write(stdout, commandHelp(request.row->form, optionRows()));
            return std::nullopt;
        }
        checkInvocation(invocation, request.row->form, optionRows());
        const std::optional<std::string> record = textOption(invocation, "record");
        if (textOption(invocation, "replay") && (record || textOption(invocation, "vendor")))
            throw UsageError{
                "--replay answers from the recording: no --record or --vendor with it"};
        request.format = formatOf(invocation, *request.row);
        request.chartChoices = chartChoicesOf(invocation);
        if (record) {
            if (const std::string why = whyNotWritable(*record); !why.empty())
                throw UsageError{"cannot record into " + *record + ": " + why +
                                     "; give --record a file in an existing folder",
                                 false};
        }
        request.plan = request.row->prepare(invocation);
        return request;
    } catch (const UsageError& error) {
        write(stderr, "tessal: " + error.message + "\n" +
                          (error.pointToHelp ? "Try 'tessal --help'.\n" : ""));
        exit = kExitUsage;
        return std::nullopt;
    }
}

// The vendor library the request names, then the adapter; none, with the line written,
// when one cannot be loaded.
std::optional<AdapterExports> load(const Request& request) {
    const Invocation& invocation = request.invocation;
    std::string error;
    if (!prepareVendor({textOption(invocation, "vendor"), textOption(invocation, "record"),
                        textOption(invocation, "replay")},
                       error)) {
        write(stderr, "tessal: " + error + "\n");
        return std::nullopt;
    }
    const std::string library = textOption(invocation, "library").value_or(defaultAdapterPath());
    std::optional<AdapterExports> exports = loadAdapter(library, error);
    if (!exports)
        write(stderr, "tessal: cannot use the adapter library " + library + ": " + error +
                          "; give one with --library PATH\n");
    return exports;
}

// A command's call with what was written meanwhile: the adapter's messages (on standard
// output, and a few on standard error), and the lines that the simulator or the recorder
// in the vendor's place write on standard error, each starting "tessal ".
struct Captured {
    Outcome outcome;
    std::string messages;
    std::string vendorLines;
};

// Moves the lines of `errors` that start with "tessal " to `vendorLines`, the others to
// `messages`.
void sortErrorLines(const std::string& errors, Captured& captured) {
    for (std::size_t start = 0; start < errors.size();) {
        const std::size_t end = std::min(errors.find('\n', start), errors.size() - 1) + 1;
        const std::string line = errors.substr(start, end - start);
        (line.rfind("tessal ", 0) == 0 ? captured.vendorLines : captured.messages) += line;
        start = end;
    }
}

Captured capture(const Request& request, const AdapterExports& exports) {
    const Invocation& invocation = request.invocation;
    Captured captured;
    // Standard input reads nothing meanwhile, so an export that waits for a key press does
    // not wait.
    const ExportCall call = [&](const std::function<int()>& body) {
        host::Capture output(stdout);
        host::Capture errors(stderr);
        std::FILE* nothing = host::nullDevice("rb");
        std::optional<host::Redirect> input;
        if (nothing != nullptr) {
            input.emplace(stdin, nothing);  // which holds its own copy of the descriptor
            std::fclose(nothing);
        }
        const int status = body();
        const std::string errorLines = errors.finish();
        captured.messages += output.finish();
        sortErrorLines(errorLines, captured);
        input.reset();
        return status;
    };
    // Credentials are passed to the adapter only, never shown.
    const CommandContext context{
        exports,
        Credentials{optionOrEnvironment(invocation, "account", "TESSAL_ACCOUNT"),
                    optionOrEnvironment(invocation, "password", "TESSAL_PASSWORD")},
        call};
    captured.outcome = request.plan.call(context);
    return captured;
}

// What likely went wrong, and what to do, when a call failed; empty when nothing is known.
std::string failureHint(const Request& request, int status) {
    const std::vector<std::string>& args = request.invocation.arguments;
    if (status == kVendorLibraryNotLoaded) {
#if defined(_WIN32)
        const char* search = "this program's folder, then the folders of PATH";
        const char* variable = "PATH";
#else
        const char* search = "the folders of LD_LIBRARY_PATH, then the system's";
        const char* variable = "LD_LIBRARY_PATH";
#endif
        return std::string(": it was looked for in ") + search + ", then as the simulator " +
               simulatorPath() + "; give one with --vendor PATH, or put its folder on " + variable;
    }
    if (!request.row->codeArgument || args.empty()) return {};
    const std::string& code = args[0];
    const std::size_t dot = code.rfind('.');
    if (dot == std::string::npos)
        return "; '" + code + "' has no exchange suffix: a code looks like 600000.SH or 000001.SZ";
    std::string upper = code;
    for (std::size_t i = dot; i < upper.size(); ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
    if (upper != code)
        return "; the exchange suffix of '" + code + "' is in lowercase: write " + upper +
               " (a code looks like 600000.SH or 000001.SZ)";
    return {};
}

int report(const Request& request, const Captured& captured) {
    const Invocation& invocation = request.invocation;
    const bool verbose = invocation.flags.count("verbose") != 0;
    const std::string& messages = captured.messages;
    if (verbose && !messages.empty()) {
        write(stderr, gbkToUtf8(messages));
        if (messages.back() != '\n') write(stderr, "\n");
    }
    write(stderr, captured.vendorLines);
    const Outcome& outcome = captured.outcome;
    if (outcome.status != kOk) {
        // A replay without the call's answer has said so in its own line; the failure that
        // follows from it would only mislead.
        if (textOption(invocation, "replay") &&
            captured.vendorLines.find(" has no answer to ") != std::string::npos)
            return kExitFailureStatus;
        std::string line = "tessal: " + invocation.command + ": " + statusSentence(outcome.status) +
                           " (status " + std::to_string(outcome.status) + ")";
        const std::string hint = failureHint(request, outcome.status);
        line += hint;
        if (hint.empty() && !verbose && !messages.empty())
            line += "; --verbose shows the adapter's messages";
        write(stderr, line + "\n");
        return kExitFailureStatus;
    }
    write(stdout, request.format == Format::kSvg
                      ? request.row->chart(outcome.report, request.chartChoices)
                      : render(outcome.report, request.format));
    return kExitSuccess;
}

int run(int argc, char** argv) {
    int exit = kExitSuccess;
    const std::optional<Request> request =
        parse(std::vector<std::string>(argv + 1, argv + argc), exit);
    if (!request) return exit;
    if (request->plan.report) {
        write(stdout, render(*request->plan.report, request->format, terminalWidth()));
        return kExitSuccess;
    }
    const std::optional<AdapterExports> exports = load(*request);
    if (!exports) return kExitCannotLoad;
    return report(*request, capture(*request, *exports));
}

}  // namespace
}  // namespace tessal::tool

int main(int argc, char** argv) {
    tessal::tool::prepareTerminal();
    return tessal::tool::run(argc, argv);
}
