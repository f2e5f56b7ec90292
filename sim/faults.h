#pragma once

// Faults a host scripts in a small file: rules that match the vendor calls by entry point,
// argument text and occurrence, and make them fail, answer a record of a given shape, fire
// connection events around them or answer late. The engine asks the script for the plan of
// each call and carries it out; the file's format is in docs/fake-vendor.md.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::faults {

// What one call may be made to do at most: the events fired on it (a file of thousands of
// event rules would otherwise write the callback's lines for minutes), and its delays
// added up (which are waited holding the host's call lock).
inline constexpr int kMaxEventsPerCall = 100;
inline constexpr std::chrono::milliseconds kMaxDelayPerCall{60000};

// The record a call answers.
enum class Shape { kNormal, kEmpty, kInconsistentCount };

// What the engine does with one call.
struct CallFaults {
    std::optional<int> status;           // the call fails with this status; no record
    Shape shape = Shape::kNormal;        // the call answers a record of this shape
    std::vector<int> eventsBefore;       // connection-event codes fired before the call
    std::vector<int> eventsAfter;        // ... after it
    std::chrono::milliseconds delay{0};  // the answer waits this long (kMaxDelayPerCall)
    int eventsLeftOut = 0;               // events of rules beyond kMaxEventsPerCall
};

// One rule of a script, as read, with the count of calls it has matched so far.
struct Rule {
    enum class When { kBefore, kAfter };

    std::string call;
    std::optional<std::string> args;  // matches a call one of whose argument texts holds it
    int nth = 0;                      // fires at the nth matching call only (0: not given)
    int every = 0;                    // fires at every such call (0: not given)
    std::optional<int> status;
    std::optional<Shape> shape;
    std::optional<int> event;
    When when = When::kBefore;
    std::chrono::milliseconds delay{0};
    long long matched = 0;
};

class Script {
public:
    // Reads a faults file; throws std::runtime_error whose what() is one line
    // "<path>:<line>: <reason>" ("<path>: <reason>" for a file that cannot be read).
    static Script read(const std::string& path);
    // The same for a text already in memory; `name` stands for the path in messages.
    static Script parse(std::string_view text, const std::string& name);

    // What to do with this call. Counts occurrences, so it is called once per call, under
    // the engine's call lock. entryPoint: "csd", "css", "sector", "start",
    // "setserverlistdir", ...; args: the call's argument texts (nullopt for a null
    // pointer); for start only the options, never credentials.
    CallFaults plan(std::string_view entryPoint,
                    const std::vector<std::optional<std::string>>& args);
    bool empty() const;

private:
    std::vector<Rule> rules_;
};

}  // namespace sim::faults
