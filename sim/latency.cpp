// The latency model's setting and the counts of what was served (sim/latency.h); the engine
// waits the delays and counts (sim/engine.cpp).

#include "sim/latency.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/host.h"
#include "sim/backend.h"

namespace sim {
namespace {

constexpr char kExample[] = "login=250ms,request=40ms,value=2us";

// Blanks here are spaces and tabs. The result is a view into the argument, so the argument's text
// must outlive it; a text of blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "250ms" or "2us" as a time; none for anything else. Twelve digits at most, so that
// reading them cannot overflow; the caller bounds the time.
std::optional<std::chrono::microseconds> timeOf(std::string_view text) {
    // The index of the first character that is no digit is also the count of leading digits. It is
    // 0 for "ms" or "-5ms", and npos for "250", which has no unit.
    const std::size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || digits > 12) return std::nullopt;
    long long number = 0;
    for (const char c : text.substr(0, digits)) number = number * 10 + (c - '0');
    const std::string_view unit = text.substr(digits);
    // The unit must follow the digits directly: "250 ms" leaves " ms", which matches neither unit.
    // Milliseconds widen to microseconds by a factor of 1000, which twelve digits leave room for.
    if (unit == "ms") return std::chrono::milliseconds(number);
    if (unit == "us") return std::chrono::microseconds(number);
    return std::nullopt;
}

}  // namespace

bool readLatencySetting(const std::string& setting, LatencyModel& model, std::string& problem) {
    const std::string_view all = trimmed(setting);
    if (all == "on") {
        model = kAssumedService;
        return true;
    }
    if (all.empty() || all == "off") {
        model = LatencyModel{};
        return true;
    }
    // Figures are gathered in a local model, so a setting refused halfway leaves the caller's
    // `model` untouched.
    LatencyModel read;
    // The pointers, the names and the `given` flags share one index; the check against
    // kMaxValueCost below relies on "value" standing at index 2.
    std::chrono::microseconds* const figures[] = {&read.login, &read.request, &read.perValue};
    const std::string_view names[] = {"login", "request", "value"};
    bool given[3] = {false, false, false};
    // In "login=250ms,value=2us" (21 characters) the first item ends at 11 and the next starts at
    // 12; the last one ends at 21, so start becomes 22 and the loop stops. Because start may equal
    // the size, a trailing comma yields an empty item, which is refused.
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t comma = std::min(all.find(',', start), all.size());
        const std::string_view item = trimmed(all.substr(start, comma - start));
        start = comma + 1;
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            problem = quoted(item) + " is no figure: login=, request= or value= and a time";
            return false;
        }
        const std::string_view name = trimmed(item.substr(0, equals));
        const std::string_view value = trimmed(item.substr(equals + 1));
        std::size_t figure = 0;
        while (figure < 3 && names[figure] != name) ++figure;
        if (figure == 3) {
            problem = quoted(name) + " is no figure of the model: login, request or value";
            return false;
        }
        if (given[figure]) {
            problem = std::string(name) + " is given twice";
            return false;
        }
        given[figure] = true;
        const std::optional<std::chrono::microseconds> time = timeOf(value);
        if (!time) {
            problem = quoted(value) + " is no whole number of ms or us";
            return false;
        }
        // The tighter bound of a value comes first: value=2ms is 2000 us and is refused here,
        // though it is far below kMaxLatencyFigure.
        if (figure == 2 && *time > kMaxValueCost) {
            problem = quoted(value) + " is more than " + std::to_string(kMaxValueCost.count()) +
                      " us, the most a value may cost";
            return false;
        }
        if (*time > kMaxLatencyFigure) {
            problem = quoted(value) + " is more than " + std::to_string(kMaxLatencyFigure.count()) +
                      " ms";
            return false;
        }
        *figures[figure] = *time;
    }
    model = read;
    return true;
}

std::chrono::microseconds valuesWait(std::chrono::microseconds request,
                                     std::chrono::microseconds perValue, int64_t values) {
    // A request wait longer than the cap leaves zero, not a negative time.
    const std::chrono::microseconds left = std::max(
        std::chrono::microseconds(kMaxLatencyPerCall) - request, std::chrono::microseconds(0));
    // This also keeps a zero perValue out of the division below. With 59 s already waited, 5000
    // values at 1000 us would need 5 s, but 1 s is left: 5000 exceeds 1000000 / 1000, so the
    // answer is 1 s.
    if (values <= 0 || perValue.count() <= 0) return std::chrono::microseconds(0);
    // Compared by division: values × perValue may overflow.
    if (values > left.count() / perValue.count()) return left;
    return perValue * values;
}

namespace engine {
namespace {

// Hands out the tap without reading the environment, which lets useLatency set it first.
LatencyTap& chosenLatency() {
    static LatencyTap tap;
    return tap;
}

}  // namespace

LatencyTap& latencyTap() {
    LatencyTap& tap = chosenLatency();
    // The flag is set before reading, so a bad setting is reported once and not read again. The
    // model then keeps its earlier value, as readLatencySetting writes it on success alone.
    if (!tap.chosen) {
        tap.chosen = true;
        // The process's environment as it is now (also on Windows, as the sizes are read).
        const std::optional<std::string> setting = tessal::host::environment(variables::kLatency);
        std::string why;
        if (setting && !readLatencySetting(*setting, tap.model, why)) {
            tap.problem = std::string(variables::kLatency) +
                          " must be on, off or figures such as " + kExample + ", not " +
                          quoted(*setting) + ": " + why;
            std::fprintf(stderr, "%s%s\n", messages::kSimulator, tap.problem.c_str());
            std::fflush(stderr);
        }
    }
    return tap;
}

ServiceCounts& counts() {
    static ServiceCounts served;
    return served;
}

}  // namespace engine

void useLatency(const LatencyModel& model) {
    const engine::VendorCall scope;
    // Replacing the whole tap marks it as chosen, so latencyTap will not read the environment
    // afterwards, and drops the problem of an earlier bad setting.
    engine::chosenLatency() = engine::LatencyTap{true, model, {}};
}

ServiceCounts serviceCounts() {
    const engine::VendorCall scope;
    // The copy is made before `scope` ends.
    return engine::counts();
}

void resetServiceCounts() {
    const engine::VendorCall scope;
    engine::counts() = ServiceCounts{};
}

}  // namespace sim
