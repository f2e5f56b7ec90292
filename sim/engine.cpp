// The engine behind every build of the fake vendor: the one place that takes the vendor's
// calls (sim/backend.h says what it does and what the backends do).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <type_traits>

#include "platform/host.h"
#include "sim/backend.h"
#include "sim/faults.h"
#include "sim/script.h"
#include "sim/sim_engine.h"

namespace sim {

// A record laid out in the vendor's shapes, with the storage its pointers point into.
struct Layout {
    EQDATA data{};
    // Every text followed by a NUL, side by side in one buffer as a reader walks them
    // (a record's texts scattered over the heap would make its readers wait on memory).
    // Sized before it is filled (layOut): the entries point into it.
    std::string texts;
    std::vector<EQCHAR> codes, indicators, dates;
    std::vector<EQVARIENT> values;
    // The values it holds, no more than its value count says: what it costs under the
    // latency model (sim/latency.h).
    int64_t valuesHeld = 0;
};

namespace engine {
namespace {

EQCHAR entry(Layout& layout, const Text& text) {
    EQCHAR e{nullptr, text.length};
    if (text.bytes) {
        e.text = layout.texts.data() + layout.texts.size();
        layout.texts.append(*text.bytes).push_back('\0');
    }
    return e;
}

// The storage of a list: its entries, at least one so that a set pointer stays set. The
// count is handed out as given, also one that claims more than the list holds.
template <class Out, class Entry, class Make>
std::pair<Out*, int32_t> lay(std::vector<Out>& storage, const List<Entry>& list, Make make) {
    if (!list.present) return {nullptr, list.count};
    storage.reserve(std::max<std::size_t>(list.entries.size(), 1));
    for (const Entry& e : list.entries) storage.push_back(make(e));
    if (storage.empty()) storage.resize(1);
    return {storage.data(), list.count};
}

// A record handed out: its own EQDATA, pointing into a layout it may share.
struct HandedOut {
    EQDATA data{};
    std::shared_ptr<const Layout> layout;
};

std::map<EQDATA*, std::unique_ptr<HandedOut>>& handedOut() {
    static std::map<EQDATA*, std::unique_ptr<HandedOut>> records;
    return records;
}

EQDATA* handOut(std::shared_ptr<const Layout> layout) {
    counts().values += layout->valuesHeld;
    auto owned = std::make_unique<HandedOut>();
    owned->data = layout->data;
    owned->layout = std::move(layout);
    EQDATA* data = &owned->data;
    handedOut().emplace(data, std::move(owned));
    ++state().recordsHandedOut;
    return data;
}

// The one lock: the engine serves one entry point at a time, whatever thread calls.
// Recursive, because the adapter's callbacks may call the vendor again inside a call.
std::recursive_mutex& callLock() {
    static std::recursive_mutex lock;
    return lock;
}

thread_local int callDepth = 0;

// How many connection events this thread is inside the adapter's handler of: a faults
// file's events are not fired from there (below).
thread_local int handlingEvents = 0;

// The adapter's connection callback, counted as handling an event while it runs.
int handle(EQCallback callback, const EQMSG* message, void* userData) {
    ++handlingEvents;
    struct Leave {
        ~Leave() { --handlingEvents; }
    } leave;
    return callback(message, userData);
}

// Reports events in order: a backend's (recorded) or a faults file's (not recorded, as no
// backend answered them). An event reported while another is being reported (a call the
// callback makes has events of its own) joins the queue instead of nesting in it.
void report(const std::vector<rec::Event>& events, bool recorded = true) {
    static std::deque<std::pair<rec::Event, bool>> queue;
    static bool reporting = false;
    for (const rec::Event& event : events) queue.emplace_back(event, recorded);
    if (reporting) return;
    reporting = true;
    while (!queue.empty()) {
        const auto [event, toRecording] = queue.front();
        queue.pop_front();
        const EQMSG* message = event.message ? &*event.message : nullptr;
        if (toRecording) {
            reportEvent(message, nullptr);
        } else if (const EQCallback callback = state().callback) {
            handle(callback, message, nullptr);
        }
    }
    reporting = false;
}

void report(const std::vector<int>& codes) {
    std::vector<rec::Event> events;
    for (const int code : codes) events.push_back(rec::Event{EQMSG{0, 0, code, 0, 0}});
    report(events, false);
}

// ---- Taps --------------------------------------------------------------------------------

// The recording tap of this process: forward mode's, or the one a test opened.
RecordTap*& recordTap() {
    static RecordTap* tap = nullptr;
    return tap;
}

// The lines the vendor writes to the log callback during start, for the recording.
std::vector<std::string>* loggedLines = nullptr;
EQLogCallback adapterLog = nullptr;

int EQ_CALL relayLog(const char* text) {
    if (loggedLines != nullptr) loggedLines->emplace_back(text != nullptr ? text : "");
    return adapterLog != nullptr ? adapterLog(text) : 0;
}

// The faults a host scripts: the file TESSAL_SIM_FAULTS names, read at the first call, or
// the one a test chose. A file that cannot be used fails every call, its reason the error
// text.
struct FaultsTap {
    bool chosen = false;
    std::optional<faults::Script> script;
    std::string problem;
};

FaultsTap readFaults(const std::string& path) {
    FaultsTap tap;
    tap.chosen = true;
    try {
        if (!std::filesystem::path(path).is_absolute())
            throw std::runtime_error(path + ": it is no full path");
        tap.script = faults::Script::read(path);
    } catch (const std::exception& e) {
        tap.problem = e.what();
        std::fprintf(stderr, "%s%s\n", messages::kSimulator, tap.problem.c_str());
        std::fflush(stderr);
    }
    return tap;
}

FaultsTap& faultsTap() {
    static FaultsTap tap;
    if (!tap.chosen) {
        tap.chosen = true;
        const std::optional<std::string> path = tessal::host::environment(variables::kFaults);
        if (path && !path->empty()) {
            tap = readFaults(*path);
            keepLoaded();  // its rules count calls
        }
    }
    return tap;
}

// A call made while the adapter handles an event fires no events of the faults file: a
// rule firing an event on the error text, which the adapter's handler asks for, would
// otherwise fire again from each event it fired, for ever.
faults::CallFaults planOf(const CallTexts& r) {
    FaultsTap& tap = faultsTap();
    if (!tap.script) return {};
    faults::CallFaults plan = tap.script->plan(r.entryPoint(), r.call.args);
    if (handlingEvents > 0) {
        plan.eventsBefore.clear();
        plan.eventsAfter.clear();
        plan.eventsLeftOut = 0;
    }
    if (plan.eventsLeftOut > 0) {
        std::fprintf(stderr,
                     "%s%d events of the faults file left out of one %s call (%d at most)\n",
                     messages::kSimulator, plan.eventsLeftOut, r.entryPoint().c_str(),
                     faults::kMaxEventsPerCall);
        std::fflush(stderr);
    }
    return plan;
}

// ---- Backends ----------------------------------------------------------------------------

// A replay comes first: a test that recorded through forward mode replays in the same
// process, with the variables still set.
Backend& backend() {
    if (Backend* replay = replayBackend()) return *replay;
    if (Backend* forward = forwardBackend()) return *forward;
    return state().scripted ? scriptBackend() : marketBackend();
}

// The call log serves tests; a market serving a long benchmark keeps none unless asked.
void logCall(const std::string& name, std::vector<std::optional<std::string>> args) {
    if (state().scripted || state().marketLogsCalls)
        state().calls.push_back(Call{name, std::move(args)});
}

std::optional<std::string> textOf(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// A call's arguments as a recording has them: texts as they are, numbers (geterrstring's
// code and language) as decimal texts; records, callbacks and the login record not at all.
using Texts = std::vector<std::optional<std::string>>;
void addText(Texts& texts, const char* text) { texts.push_back(textOf(text)); }
void addText(Texts& texts, int number) { texts.push_back(std::to_string(number)); }
template <class Other>
void addText(Texts&, const Other&) {}

template <class Call>
CallTexts request(const Call& call) {
    CallTexts r;
    r.call.entryPoint = std::string(Call::kName);
    std::apply([&r](const auto&... argument) { (addText(r.call.args, argument), ...); },
               call.arguments);
    return r;
}

// The values of a record the real vendor handed out (forward mode's).
int64_t valuesOf(const EQDATA& data) {
    return data.values.items != nullptr ? std::max(data.values.count, 0) : 0;
}

// Takes back a record handed out to be answered in another shape: its values were not
// handed out after all.
void takeBack(EQDATA* data, Backend& answering) {
    const auto found = handedOut().find(data);
    if (found == handedOut().end()) {
        counts().values -= valuesOf(*data);
        answering.release(data);
        return;
    }
    counts().values -= found->second->layout->valuesHeld;
    handedOut().erase(found);
    --state().recordsHandedOut;
}

// The record `data` in the shape a faults file asks for: without values, or with a value
// count that claims one more value than it holds (never backed by storage).
RecordContents reshaped(const EQDATA* data, faults::Shape shape) {
    RecordContents record = data != nullptr ? rec::readRecord(*data) : RecordContents{};
    if (shape == faults::Shape::kEmpty) {
        record.values = {};
    } else {
        record.values.present = true;
        record.values.count = static_cast<int32_t>(record.values.entries.size()) + 1;
    }
    return record;
}

// Takes back a record the adapter releases. Answers nothing: never recorded.
int release(void* record) {
    const auto found = handedOut().find(static_cast<EQDATA*>(record));
    if (found != handedOut().end()) {
        handedOut().erase(found);
        ++state().recordsReleased;
        return 0;
    }
    if (const std::optional<int> released = backend().release(record)) return *released;
    ++state().unknownReleases;
    return -1;
}

// Asks the backend, hands out its record and writes the call to the recording. The backend
// gets the call with start's log callback relayed (for the recording) and a query's result
// pointing at a record of its own handing out (forward mode's).
template <class Call>
Answer ask(Backend& answering, Call call, CallTexts& r) {
    std::vector<std::string> lines;
    if constexpr (std::is_same_v<Call, entry::start>) {
        EQLogCallback& log = std::get<EQLogCallback>(call.arguments);
        adapterLog = log;
        loggedLines = &lines;
        if (log != nullptr) log = relayLog;
    }
    EQDATA** result = nullptr;
    EQDATA* ownRecord = nullptr;
    if constexpr (Call::kQuery) {
        EQDATA**& given = std::get<EQDATA**>(call.arguments);
        result = given;
        given = &ownRecord;
    }
    // The backend's time to answer: in forward mode the real vendor's, which a recording
    // keeps so that the latency model's figures can be measured.
    const auto asked = std::chrono::steady_clock::now();
    Answer answer = answering.answer(call, r.call);
    const auto answered = std::chrono::steady_clock::now();
    loggedLines = nullptr;
    report(answer.eventsBefore);
    if (result != nullptr) {
        if (answer.record) {
            auto layout = std::make_shared<Layout>();
            layOut(*answer.record, *layout);
            *result = handOut(std::move(layout));
        } else if (answer.layout) {
            *result = handOut(answer.layout);
        } else if (ownRecord != nullptr) {
            counts().values += valuesOf(*ownRecord);
            *result = ownRecord;
        }
    }
    RecordTap* tap = recordTap();
    if (tap == nullptr) return answer;
    rec::Call& written = r.call;
    written.status = answer.status;
    written.log = std::move(lines);
    written.microseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(answered - asked).count();
    if constexpr (std::is_same_v<Call, entry::geterrstring>) written.text = textOf(answer.text);
    if (result != nullptr && *result != nullptr) written.record = rec::readRecord(**result);
    // A call that was not recorded fails: a recording that silently lacks it would fail a
    // replay later, far from the cause.
    if (!tap->write(written)) {
        answer.status = statuses::kCannotRecord;
        answer.text = tap->problem().c_str();
    }
    return answer;
}

// Whether a query without a live login is refused: the script and the market answer as a
// service does; a replay answers as recorded and forward mode as the real vendor does.
bool refusesWithoutLogin() { return replayBackend() == nullptr && forwardBackend() == nullptr; }

// Whether the call asks for the error text of `status`.
template <class Call>
bool explains(const Call& call, int status) {
    if constexpr (std::is_same_v<Call, entry::geterrstring>) {
        const auto& [code, language] = call.arguments;
        return code == status;
    }
    return false;
}

// What the latency model asks of one call: the wait before it, the cost of each value it
// hands out, or the setting's problem. Only the market and the replay answer with it.
struct CallLatency {
    std::chrono::microseconds before{0};
    std::chrono::microseconds perValue{0};
    std::string problem;
};

template <class Call>
CallLatency latencyOf() {
    const bool modelled =
        replayBackend() != nullptr || (forwardBackend() == nullptr && !state().scripted);
    if (!modelled) return {};
    const LatencyTap& tap = latencyTap();
    CallLatency latency;
    latency.problem = tap.problem;
    if constexpr (std::is_same_v<Call, entry::start>) latency.before = tap.model.login;
    if constexpr (Call::kQuery) {
        latency.before = tap.model.request;
        latency.perValue = tap.model.perValue;
    }
    return latency;
}

// Runs one call under the lock, logged already, as the faults file plans it; a setting
// that cannot be used (a faults file, the latency model) fails it.
template <class Call>
Answer run(Call& call, CallTexts& r, const faults::CallFaults& plan,
           const std::string& latencyProblem) {
    Answer answer;
    const std::string& unusable = faultsTap().problem;
    constexpr bool text = std::is_same_v<Call, entry::geterrstring>;
    if constexpr (std::is_same_v<Call, entry::releasedata>) {
        // A failure the faults file asks for comes after the record was taken back, so that
        // it is not lost.
        const int released = release(std::get<void*>(call.arguments));
        answer.status = plan.status.value_or(released);
    } else if (!unusable.empty() && (!text || explains(call, statuses::kFaultsUnusable))) {
        answer.status = statuses::kFaultsUnusable;
        if (text) answer.text = unusable.c_str();
    } else if (!latencyProblem.empty() && (!text || explains(call, statuses::kLatencyUnusable))) {
        answer.status = statuses::kLatencyUnusable;
        if (text) answer.text = latencyTap().problem.c_str();
    } else if (Call::kQuery && refusesWithoutLogin() && !state().loggedIn) {
        // As a service refuses a query of no one logged in: nothing is handed out or
        // recorded.
        answer.status = statuses::kNotLoggedIn;
    } else if (plan.status && !text) {
        // Failed before it reached the backend: nothing is handed out or recorded.
        answer.status = *plan.status;
    } else {
        Backend& answering = backend();
        answer = ask(answering, call, r);
        if constexpr (Call::kQuery) {
            EQDATA** result = std::get<EQDATA**>(call.arguments);
            if (result != nullptr && plan.shape != faults::Shape::kNormal) {
                EQDATA* given = *result;
                auto layout = std::make_shared<Layout>();
                layOut(reshaped(given, plan.shape), *layout);
                if (given != nullptr) takeBack(given, answering);
                *result = handOut(std::move(layout));
                answer.status = 0;
            }
        }
    }
    if constexpr (std::is_same_v<Call, entry::start>) state().loggedIn = answer.status == 0;
    if constexpr (std::is_same_v<Call, entry::stop>) state().loggedIn = false;
    report(plan.eventsAfter);
    return answer;
}

// One call: its faults and latency planned, the delays they ask waited outside the lock,
// then run, counted.
template <class Call>
Answer dispatch(Call call, CallTexts r) {
    faults::CallFaults plan;
    CallLatency latency;
    {
        const VendorCall scope;
        plan = planOf(r);
        latency = latencyOf<Call>();
    }
    if (const auto before = plan.delay + latency.before; before.count() > 0)
        std::this_thread::sleep_for(before);
    Answer answer;
    int64_t values = 0;
    {
        const VendorCall scope;
        if constexpr (std::is_same_v<Call, entry::start>) {
            watchLoginRecord(std::get<EQLOGININFO*>(call.arguments));
            ++counts().logins;
        } else {
            checkWatchedLoginRecord();
        }
        if constexpr (Call::kQuery) ++counts().requests;
        report(plan.eventsBefore);
        logCall(r.entryPoint(), r.logged ? *r.logged : r.call.args);
        const int64_t valuesBefore = counts().values;
        answer = run(call, r, plan, latency.problem);
        values = counts().values - valuesBefore;
    }
    // The values' cost is known only once the record is made: waited here, after the lock
    // is let go and before the entry point returns, so that the caller waits it and other
    // threads' calls are served meanwhile.
    if (const auto wait = valuesWait(latency.before, latency.perValue, values); wait.count() > 0)
        std::this_thread::sleep_for(wait);
    return answer;
}

template <class Call>
Answer dispatch(Call call) {
    CallTexts r = request(call);
    return dispatch(std::move(call), std::move(r));
}

// A query: waits first while a test holds it (sim/test_hooks.h), outside the lock.
template <class Call>
int query(Call call) {
    holdIfAsked();
    return dispatch(std::move(call)).status;
}

}  // namespace

void layOut(const RecordContents& record, Layout& l) {
    const auto text = [&l](const Text& t) { return entry(l, t); };
    const auto value = [&l](const Value& v) {
        EQVARIENT out{};
        out.type = v.type;
        std::memcpy(&out.payload, &v.payload, sizeof out.payload);
        out.text = entry(l, v.text);
        return out;
    };
    std::size_t bytes = 0;
    const auto count = [&bytes](const Text& t) {
        if (t.bytes) bytes += t.bytes->size() + 1;
    };
    for (const auto* texts : {&record.codes, &record.indicators, &record.dates})
        std::for_each(texts->entries.begin(), texts->entries.end(), count);
    for (const Value& v : record.values.entries) count(v.text);
    l.texts.reserve(bytes);
    const auto list = [](std::pair<EQCHAR*, int32_t> laid) {
        return EQCHARARRAY{laid.first, laid.second};
    };
    l.data.codes = list(lay(l.codes, record.codes, text));
    l.data.indicators = list(lay(l.indicators, record.indicators, text));
    l.data.dates = list(lay(l.dates, record.dates, text));
    const auto values = lay(l.values, record.values, value);
    l.data.values = EQVARIENTARRAY{values.first, values.second};
    if (record.values.present)
        l.valuesHeld = std::min<int64_t>(static_cast<int64_t>(record.values.entries.size()),
                                         std::max(record.values.count, 0));
}

std::shared_ptr<const Layout> laidOut(const RecordContents& record) {
    auto layout = std::make_shared<Layout>();
    layOut(record, *layout);
    return layout;
}

VendorCall::VendorCall() : lock_(callLock()) { ++callDepth; }
VendorCall::~VendorCall() { --callDepth; }

bool inVendorCall() { return callDepth > 0; }

void useFaultsFile(const std::optional<std::string>& path) {
    const VendorCall scope;
    faultsTap() = path ? readFaults(*path) : FaultsTap{true, {}, {}};
}

void keepLoaded() { tessal::host::holdLibraryOf(reinterpret_cast<const void*>(&keepLoaded)); }

int reportEvent(const EQMSG* message, void* userData) {
    if (RecordTap* tap = recordTap())
        tap->write(rec::Event{message != nullptr ? std::optional<EQMSG>(*message) : std::nullopt});
    const EQCallback callback = state().callback;
    return callback != nullptr ? handle(callback, message, userData) : -1;
}

// ---- The recording tap -------------------------------------------------------------------

// Appended to: one recording can hold several runs, by one process after another or at
// the same time. A new file starts with the header; a file of anything else is left alone.
std::string RecordTap::open(const std::string& path) {
    std::string error;
    auto file = std::make_unique<tessal::host::AppendFile>(path, error);
    if (!file->open()) return "cannot open " + path + ": " + error;
    const std::string start = file->start(256);
    if (start.empty()) {
        if (!file->append(rec::headerLine(), error)) return "cannot write " + path + ": " + error;
    } else if (!rec::isHeaderLine(start.substr(0, start.find('\n')))) {
        return "cannot record into " + path + ": it is not empty and no recording";
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
    file_ = std::move(file);
    newLine_ = !start.empty() && !endsInLineFeed(path);
    return {};
}

// A recorder whose write was cut short (a file size limit, a full disk) left its last line
// without a line feed: the next run starts on a line of its own, so that only the torn
// line is lost, not the first line of this run glued to it.
bool RecordTap::endsInLineFeed(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0) return true;
    in.seekg(-1, std::ios::end);
    return in.get() == '\n';
}

bool RecordTap::write(const rec::Line& line) {
    std::string text = rec::toLine(line);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!problem_.empty() || file_ == nullptr) return false;
    if (newLine_) text.insert(0, 1, '\n');
    std::string error;
    if (file_->append(text, error)) {
        newLine_ = false;
        return true;
    }
    problem_ = "cannot write " + path_ + ": " + error;
    std::fprintf(stderr, "%s%s\n", messages::kCannotRecord, problem_.c_str());
    return false;
}

void RecordTap::fail(std::string problem) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!problem_.empty()) return;
    problem_ = std::move(problem);
    std::fprintf(stderr, "%s%s\n", messages::kCannotRecord, problem_.c_str());
}

void useRecordTap(RecordTap* tap) {
    const VendorCall scope;
    recordTap() = tap;
}

// ---- The entry points --------------------------------------------------------------------

void onLoad() {
    const VendorCall scope;
    ++state().loads;
}

void onUnload() {
    const VendorCall scope;
    ++state().unloads;
    state().callback = nullptr;  // its code may go with the adapter
    state().loggedIn = false;    // a service's login lives in its client library
}

int setserverlistdir(const char* directory) {
    return dispatch(entry::setserverlistdir{{directory}}).status;
}

int setcallback(EQCallback callback) {
    const int status = dispatch(entry::setcallback{{callback}}).status;
    const VendorCall scope;
    state().callback = callback;
    return status;
}

int start(EQLOGININFO* login, const char* options, EQLogCallback log) {
    const entry::start call{{login, options, log}};
    CallTexts r = request(call);
    r.call.login = login != nullptr;
    // The test's call log has the login record's fields too; a recording never does.
    r.logged = {std::nullopt, std::nullopt, textOf(options)};
    if (login != nullptr) {
        // Read only up to the field's end: an unterminated field must not be overrun.
        (*r.logged)[0] =
            std::string(login->userName, strnlen(login->userName, sizeof login->userName));
        (*r.logged)[1] =
            std::string(login->password, strnlen(login->password, sizeof login->password));
    }
    return dispatch(call, std::move(r)).status;
}

int stop() { return dispatch(entry::stop{}).status; }

const char* geterrstring(int code, int language) {
    return dispatch(entry::geterrstring{{code, language}}).text;
}

int csd(const char* codes, const char* indicators, const char* startDate, const char* endDate,
        const char* options, EQDATA** result) {
    return query(entry::csd{{codes, indicators, startDate, endDate, options, result}});
}

int css(const char* codes, const char* indicators, const char* options, EQDATA** result) {
    return query(entry::css{{codes, indicators, options, result}});
}

int sector(const char* sectorCode, const char* date, const char* options, EQDATA** result) {
    return query(entry::sector{{sectorCode, date, options, result}});
}

int releasedata(void* data) { return dispatch(entry::releasedata{{data}}).status; }

int unused(const char* name) {
    const VendorCall scope;
    logCall(name, {});
    return statuses::kNoScriptedReply;
}

}  // namespace engine

}  // namespace sim
