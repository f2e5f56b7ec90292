#pragma once

// Control of the vendor simulator. The simulator's state lives in this library, which the
// test program links, so it survives the adapter loading and unloading the simulator.
//
// In scripted mode a test sets the result of each login attempt, the reply of each query
// (csd, css and sector share one queue, in call order) and the vendor's error texts; the
// simulator records every call with its text arguments, counts the records it hands out
// and gets back, and counts its real loads and unloads.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_api.h"
#include "vendor/eq_types.h"

namespace sim {

// One typed vendor value.
struct Value {
    int32_t type = 0;
    uint64_t payload = 0;  // the 8 payload bytes
    std::optional<std::string> text;  // nullopt: a null text pointer
};

SIM_API Value empty();
SIM_API Value character(char c);
SIM_API Value boolean(uint8_t byte);
SIM_API Value int16(int16_t v);
SIM_API Value uint16(uint16_t v);
SIM_API Value int32(int32_t v);
SIM_API Value uint32(uint32_t v);
SIM_API Value int64(int64_t v);
SIM_API Value uint64(uint64_t v);
SIM_API Value float32(float v);
SIM_API Value float64(double v);
SIM_API Value text(std::string t);
SIM_API Value wideText(std::string t);
// Any type code with raw payload bits and text, for codes a vendor should not send.
SIM_API Value raw(int32_t type, uint64_t payload = 0, std::optional<std::string> t = std::string());

// A result record: lists and values in the vendor's order (date outermost, then code,
// then indicator). The value count is the number of values unless overridden.
struct Record {
    std::vector<std::string> codes;
    std::vector<std::string> indicators;
    std::vector<std::string> dates;
    std::vector<Value> values;
    std::optional<int32_t> valueCountOverride;

    Record& withValueCount(int32_t count) {
        valueCountOverride = count;
        return *this;
    }
};

SIM_API Record record(std::vector<std::string> codes, std::vector<std::string> indicators,
              std::vector<std::string> dates, std::vector<Value> values);

// The reply to one query: a status and, usually with status 0, a record.
struct Reply {
    int status = 0;
    std::optional<Record> record;
};

SIM_API Reply ok(Record r);
SIM_API Reply fail(int status);

// One call made into the simulator: entry-point name and its arguments as text
// (nullopt for a null pointer). start records user name and password (nullopt without a
// login record), then the options.
struct Call {
    std::string name;
    std::vector<std::optional<std::string>> args;

    bool operator==(const Call& other) const { return name == other.name && args == other.args; }
};

struct State {
    bool scripted = false;
    std::deque<int> startResults;   // one per start; 0 when exhausted
    std::deque<Reply> replies;      // one per csd/css/sector; a failure when exhausted
    std::map<int, std::string> errorTexts;
    bool nullErrorText = false;     // geterrstring returns a null pointer

    std::vector<Call> calls;
    int recordsHandedOut = 0;
    int recordsReleased = 0;
    int unknownReleases = 0;        // releasedata of a pointer not handed out (or twice)
    int unexpectedQueries = 0;      // queries made after the script ran out
    int loads = 0;                  // the simulator library was really loaded
    int unloads = 0;                // ... and really unloaded
    EQCallback callback = nullptr;  // as registered by setcallback
};

SIM_API State& state();

// Clears the script, the call log and the counters (not loads/unloads) and enters
// scripted mode.
SIM_API void resetScript();

// The calls recorded so far whose name is one of `names` (all calls when empty).
SIM_API std::vector<Call> calls(const std::vector<std::string>& names = {});

// Calls the registered connection callback with a message; returns its result, or -1
// when none is registered.
SIM_API int fireEvent(const EQMSG& message);

// Status the simulator returns for a query the script has no reply for.
constexpr int kNoScriptedReply = 10000099;

}  // namespace sim
