#include "sim/faults.h"

#include <nlohmann/json.hpp>

#include "sim/recording.h"
#include "sim/vendor_calls.h"

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

namespace sim::faults {
namespace {

using json = nlohmann::json;

// A faults file holds a handful of rules: anything much larger is no faults file, and is
// refused before it is read into memory whole.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

// A rule nests two levels deep at most (in the array form); a hostile text nested far
// deeper is refused before the parser builds it, as the recording reader refuses one.
constexpr int kMaxNesting = 32;

constexpr int kMaxDelayMs = static_cast<int>(kMaxDelayPerCall.count());

// A refusal of the text at `offset` (a byte of the text given to parse).
struct Refusal {
    std::size_t offset;
    std::string reason;
};

// `text` as one line of UTF-8 for a refusal: each byte that is no part of a UTF-8 character
// (a GBK text, a raw byte) and each control character written as "\xff".
std::string printable(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The length of the UTF-8 character starting here, 0 when none does.
        std::size_t length = b < 0x80                 ? 1
                             : b >= 0xC2 && b <= 0xDF ? 2
                             : b >= 0xE0 && b <= 0xEF ? 3
                             : b >= 0xF0 && b <= 0xF4 ? 4
                                                      : 0;
        for (std::size_t k = 1; k < length; ++k) {
            const std::size_t at = i + k;
            const auto next = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
            // Continuation bytes; the second byte also rules out overlong forms, surrogates
            // and code points above U+10FFFF.
            const unsigned char low = k > 1 ? 0x80 : b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = k > 1 ? 0xBF : b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
            if (next < low || next > high) length = 0;
        }
        if (length == 0 || b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 0xF];
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// A key or value quoted as JSON, on one line and in ASCII.
std::string jsonText(const std::string& text) {
    return json(text).dump(-1, ' ', true, json::error_handler_t::replace);
}

bool isEntryPoint(const std::string& name) {
    static const std::array names = {
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) #name,
#include "binding/entry_points.def"
    };
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Blanks the comment lines (first non-blank character '#') and a leading byte-order mark,
// keeping every other byte where it was, so that offsets still name the right line. A
// comment line is never inside a JSON value: no JSON text starts with '#', and a string
// does not span lines.
std::string withoutComments(std::string_view text) {
    std::string out(text);
    if (out.rfind("\xEF\xBB\xBF", 0) == 0) out.replace(0, 3, "   ");
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::size_t first = out.find_first_not_of(" \t\r", start);
        if (first < end && out[first] == '#')
            std::fill(out.begin() + first, out.begin() + end, ' ');
        start = end + 1;
    }
    return out;
}

// Refuses a text that nests deeper than kMaxNesting, and returns where each element of a
// top-level array starts (nothing when the text is no array).
std::vector<std::size_t> scan(std::string_view text) {
    std::vector<std::size_t> starts;
    int depth = 0;
    bool inString = false;
    bool elementNext = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            if (c == '"') inString = false;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (elementNext && c != ']') starts.push_back(i);
        elementNext = false;
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting)
                throw Refusal{i, "it nests deeper than " + std::to_string(kMaxNesting) + " levels"};
            elementNext = depth == 1 && c == '[';
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',') {
            elementNext = depth == 1;
        }
    }
    return starts;
}

// A key given twice in one object: JSON leaves it to the reader which one counts, and a
// rule whose second "status" silently won would not do what its writer read.
struct DuplicateKey {
    std::string key;
    std::size_t rule;  // the number of the rule in the array form, from 1; 0 in the line form
};

// Parses `text`, refusing a key given twice in one object.
json parseRules(std::string_view text) {
    std::vector<std::set<std::string>> objects;
    std::size_t rules = 0;
    const json::parser_callback_t refuseDuplicates = [&](int depth, json::parse_event_t event,
                                                         json& parsed) {
        if (event == json::parse_event_t::object_start) {
            objects.emplace_back();
            if (depth == 1) ++rules;
        } else if (event == json::parse_event_t::object_end) {
            objects.pop_back();
        } else if (event == json::parse_event_t::key &&
                   !objects.back().insert(parsed.get<std::string>()).second) {
            throw DuplicateKey{parsed.get<std::string>(), rules};
        }
        return true;
    };
    return json::parse(text, refuseDuplicates);
}

// Refuses `parsed` (which starts at `base` of the text) with the parser's own explanation,
// without its numbering and its position, which counts from where the parse began.
[[noreturn]] void refuseSyntax(const json::parse_error& e, std::string_view parsed,
                               std::size_t base) {
    std::string what = e.what();
    const std::size_t colon = what.find(": ", what.find("parse error"));
    if (colon != std::string::npos) what = what.substr(colon + 2);
    const std::size_t read = e.byte > 0 ? e.byte - 1 : 0;
    throw Refusal{base + std::min(read, parsed.size()), "it is not valid JSON: " + what};
}

std::string duplicate(const std::string& key) { return jsonText(key) + " is given twice"; }

std::string typeError(const std::string& key, const char* type) {
    return jsonText(key) + " is " + type;
}

int intOf(const json& rule, const std::string& key) {
    const json& j = rule.at(key);
    if (!j.is_number_integer()) throw std::runtime_error(typeError(key, "a whole number"));
    const bool inRange = j.is_number_unsigned()
                             ? j.get<std::uint64_t>() <= INT_MAX
                             : j.get<std::int64_t>() >= INT_MIN && j.get<std::int64_t>() <= INT_MAX;
    if (!inRange) throw std::runtime_error(jsonText(key) + " is outside 32 bits: " + j.dump());
    return static_cast<int>(j.get<std::int64_t>());
}

std::string textOf(const json& rule, const std::string& key) {
    const json& j = rule.at(key);
    if (!j.is_string()) throw std::runtime_error(typeError(key, "a text"));
    return j.get<std::string>();
}

Rule ruleOf(const json& j) {
    if (!j.is_object()) throw std::runtime_error("a rule is a JSON object");
    static const std::array<const char*, 9> keys = {"call",   "args",  "nth",  "every",   "status",
                                                    "answer", "event", "when", "delay_ms"};
    for (const auto& item : j.items()) {
        if (std::find(keys.begin(), keys.end(), item.key()) == keys.end())
            throw std::runtime_error("unknown key " + jsonText(item.key()));
    }
    Rule rule;
    if (!j.contains("call")) throw std::runtime_error("\"call\" is missing");
    rule.call = textOf(j, "call");
    if (!isEntryPoint(rule.call))
        throw std::runtime_error(jsonText(rule.call) + " is no entry point of the vendor library");
    if (j.contains("args")) rule.args = textOf(j, "args");

    if (j.contains("nth") && j.contains("every"))
        throw std::runtime_error("\"nth\" and \"every\" exclude each other");
    const auto occurrence = [&](const std::string& key) {
        if (!j.contains(key)) return 0;
        const int n = intOf(j, key);
        if (n < 1) throw std::runtime_error(jsonText(key) + " is 1 or more");
        return n;
    };
    rule.nth = occurrence("nth");
    rule.every = occurrence("every");

    if (j.contains("status")) {
        if (rule.call == sim::entry::geterrstring::kName)
            throw std::runtime_error("geterrstring answers a text, not a status");
        rule.status = intOf(j, "status");
    }
    if (j.contains("answer")) {
        const std::string answer = textOf(j, "answer");
        if (answer == "empty") {
            rule.shape = Shape::kEmpty;
        } else if (answer == "inconsistent") {
            rule.shape = Shape::kInconsistentCount;
        } else {
            throw std::runtime_error("\"answer\" is \"empty\" or \"inconsistent\"");
        }
        if (!sim::entry::isQuery(rule.call))
            throw std::runtime_error("\"answer\" is for csd, css and sector only");
        if (rule.status)
            throw std::runtime_error(
                "\"status\" and \"answer\" exclude each other: a failed call answers no record");
    }
    if (j.contains("event")) rule.event = intOf(j, "event");
    if (j.contains("when")) {
        const std::string when = textOf(j, "when");
        if (when != "before" && when != "after")
            throw std::runtime_error("\"when\" is \"before\" or \"after\"");
        if (!rule.event) throw std::runtime_error("\"when\" needs \"event\"");
        rule.when = when == "after" ? Rule::When::kAfter : Rule::When::kBefore;
    }
    if (j.contains("delay_ms")) {
        const int delay = intOf(j, "delay_ms");
        if (delay < 0 || delay > kMaxDelayMs)
            throw std::runtime_error("\"delay_ms\" is from 0 to " + std::to_string(kMaxDelayMs));
        rule.delay = std::chrono::milliseconds(delay);
    }
    if (!rule.status && !rule.shape && !rule.event && !j.contains("delay_ms"))
        throw std::runtime_error(
            "the rule does nothing: it needs \"status\", \"answer\", \"event\" or \"delay_ms\"");
    return rule;
}

}  // namespace

Script Script::parse(std::string_view original, const std::string& name) {
    const std::string text = withoutComments(original);
    const auto lineOf = [&](std::size_t offset) {
        return 1 + std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n');
    };
    Script script;
    try {
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && text[first] == '[') {
            // One array of rules.
            const std::vector<std::size_t> starts = scan(text);
            json rules;
            try {
                rules = parseRules(text);
            } catch (const json::parse_error& e) {
                refuseSyntax(e, text, 0);
            } catch (const DuplicateKey& d) {
                const std::size_t rule = d.rule;
                throw Refusal{rule > 0 && rule <= starts.size() ? starts[rule - 1] : first,
                              "rule " + std::to_string(rule) + ": " + duplicate(d.key)};
            }
            for (std::size_t i = 0; i < rules.size(); ++i) {
                try {
                    script.rules_.push_back(ruleOf(rules[i]));
                } catch (const std::runtime_error& e) {
                    throw Refusal{i < starts.size() ? starts[i] : first,
                                  "rule " + std::to_string(i + 1) + ": " + e.what()};
                }
            }
            return script;
        }
        // One rule a line.
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::size_t offset = start;
            const std::string_view line = std::string_view(text).substr(start, end - start);
            start = end + 1;
            if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
            scan(line);
            json rule;
            try {
                rule = parseRules(line);
            } catch (const json::parse_error& e) {
                refuseSyntax(e, line, offset);
            } catch (const DuplicateKey& d) {
                throw Refusal{offset, duplicate(d.key)};
            }
            try {
                script.rules_.push_back(ruleOf(rule));
            } catch (const std::runtime_error& e) {
                throw Refusal{offset, e.what()};
            }
        }
        return script;
    } catch (const Refusal& r) {
        throw std::runtime_error(
            printable(name + ":" + std::to_string(lineOf(r.offset)) + ": " + r.reason));
    }
}

Script Script::read(const std::string& path) {
    const auto refuse = [&](const std::string& reason) {
        return std::runtime_error(printable(path + ": " + reason));
    };
    // A FIFO or a device would block the caller, who holds the call lock, or never end.
    if (const std::string why = tessal::recording::whyNotARegularFile(path); !why.empty())
        throw refuse(why);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw refuse("it cannot be opened");
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw refuse("it cannot be read");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes)
        throw refuse("it is longer than " + std::to_string(kMaxFileBytes) + " bytes");
    return parse(text, path);
}

CallFaults Script::plan(std::string_view entryPoint,
                        const std::vector<std::optional<std::string>>& args) {
    CallFaults plan;
    for (Rule& rule : rules_) {
        if (rule.call != entryPoint) continue;
        if (rule.args && std::none_of(args.begin(), args.end(), [&](const auto& arg) {
                return arg && arg->find(*rule.args) != std::string::npos;
            }))
            continue;
        ++rule.matched;
        const bool fires = rule.nth > 0     ? rule.matched == rule.nth
                           : rule.every > 0 ? rule.matched % rule.every == 0
                                            : true;
        if (!fires) continue;
        if (rule.status && !plan.status) plan.status = rule.status;
        if (rule.shape && plan.shape == Shape::kNormal) plan.shape = *rule.shape;
        if (rule.event) {
            if (plan.eventsBefore.size() + plan.eventsAfter.size() <
                static_cast<std::size_t>(kMaxEventsPerCall)) {
                (rule.when == Rule::When::kBefore ? plan.eventsBefore : plan.eventsAfter)
                    .push_back(*rule.event);
            } else {
                ++plan.eventsLeftOut;
            }
        }
        plan.delay = std::min(plan.delay + rule.delay, kMaxDelayPerCall);
    }
    return plan;
}

bool Script::empty() const { return rules_.empty(); }

}  // namespace sim::faults
