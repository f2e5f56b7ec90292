#include "sim/replay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "recorder/recording.h"
#include "sim/sim_control.h"

namespace sim {
namespace {

namespace rec = tessal::recording;

// The recorded answers to one call, with the events recorded before each.
struct Answers {
    std::vector<const rec::Call*> calls;
    std::vector<std::vector<rec::Event>> eventsBefore;
    std::size_t next = 0;
};

struct Replay {
    std::string path;
    std::vector<rec::Line> lines;
    std::map<std::string, Answers> answers;  // by match key
};

// A record handed out, with the storage its pointers point into.
struct Layout {
    EQDATA data{};
    std::deque<std::string> texts;  // a deque: entries point into texts added before
    std::vector<EQCHAR> codes, indicators, dates;
    std::vector<EQVARIENT> values;
};

std::optional<Replay>& current() {
    static std::optional<Replay> replay;
    return replay;
}

bool& environmentRead() {
    static bool read = false;
    return read;
}

std::map<EQDATA*, std::unique_ptr<Layout>>& handedOut() {
    static std::map<EQDATA*, std::unique_ptr<Layout>> records;
    return records;
}

Replay load(const std::string& path) {
    Replay replay;
    replay.path = path;
    std::ifstream in(path, std::ios::binary);
    try {
        if (!in) throw rec::FormatError("it cannot be opened");
        replay.lines = rec::readRecording(in);
    } catch (const rec::FormatError& e) {
        std::fprintf(stderr, "tessal simulator: cannot replay %s: %s\n", path.c_str(), e.what());
        replay.lines.clear();
    }
    std::vector<rec::Event> pending;
    for (const rec::Line& line : replay.lines) {
        if (const rec::Event* event = std::get_if<rec::Event>(&line)) {
            pending.push_back(*event);
            continue;
        }
        const rec::Call& call = std::get<rec::Call>(line);
        Answers& answers = replay.answers[rec::matchKey(call)];
        answers.calls.push_back(&call);
        answers.eventsBefore.push_back(std::move(pending));
        pending.clear();
    }
    return replay;
}

// The recorded answer to `call`, after reporting the events recorded before it; null when
// the recording has none.
const rec::Call* answer(const rec::Call& call) {
    Replay& replay = *current();
    const auto found = replay.answers.find(rec::matchKey(call));
    if (found == replay.answers.end()) return nullptr;
    Answers& answers = found->second;
    if (answers.next == answers.calls.size()) return answers.calls.back();
    const std::size_t i = answers.next++;
    for (const rec::Event& event : answers.eventsBefore[i]) {
        const EQCallback callback = state().callback;
        if (callback == nullptr) continue;
        if (event.message)
            fireEvent(*event.message);
        else
            callback(nullptr, nullptr);
    }
    return answers.calls[i];
}

void reportMissing(const rec::Call& call) {
    std::fprintf(stderr, "tessal simulator: the recording %s has no answer to %s\n",
                 current()->path.c_str(), rec::describeCall(call).c_str());
    std::fflush(stderr);
}

std::optional<std::string> textArg(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

rec::Call callOf(const char* entryPoint, std::vector<std::optional<std::string>> args) {
    rec::Call c;
    c.entryPoint = entryPoint;
    c.args = std::move(args);
    return c;
}

// The status of a recorded call of an entry point that hands out nothing; 0 when none.
int statusOf(const rec::Call& call) {
    const rec::Call* recorded = answer(call);
    return recorded != nullptr ? recorded->status : 0;
}

EQCHAR entry(Layout& layout, const rec::Text& text) {
    EQCHAR e{nullptr, text.length};
    if (text.bytes) e.text = layout.texts.emplace_back(*text.bytes).data();
    return e;
}

// The storage of a list: as many entries as its count names, at least one, so that a
// count above the entries kept reads zero-filled entries and a set pointer stays set.
template <class Out, class Entry, class Make>
std::pair<Out*, int32_t> lay(std::vector<Out>& storage, const rec::List<Entry>& list, Make make) {
    if (!list.present) return {nullptr, list.count};
    for (const Entry& e : list.entries) storage.push_back(make(e));
    const std::size_t size = std::max<std::size_t>(
        {storage.size(), 1, static_cast<std::size_t>(std::max(list.count, 0))});
    storage.resize(size);
    return {storage.data(), list.count};
}

EQDATA* handOut(const rec::Record& record) {
    auto layout = std::make_unique<Layout>();
    Layout& l = *layout;
    const auto text = [&l](const rec::Text& t) { return entry(l, t); };
    const auto value = [&l](const rec::Value& v) {
        EQVARIENT out{};
        out.type = v.type;
        std::memcpy(&out.payload, &v.payload, sizeof out.payload);
        out.text = entry(l, v.text);
        return out;
    };
    const auto list = [](std::pair<EQCHAR*, int32_t> laid) {
        return EQCHARARRAY{laid.first, laid.second};
    };
    l.data.codes = list(lay(l.codes, record.codes, text));
    l.data.indicators = list(lay(l.indicators, record.indicators, text));
    l.data.dates = list(lay(l.dates, record.dates, text));
    const auto values = lay(l.values, record.values, value);
    l.data.values = EQVARIENTARRAY{values.first, values.second};
    EQDATA* data = &l.data;
    handedOut().emplace(data, std::move(layout));
    ++state().recordsHandedOut;
    return data;
}

int query(const rec::Call& call, EQDATA** result) {
    const rec::Call* recorded = answer(call);
    if (recorded == nullptr) {
        reportMissing(call);
        return kNotInRecording;
    }
    if (recorded->record && result != nullptr) *result = handOut(*recorded->record);
    return recorded->status;
}

}  // namespace

void replayRecording(const std::string& path) {
    environmentRead() = true;
    current() = load(path);
}

void endReplay() {
    environmentRead() = true;
    current().reset();
}

namespace replay {

bool active() {
    if (!environmentRead()) {
        environmentRead() = true;
        if (const char* path = std::getenv("TESSAL_SIM_REPLAY"); path != nullptr && *path != '\0')
            current() = load(path);
    }
    return current().has_value();
}

int setserverlistdir(const char* directory) {
    return statusOf(callOf("setserverlistdir", {textArg(directory)}));
}

int setcallback(EQCallback) { return statusOf(callOf("setcallback", {})); }

int start(EQLOGININFO* login, const char* options, EQLogCallback log) {
    rec::Call call = callOf("start", {textArg(options)});
    call.login = login != nullptr;
    const rec::Call* recorded = answer(call);
    if (recorded == nullptr) return 0;
    if (log != nullptr) {
        for (const std::string& text : recorded->log) log(text.c_str());
    }
    return recorded->status;
}

int stop() { return statusOf(callOf("stop", {})); }

const char* geterrstring(int code, int language) {
    const rec::Call call = callOf("geterrstring", {std::to_string(code), std::to_string(language)});
    const rec::Call* recorded = answer(call);
    if (recorded == nullptr) {
        reportMissing(call);
        return "";
    }
    return recorded->text ? recorded->text->c_str() : nullptr;
}

int csd(const char* codes, const char* indicators, const char* startDate, const char* endDate,
        const char* options, EQDATA** result) {
    return query(callOf("csd", {textArg(codes), textArg(indicators), textArg(startDate),
                                textArg(endDate), textArg(options)}),
                 result);
}

int css(const char* codes, const char* indicators, const char* options, EQDATA** result) {
    return query(callOf("css", {textArg(codes), textArg(indicators), textArg(options)}), result);
}

int sector(const char* sectorCode, const char* date, const char* options, EQDATA** result) {
    return query(callOf("sector", {textArg(sectorCode), textArg(date), textArg(options)}), result);
}

int releasedata(void* record) {
    const auto found = handedOut().find(static_cast<EQDATA*>(record));
    if (found == handedOut().end()) return kNotReplayed;
    handedOut().erase(found);
    ++state().recordsReleased;
    return 0;
}

}  // namespace replay
}  // namespace sim
