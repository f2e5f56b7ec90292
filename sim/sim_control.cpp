// The simulator's control: the test's script and call log, the value and record builders,
// and the script backend, which answers from them.

#include <utility>

#include "sim/backend.h"
#include "sim/builders.h"
#include "sim/latency.h"
#include "sim/replay.h"
#include "sim/script.h"
#include "sim/test_hooks.h"

namespace sim {
namespace {

// The value gets a text that is present but empty, with length 0, so only the type and payload
// tell two such values apart.
template <class T>
Value typed(int32_t type, T v) {
    return Value{type, payloadOf(v), Text{std::string(), 0}};
}

Text textOf(std::optional<std::string> bytes) {
    // The length is read before the bytes are moved away. A null text and an empty one both get
    // length 0 and differ only in whether the optional holds a string; "600000.SH" gets 9.
    const auto length = bytes ? static_cast<int32_t>(bytes->size()) : 0;
    return Text{std::move(bytes), length};
}

List<Text> textsOf(std::vector<std::string> texts) {
    std::vector<Text> entries;
    entries.reserve(texts.size());
    for (std::string& t : texts) entries.push_back(textOf(std::move(t)));
    return listOf(std::move(entries));
}

}  // namespace

using tessal::binding::ValueType;

Value empty() { return Value{ValueType::kEmpty, 0, Text{std::string(), 0}}; }
Value character(char c) { return typed(ValueType::kChar, c); }
Value boolean(uint8_t byte) { return typed(ValueType::kBool, byte); }
Value int16(int16_t v) { return typed(ValueType::kInt16, v); }
Value uint16(uint16_t v) { return typed(ValueType::kUInt16, v); }
Value int32(int32_t v) { return typed(ValueType::kInt32, v); }
Value uint32(uint32_t v) { return typed(ValueType::kUInt32, v); }
Value int64(int64_t v) { return typed(ValueType::kInt64, v); }
Value uint64(uint64_t v) { return typed(ValueType::kUInt64, v); }
Value float32(float v) { return typed(ValueType::kFloat, v); }
Value float64(double v) { return typed(ValueType::kDouble, v); }
Value text(std::string t) { return Value{ValueType::kText, 0, textOf(std::move(t))}; }
Value wideText(std::string t) { return Value{ValueType::kWideText, 0, textOf(std::move(t))}; }
// Type and payload are taken as given, so a test can build combinations the other builders never
// produce, including a null text.
Value raw(int32_t type, uint64_t payload, std::optional<std::string> t) {
    return Value{type, payload, textOf(std::move(t))};
}

// The four lists are not checked against each other. For 2 codes, 1 indicator and 3 dates, a
// consistent record needs 6 values; any other number builds an inconsistent one.
RecordContents record(std::vector<std::string> codes, std::vector<std::string> indicators,
                      std::vector<std::string> dates, std::vector<Value> values) {
    return RecordContents{textsOf(std::move(codes)), textsOf(std::move(indicators)),
                          textsOf(std::move(dates)), listOf(std::move(values))};
}

Reply ok(RecordContents r) { return Reply{0, std::move(r)}; }
Reply fail(int status) { return Reply{status, std::nullopt}; }

// Created on first use. resetScript assigns into this same object, so references to it stay valid
// across a reset.
State& state() {
    static State s;
    return s;
}

void resetScript() {
    State& s = state();
    // These outlive the reset because they describe the loaded library and the callback registered
    // with it, which clearing a script does not undo. All other fields return to their defaults,
    // loggedIn included.
    const int loads = s.loads, unloads = s.unloads;
    const EQCallback callback = s.callback;
    s = State{};
    s.scripted = true;
    s.loads = loads;
    s.unloads = unloads;
    s.callback = callback;
    // Besides dropping the current replay, this marks the environment as read, so
    // TESSAL_SIM_REPLAY can no longer start one after a reset.
    endReplay();
    endRecording();
    useFaults(std::nullopt);
    useLatency({});
    resetServiceCounts();
    releaseHeldQuery();
    stopWatchingLoginRecords();
}

std::vector<Call> calls(const std::vector<std::string>& names) {
    std::vector<Call> selected;
    for (const Call& c : state().calls) {
        // No names means every call matches. A name listed twice still selects a call once, and
        // call order is kept.
        bool wanted = names.empty();
        for (const std::string& n : names) wanted = wanted || c.name == n;
        if (wanted) selected.push_back(c);
    }
    return selected;
}

// The record is laid out once here, and replies holding the pointer share that layout.
std::shared_ptr<const PreparedRecord> prepare(const RecordContents& r) {
    return std::make_shared<PreparedRecord>(PreparedRecord{engine::laidOut(r)});
}

// The record stays unset; answerOf passes on the prepared layout instead.
Reply ok(std::shared_ptr<const PreparedRecord> prepared) {
    Reply answer{0, std::nullopt};
    answer.prepared = std::move(prepared);
    return answer;
}

namespace engine {

// A reply's status and record, as the engine hands it out.
Answer answerOf(const Reply& reply) {
    Answer answer;
    answer.status = reply.status;
    answer.record = reply.record;
    if (reply.prepared) answer.layout = reply.prepared->layout;
    return answer;
}

namespace {

// The tests' queues: a login result per start, a reply per query, error texts by code.
class ScriptBackend : public Backend {
public:
    using Backend::answer;

// Only the query entry points expand to an override, each drawing on the shared queue. start and
// geterrstring have their own below.
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args)
#define TESSAL_VENDOR_QUERY_ENTRY_POINT(returnType, name, params, args) \
    Answer answer(const entry::name&, const rec::Call&) override { return nextReply(); }
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name)
#include "binding/entry_points.def"

    Answer answer(const entry::start& call, const rec::Call&) override {
        State& s = state();
        Answer answer;
        // With results 5 and 0 queued, the first start answers 5, the second 0, and later ones
        // keep the default status.
        if (!s.startResults.empty()) {
            answer.status = s.startResults.front();
            s.startResults.pop_front();
        }
        // The line shows that the adapter passes the vendor's log text on.
        const auto& [login, options, log] = call.arguments;
        if (log != nullptr)
            log(answer.status == 0 ? "[sim] login accepted\n" : "[sim] login refused\n");
        return answer;
    }

    Answer answer(const entry::geterrstring& call, const rec::Call&) override {
        const State& s = state();
        const auto& [code, language] = call.arguments;
        const auto found = s.errorTexts.find(code);
        Answer answer;
        // nullErrorText wins over a scripted text. A scripted text's pointer refers into the
        // state's map, so it lasts only until that entry changes or resetScript runs.
        answer.text = s.nullErrorText               ? nullptr
                      : found != s.errorTexts.end() ? found->second.c_str()
                                                    : "unknown error";
        return answer;
    }

private:
    // Csd, css and sector share one queue, in call order.
    static Answer nextReply() {
        State& s = state();
        if (s.replies.empty()) {
            // Counted as well as answered with a failure, so a test can detect the extra query
            // from the state alone.
            ++s.unexpectedQueries;
            Answer answer;
            answer.status = statuses::kNoScriptedReply;
            return answer;
        }
        // The reply is moved out first, since pop_front destroys the element.
        const Reply next = std::move(s.replies.front());
        s.replies.pop_front();
        return answerOf(next);
    }
};

}  // namespace

// The backend holds no data of its own; its queues live in state(), so a reset need not touch it.
Backend& scriptBackend() {
    static ScriptBackend backend;
    return backend;
}

}  // namespace engine
}  // namespace sim
