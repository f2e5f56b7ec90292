#include "sim/replay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host.h"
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

// Whether `call` is the adapter asking for the text of the last pending event's code, as
// it does inside its connection callback: that answer belongs to the event, and the
// events go on to the next call proper.
bool answersEvent(const rec::Call& call, const std::vector<rec::Event>& pending) {
    return call.entryPoint == "geterrstring" && !pending.empty() && pending.back().message &&
           call.args.size() == 2 &&
           call.args[0] == std::to_string(pending.back().message->eventCode);
}

Replay load(const std::string& path) {
    Replay replay;
    replay.path = path;
    try {
        // A FIFO or a device would block the caller, who holds the adapter's call lock, or
        // never end.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            throw rec::FormatError("it is no regular file");
        std::ifstream in(path, std::ios::binary);
        if (!in) throw rec::FormatError("it cannot be opened");
        std::string dropped;
        replay.lines = rec::readRecording(in, &dropped);
        if (!dropped.empty())
            std::fprintf(stderr, "tessal simulator: replaying %s: %s\n", path.c_str(),
                         dropped.c_str());
    } catch (const std::exception& e) {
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
        if (answersEvent(call, pending)) {
            replay.answers[rec::matchKey(call)].calls.push_back(&call);
            replay.answers[rec::matchKey(call)].eventsBefore.emplace_back();
            continue;
        }
        Answers& answers = replay.answers[rec::matchKey(call)];
        answers.calls.push_back(&call);
        answers.eventsBefore.push_back(std::move(pending));
        pending.clear();
    }
    return replay;
}

// Reports `events` to the registered callback in order. A call the callback makes adds
// its own events to the queue instead of reporting them inside this one, so a long run
// of events never nests.
void report(const std::vector<rec::Event>& events) {
    static std::deque<rec::Event> queue;
    static bool reporting = false;
    queue.insert(queue.end(), events.begin(), events.end());
    if (reporting) return;
    reporting = true;
    while (!queue.empty()) {
        const rec::Event event = queue.front();
        queue.pop_front();
        const EQCallback callback = state().callback;
        if (callback == nullptr) continue;
        if (event.message)
            fireEvent(*event.message);
        else
            callback(nullptr, nullptr);
    }
    reporting = false;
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
    report(answers.eventsBefore[i]);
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

// The storage of a list: its entries, at least one so that a set pointer stays set. The
// count is handed out as recorded: only the values of an inconsistent record count more
// than they hold (the reader refuses other lists that do), and the adapter reads those
// values by no count.
template <class Out, class Entry, class Make>
std::pair<Out*, int32_t> lay(std::vector<Out>& storage, const rec::List<Entry>& list, Make make) {
    if (!list.present) return {nullptr, list.count};
    for (const Entry& e : list.entries) storage.push_back(make(e));
    if (storage.empty()) storage.resize(1);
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

namespace {
// The recording and the place in it live as long as the process: the adapter unloads the
// vendor library after some calls, and the simulator for hosts holds its state itself.
void keepLoaded() { tessal::host::holdLibraryOf(reinterpret_cast<const void*>(&keepLoaded)); }
}  // namespace

void endReplay() {
    environmentRead() = true;
    current().reset();
}

namespace replay {

bool active() {
    if (!environmentRead()) {
        environmentRead() = true;
        // The process's environment as it is now, also on Windows, where the C runtime's
        // copy misses what a host sets after it started.
        const std::optional<std::string> path = tessal::host::environment("TESSAL_SIM_REPLAY");
        if (path && !path->empty()) {
            current() = load(*path);
            keepLoaded();
        }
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
