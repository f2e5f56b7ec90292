#include <cstring>
#include <utility>

#include "sim/sim_control.h"
#include "sim/sim_engine.h"

namespace sim {
namespace {

template <class T>
uint64_t bitsOf(T v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

template <class T>
Value typed(int32_t type, T v) {
    return Value{type, bitsOf(v), std::string()};
}

// A record handed out to the adapter, with the storage its pointers point into.
struct HandedOutRecord {
    EQDATA data{};
    std::vector<std::string> texts;
    std::vector<EQCHAR> codes, indicators, dates;
    std::vector<EQVARIENT> values;
};

std::map<EQDATA*, std::unique_ptr<HandedOutRecord>>& handedOut() {
    static std::map<EQDATA*, std::unique_ptr<HandedOutRecord>> records;
    return records;
}

std::optional<std::string> textArg(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

void record(std::string name, std::vector<std::optional<std::string>> args) {
    state().calls.push_back(Call{std::move(name), std::move(args)});
}

EQCHAR textEntry(std::string& text) {
    return EQCHAR{text.data(), static_cast<int32_t>(text.size())};
}

EQDATA* handOut(const Record& spec) {
    auto owned = std::make_unique<HandedOutRecord>();
    // Reserve first: the entries point into these strings.
    owned->texts.reserve(spec.codes.size() + spec.indicators.size() + spec.dates.size() +
                         spec.values.size());
    auto fillList = [&](const std::vector<std::string>& from, std::vector<EQCHAR>& to) {
        for (const std::string& t : from) to.push_back(textEntry(owned->texts.emplace_back(t)));
    };
    fillList(spec.codes, owned->codes);
    fillList(spec.indicators, owned->indicators);
    fillList(spec.dates, owned->dates);
    for (const Value& v : spec.values) {
        EQVARIENT value{};
        value.type = v.type;
        std::memcpy(&value.payload, &v.payload, sizeof value.payload);
        if (v.text) value.text = textEntry(owned->texts.emplace_back(*v.text));
        owned->values.push_back(value);
    }
    auto list = [](std::vector<EQCHAR>& entries) {
        return EQCHARARRAY{entries.empty() ? nullptr : entries.data(),
                           static_cast<int32_t>(entries.size())};
    };
    owned->data.codes = list(owned->codes);
    owned->data.indicators = list(owned->indicators);
    owned->data.dates = list(owned->dates);
    owned->data.values = EQVARIENTARRAY{
        owned->values.empty() ? nullptr : owned->values.data(),
        spec.valueCountOverride.value_or(static_cast<int32_t>(owned->values.size()))};
    EQDATA* data = &owned->data;
    handedOut().emplace(data, std::move(owned));
    ++state().recordsHandedOut;
    return data;
}

// The next scripted reply to a query, handing out its record.
int reply(EQDATA** result) {
    State& s = state();
    if (s.replies.empty()) {
        ++s.unexpectedQueries;
        return kNoScriptedReply;
    }
    Reply next = std::move(s.replies.front());
    s.replies.pop_front();
    if (next.record && result != nullptr) *result = handOut(*next.record);
    return next.status;
}

}  // namespace

Value empty() { return Value{0, 0, std::string()}; }
Value character(char c) { return typed(1, c); }
Value boolean(uint8_t byte) { return typed(3, byte); }
Value int16(int16_t v) { return typed(4, v); }
Value uint16(uint16_t v) { return typed(5, v); }
Value int32(int32_t v) { return typed(6, v); }
Value uint32(uint32_t v) { return typed(7, v); }
Value int64(int64_t v) { return typed(8, v); }
Value uint64(uint64_t v) { return typed(9, v); }
Value float32(float v) { return typed(10, v); }
Value float64(double v) { return typed(11, v); }
Value text(std::string t) { return Value{13, 0, std::move(t)}; }
Value wideText(std::string t) { return Value{14, 0, std::move(t)}; }
Value raw(int32_t type, uint64_t payload, std::optional<std::string> t) {
    return Value{type, payload, std::move(t)};
}

Record record(std::vector<std::string> codes, std::vector<std::string> indicators,
              std::vector<std::string> dates, std::vector<Value> values) {
    return Record{std::move(codes), std::move(indicators), std::move(dates), std::move(values),
                  std::nullopt};
}

Reply ok(Record r) { return Reply{0, std::move(r)}; }
Reply fail(int status) { return Reply{status, std::nullopt}; }

State& state() {
    static State s;
    return s;
}

void resetScript() {
    State& s = state();
    const int loads = s.loads, unloads = s.unloads;
    const EQCallback callback = s.callback;
    s = State{};
    s.scripted = true;
    s.loads = loads;
    s.unloads = unloads;
    s.callback = callback;
}

std::vector<Call> calls(const std::vector<std::string>& names) {
    std::vector<Call> selected;
    for (const Call& c : state().calls) {
        bool wanted = names.empty();
        for (const std::string& n : names) wanted = wanted || c.name == n;
        if (wanted) selected.push_back(c);
    }
    return selected;
}

int fireEvent(const EQMSG& message) {
    EQCallback callback = state().callback;
    return callback != nullptr ? callback(&message, nullptr) : -1;
}

namespace engine {

void onLoad() { ++state().loads; }

void onUnload() {
    ++state().unloads;
    state().callback = nullptr;  // its code may go with the adapter
}

int setserverlistdir(const char* directory) {
    record("setserverlistdir", {textArg(directory)});
    return 0;
}

int setcallback(EQCallback callback) {
    record("setcallback", {});
    state().callback = callback;
    return 0;
}

int start(EQLOGININFO* login, const char* options, EQLogCallback log) {
    if (login != nullptr) {
        // Read only up to the field's end: an unterminated field must not be overrun.
        const auto field = [](const char* f, size_t size) {
            return std::string(f, strnlen(f, size));
        };
        record("start", {field(login->userName, sizeof login->userName),
                         field(login->password, sizeof login->password), textArg(options)});
    } else {
        record("start", {std::nullopt, std::nullopt, textArg(options)});
    }
    State& s = state();
    int status = 0;
    if (!s.startResults.empty()) {
        status = s.startResults.front();
        s.startResults.pop_front();
    }
    if (log != nullptr) log(status == 0 ? "[sim] login accepted\n" : "[sim] login refused\n");
    return status;
}

int stop() {
    record("stop", {});
    return 0;
}

const char* geterrstring(int code, int language) {
    record("geterrstring", {std::to_string(code), std::to_string(language)});
    State& s = state();
    if (s.nullErrorText) return nullptr;
    auto found = s.errorTexts.find(code);
    return found != s.errorTexts.end() ? found->second.c_str() : "unknown error";
}

int csd(const char* codes, const char* indicators, const char* startDate, const char* endDate,
        const char* options, EQDATA** result) {
    record("csd", {textArg(codes), textArg(indicators), textArg(startDate), textArg(endDate),
                   textArg(options)});
    return reply(result);
}

int css(const char* codes, const char* indicators, const char* options, EQDATA** result) {
    record("css", {textArg(codes), textArg(indicators), textArg(options)});
    return reply(result);
}

int sector(const char* sectorCode, const char* date, const char* options, EQDATA** result) {
    record("sector", {textArg(sectorCode), textArg(date), textArg(options)});
    return reply(result);
}

int releasedata(void* data) {
    record("releasedata", {});
    auto found = handedOut().find(static_cast<EQDATA*>(data));
    if (found == handedOut().end()) {
        ++state().unknownReleases;
        return -1;
    }
    handedOut().erase(found);
    ++state().recordsReleased;
    return 0;
}

int unused(const char* name) {
    record(name, {});
    return kNoScriptedReply;
}

}  // namespace engine
}  // namespace sim
