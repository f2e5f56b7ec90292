/*
 * Turns a parsed command line into a PreparedCall, whose three slots are a function that makes one
 * call, a report that is already finished, and a function that runs a whole job with the
 * invocation. Each preparer here fills one slot and leaves the other two empty. Values are read
 * into locals first and the lambdas capture them by copy, so a call can run after its preparer has
 * returned. End dates are read before window starts, because a start is worked out against its
 * end.
 */
#include "tools/tessal/prepare.h"

#include <algorithm>
#include <cstdio>

#include "platform/host.h"
#include "tools/tessal/dates.h"
#include "tools/tessal/morning.h"
#include "tools/tessal/system.h"
#include "tools/tessal/trace.h"

namespace tessal::tool {

PreparedCall prepareOptions(const Invocation& invocation) {
    // Dates stay serial numbers while they are checked and compared, and become text only when the
    // call is made.
    const int32_t trade = dateOption(invocation, kDateOption);
    const int32_t start =
        windowStart(invocation, kStartOption, trade, MonthBefore::kTradingDay, "the trade date");
    const std::string underlying = invocation.arguments[0];
    const std::optional<std::string> serverList = invocation.text(kServerListOption);
    return {[=](const CommandContext& c) {
                return optionChain(c, underlying, dateText(trade), dateText(start), serverList);
            },
            std::nullopt, nullptr};
}

PreparedCall prepareBonds(const Invocation& invocation) {
    const int32_t date = dateOption(invocation, kDateOption);
    const std::optional<std::string> serverList = invocation.text(kServerListOption);
    return {[=](const CommandContext& c) { return bondUniverse(c, dateText(date), serverList); },
            std::nullopt, nullptr};
}

PreparedCall prepareBondHistory(const Invocation& invocation) {
    const int32_t date = dateOption(invocation, kDateOption);
    const std::string stock = invocation.arguments[0];
    const std::optional<std::string> serverList = invocation.text(kServerListOption);
    return {
        [=](const CommandContext& c) { return bondHistory(c, stock, dateText(date), serverList); },
        std::nullopt, nullptr};
}

PreparedCall prepareCloses(const Invocation& invocation) {
    const int32_t to = dateOption(invocation, kToOption);
    // The end of the window goes in as the reference for its start, here with kCalendarDay where
    // the option chain passes kTradingDay.
    const int32_t from =
        windowStart(invocation, kFromOption, to, MonthBefore::kCalendarDay, "--to");
    const std::string code = invocation.arguments[0];
    return {[=](const CommandContext& c) {
                return closesOverWindow(c, code, dateText(from), dateText(to));
            },
            std::nullopt, nullptr};
}

PreparedCall prepareClosesOn(const Invocation& invocation) {
    const std::vector<std::string>& args = invocation.arguments;
    std::vector<int32_t> serials;
    // Counting starts at 1 because args[0] is the code. With no date after it, the latest trading
    // day stands in.
    for (std::size_t i = 1; i < args.size(); ++i) serials.push_back(parseDate(args[i]));
    if (serials.empty()) serials.push_back(latestTradingDay());
    // Dereferencing these iterators needs at least one element, which the fallback above
    // guarantees. The dates may come in any order, and the list itself is not sorted.
    const auto [earliest, latest] = std::minmax_element(serials.begin(), serials.end());
    const std::optional<std::string> fromText = invocation.text(kFromOption);
    const std::optional<std::string> toText = invocation.text(kToOption);
    // Without --from and --to the window reaches 10 serials beyond the outermost dates: serials
    // 45000 and 45007 give 44990 to 45017. Each side can be given alone, so the pair is checked
    // after both are known.
    const int32_t from = fromText ? parseDate(*fromText) : *earliest - 10;
    const int32_t to = toText ? parseDate(*toText) : *latest + 10;
    checkWindow(from, "--from", to, "--to");
    std::vector<std::string> dates;
    for (int32_t serial : serials) dates.push_back(dateText(serial));
    const std::string code = args[0];
    return {[=](const CommandContext& c) {
                return closesOnDates(c, code, dateText(from), dateText(to), dates);
            },
            std::nullopt, nullptr};
}

PreparedCall prepareMorning(const Invocation& invocation) {
    if (const std::optional<std::string> format = invocation.text(kFormatOption);
        format && *format != "csv")
        throw UsageError{"morning writes CSV files: --format csv, or no --format"};
    MorningPlan plan;
    plan.folder = invocation.arguments[0];
    const int32_t trade = dateOption(invocation, kDateOption);
    plan.date = dateText(trade);
    plan.startDate = dateText(
        windowStart(invocation, kStartOption, trade, MonthBefore::kTradingDay, "the trade date"));
    plan.serverList = invocation.text(kServerListOption);
    if (const std::optional<std::string> chunk = invocation.text(kChunkOption)) {
        // At most six digits keeps std::stoul from throwing or overflowing. An empty text, "-5" or
        // "1234567" becomes 0 and so meets the same range error as "999999", which parses but
        // exceeds kMaxChunkSize.
        const bool digits = !chunk->empty() && chunk->size() <= 6 &&
                            chunk->find_first_not_of("0123456789") == std::string::npos;
        plan.chunkSize = digits ? std::stoul(*chunk) : 0;
        // Only a missing option leaves chunkSize at 0; a typed "--chunk 0" is refused.
        if (plan.chunkSize < 1 || plan.chunkSize > kMaxChunkSize)
            throw UsageError{"--chunk is a number of codes from 1 to " +
                             std::to_string(kMaxChunkSize) + ", not '" + *chunk + "'"};
    }
    plan.cLibrary = invocation.text(kCLibraryOption).value_or(defaultCLibraryPath());
    plan.verbose = invocation.has(kVerboseOption);
    plan.login = loginOf(invocation);
    // The plan is copied into the function, while the invocation is handed in again when it runs.
    return {nullptr, std::nullopt, [plan](const Invocation& i) { return runMorning(plan, i); }};
}

PreparedCall prepareWorkingDirectory(const Invocation&) {
    return {[](const CommandContext& c) { return workingDirectory(c); }, std::nullopt, nullptr};
}

PreparedCall prepareTrace(const Invocation& invocation) {
    std::string error, dropped;
    // A null result means that `error` holds the reason; `dropped` can be filled although a report
    // came back.
    std::optional<Report> report = traceRecording(invocation.arguments[0], error, dropped);
    if (!report) throw UsageError{error, false};
    report->lastColumnCut = !invocation.has(kWideOption);
    // The rows end before the line left out; the user learns why.
    if (!dropped.empty())
        write(stderr, "tessal: " + invocation.arguments[0] + ": " + dropped + "\n");
    return {nullptr, std::move(report), nullptr};
}

VendorLogin loginOf(const Invocation& invocation) {
    const auto optionOrEnvironment = [&](const OptionRow& option, const char* variable) {
        // An option text that is present wins even when it is empty, since value_or falls back
        // only on an absent value.
        return invocation.text(option).value_or(host::environment(variable).value_or(""));
    };
    return {optionOrEnvironment(kAccountOption, "TESSAL_ACCOUNT"),
            optionOrEnvironment(kPasswordOption, "TESSAL_PASSWORD")};
}

}  // namespace tessal::tool
