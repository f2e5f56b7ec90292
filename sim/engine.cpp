// The engine behind every build of the fake vendor: the one place that takes the vendor's
// calls (sim/backend.h says what it does and what the backends do).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "sim/backend.h"
#include "sim/sim_control.h"
#include "sim/sim_engine.h"

namespace sim {

// A record laid out in the vendor's shapes, with the storage its pointers point into.
struct Layout {
    EQDATA data{};
    std::deque<std::string> texts;  // a deque: entries point into texts added before
    std::vector<EQCHAR> codes, indicators, dates;
    std::vector<EQVARIENT> values;
};

namespace engine {
namespace {

EQCHAR entry(Layout& layout, const rec::Text& text) {
    EQCHAR e{nullptr, text.length};
    if (text.bytes) e.text = layout.texts.emplace_back(*text.bytes).data();
    return e;
}

// The storage of a list: its entries, at least one so that a set pointer stays set. The
// count is handed out as given, also one that claims more than the list holds.
template <class Out, class Entry, class Make>
std::pair<Out*, int32_t> lay(std::vector<Out>& storage, const rec::List<Entry>& list, Make make) {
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

// The run of one entry point on this thread, holding the lock.
struct VendorCall {
    VendorCall() : lock(callLock()) { ++callDepth; }
    ~VendorCall() { --callDepth; }
    VendorCall(const VendorCall&) = delete;
    VendorCall& operator=(const VendorCall&) = delete;

    std::lock_guard<std::recursive_mutex> lock;
};

// Reports events in order. An event reported while another is being reported (a call the
// callback makes has events of its own) joins the queue instead of nesting in it.
void report(const std::vector<rec::Event>& events) {
    static std::deque<rec::Event> queue;
    static bool reporting = false;
    queue.insert(queue.end(), events.begin(), events.end());
    if (reporting) return;
    reporting = true;
    while (!queue.empty()) {
        const rec::Event event = queue.front();
        queue.pop_front();
        reportEvent(event.message ? &*event.message : nullptr, nullptr);
    }
    reporting = false;
}

// ---- The login record after start ----------------------------------------------------

struct LoginRecordWatch {
    bool on = false;
    const EQLOGININFO* record = nullptr;  // given to the last start, not yet looked at
    std::vector<bool> passwordsCleared;
};

LoginRecordWatch& loginRecordWatch() {
    static LoginRecordWatch watch;
    return watch;
}

void watchLoginRecord(const EQLOGININFO* login) {
    LoginRecordWatch& watch = loginRecordWatch();
    if (watch.on) watch.record = login;
}

// Any call but a login looks at the login record watched since the last start.
void checkWatchedLoginRecord() {
    LoginRecordWatch& watch = loginRecordWatch();
    if (watch.record == nullptr) return;
    const auto& password = watch.record->password;
    watch.passwordsCleared.push_back(
        std::all_of(std::begin(password), std::end(password), [](char c) { return c == 0; }));
    watch.record = nullptr;
}

// ---- Taps --------------------------------------------------------------------------------

// The recording tap of this process: forward mode's, or the one a test opened.
RecordTap*& recordTap() {
    static RecordTap* tap = nullptr;
    return tap;
}

std::unique_ptr<RecordTap>& controlledTap() {
    static std::unique_ptr<RecordTap> tap;
    return tap;
}

// The lines the vendor writes to the log callback during start, for the recording.
std::vector<std::string>* loggedLines = nullptr;
EQLogCallback adapterLog = nullptr;

int EQ_CALL relayLog(const char* text) {
    if (loggedLines != nullptr) loggedLines->emplace_back(text != nullptr ? text : "");
    return adapterLog != nullptr ? adapterLog(text) : 0;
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

Request request(const char* entryPoint, std::vector<const char*> texts = {}) {
    Request r;
    r.call.entryPoint = entryPoint;
    for (const char* text : texts) r.call.args.push_back(textOf(text));
    r.texts = std::move(texts);
    return r;
}

// Runs one call (logged already): asks the backend, hands out its record, reports the events
// that come before its answer and writes it to the recording.
Answer run(Request& r, EQDATA** result = nullptr) {
    Backend& answering = backend();
    std::vector<std::string> lines;
    if (r.entryPoint() == "start") {
        adapterLog = r.log;
        loggedLines = &lines;
        if (r.log != nullptr) r.log = relayLog;
    }
    Answer answer = answering.answer(r);
    loggedLines = nullptr;
    report(answer.eventsBefore);
    if (result != nullptr) {
        if (answer.record) {
            auto layout = std::make_shared<Layout>();
            layOut(*answer.record, *layout);
            *result = handOut(std::move(layout));
        } else if (answer.layout) {
            *result = handOut(answer.layout);
        } else if (answer.handedOut != nullptr) {
            *result = answer.handedOut;
        }
    }
    RecordTap* tap = recordTap();
    if (tap == nullptr) return answer;
    rec::Call& written = r.call;
    written.status = answer.status;
    written.log = std::move(lines);
    if (r.entryPoint() == "geterrstring") written.text = textOf(answer.text);
    if (result != nullptr && *result != nullptr) written.record = rec::readRecord(**result);
    // A call that was not recorded fails: a recording that silently lacks it would fail a
    // replay later, far from the cause.
    if (!tap->write(written)) {
        answer.status = kCannotRecord;
        answer.text = tap->problem().c_str();
    }
    return answer;
}

// A query: waits first while a test holds it, outside the lock.
std::atomic<bool> holdAsked{false};
std::atomic<bool> queryHeld{false};

void holdIfAsked() {
    bool asked = true;
    if (!holdAsked.compare_exchange_strong(asked, false)) return;
    queryHeld = true;
    while (queryHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int query(const char* name, std::vector<const char*> texts, EQDATA** result) {
    holdIfAsked();
    const VendorCall scope;
    checkWatchedLoginRecord();
    Request r = request(name, std::move(texts));
    logCall(name, r.call.args);
    return run(r, result).status;
}

}  // namespace

void layOut(const rec::Record& record, Layout& l) {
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
}

int reportEvent(const EQMSG* message, void* userData) {
    if (RecordTap* tap = recordTap())
        tap->write(rec::Event{message != nullptr ? std::optional<EQMSG>(*message) : std::nullopt});
    const EQCallback callback = state().callback;
    return callback != nullptr ? callback(message, userData) : -1;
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
    return {};
}

bool RecordTap::write(const rec::Line& line) {
    const std::string text = rec::toLine(line);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!problem_.empty() || file_ == nullptr) return false;
    std::string error;
    if (file_->append(text, error)) return true;
    problem_ = "cannot write " + path_ + ": " + error;
    std::fprintf(stderr, "tessal recorder: cannot record: %s\n", problem_.c_str());
    return false;
}

void RecordTap::fail(std::string problem) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!problem_.empty()) return;
    problem_ = std::move(problem);
    std::fprintf(stderr, "tessal recorder: cannot record: %s\n", problem_.c_str());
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
}

int setserverlistdir(const char* directory) {
    const VendorCall scope;
    checkWatchedLoginRecord();
    Request r = request("setserverlistdir", {directory});
    logCall("setserverlistdir", r.call.args);
    return run(r).status;
}

int setcallback(EQCallback callback) {
    const VendorCall scope;
    checkWatchedLoginRecord();
    Request r = request("setcallback");
    logCall("setcallback", {});
    r.callback = callback;
    const int status = run(r).status;
    state().callback = callback;
    return status;
}

int start(EQLOGININFO* login, const char* options, EQLogCallback log) {
    const VendorCall scope;
    watchLoginRecord(login);
    Request r = request("start", {options});
    r.call.login = login != nullptr;
    r.login = login;
    r.log = log;
    // The test's call log has the login record's fields too; a recording never does.
    std::vector<std::optional<std::string>> logged{std::nullopt, std::nullopt, textOf(options)};
    if (login != nullptr) {
        // Read only up to the field's end: an unterminated field must not be overrun.
        logged[0] = std::string(login->userName, strnlen(login->userName, sizeof login->userName));
        logged[1] = std::string(login->password, strnlen(login->password, sizeof login->password));
    }
    logCall("start", std::move(logged));
    return run(r).status;
}

int stop() {
    const VendorCall scope;
    checkWatchedLoginRecord();
    Request r = request("stop");
    logCall("stop", {});
    return run(r).status;
}

const char* geterrstring(int code, int language) {
    const VendorCall scope;
    checkWatchedLoginRecord();
    Request r = request("geterrstring");
    r.call.args = {std::to_string(code), std::to_string(language)};
    logCall("geterrstring", r.call.args);
    r.code = code;
    r.language = language;
    return run(r).text;
}

int csd(const char* codes, const char* indicators, const char* startDate, const char* endDate,
        const char* options, EQDATA** result) {
    return query("csd", {codes, indicators, startDate, endDate, options}, result);
}

int css(const char* codes, const char* indicators, const char* options, EQDATA** result) {
    return query("css", {codes, indicators, options}, result);
}

int sector(const char* sectorCode, const char* date, const char* options, EQDATA** result) {
    return query("sector", {sectorCode, date, options}, result);
}

int releasedata(void* data) {
    const VendorCall scope;
    checkWatchedLoginRecord();
    logCall("releasedata", {});
    // Handing a record back answers nothing: never recorded.
    auto found = handedOut().find(static_cast<EQDATA*>(data));
    if (found != handedOut().end()) {
        handedOut().erase(found);
        ++state().recordsReleased;
        return 0;
    }
    if (const std::optional<int> released = backend().release(data)) return *released;
    ++state().unknownReleases;
    return -1;
}

int unused(const char* name) {
    const VendorCall scope;
    logCall(name, {});
    return kNoScriptedReply;
}

}  // namespace engine

// ---- Control -----------------------------------------------------------------------------

bool inVendorCall() { return engine::callDepth > 0; }

int fireEvent(const EQMSG& message) {
    // Under the lock, like the entry points, so never while the library is being unloaded:
    // the callback's calls into it would not survive that. The callback runs on the
    // caller's thread, so events fired from a thread of a test's own arrive while other
    // threads' calls run, as from a vendor's event thread.
    const engine::VendorCall scope;
    return engine::reportEvent(&message, nullptr);
}

std::shared_ptr<const PreparedRecord> prepare(const Record& r) {
    auto layout = std::make_shared<Layout>();
    engine::layOut(engine::modelOf(r), *layout);
    return std::make_shared<PreparedRecord>(PreparedRecord{std::move(layout)});
}

std::string recordInto(const std::string& path) {
    auto tap = std::make_unique<engine::RecordTap>();
    std::string problem = tap->open(path);
    if (!problem.empty()) return problem;
    engine::useRecordTap(tap.get());
    engine::controlledTap() = std::move(tap);
    return {};
}

void endRecording() {
    engine::useRecordTap(nullptr);
    engine::controlledTap().reset();
}

void watchLoginRecords() {
    engine::loginRecordWatch() = engine::LoginRecordWatch{};
    engine::loginRecordWatch().on = true;
}

void stopWatchingLoginRecords() { engine::loginRecordWatch() = engine::LoginRecordWatch{}; }

std::vector<bool> passwordsClearedAtNextCall() {
    return engine::loginRecordWatch().passwordsCleared;
}

void holdNextQuery() { engine::holdAsked = true; }

bool waitForHeldQuery(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!engine::queryHeld.load()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void releaseHeldQuery() {
    engine::holdAsked = false;
    engine::queryHeld = false;
}

}  // namespace sim
