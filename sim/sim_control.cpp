#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/host.h"
#include "sim/market.h"
#include "sim/replay.h"
#include "sim/sim_control.h"
#include "sim/sim_engine.h"

namespace sim {
namespace {

template <class T>
Value typed(int32_t type, T v) {
    return Value{type, payloadOf(v), std::string()};
}

// A record handed out to the adapter, with the storage its pointers point into.
struct HandedOutRecord {
    EQDATA data{};
    std::vector<std::string> texts;
    std::vector<EQCHAR> codes, indicators, dates;
    std::vector<EQVARIENT> values;
    // Set instead of the storage above for a record handed out from a prepared one.
    std::shared_ptr<const PreparedRecord> preparedLayout;
};

std::map<EQDATA*, std::unique_ptr<HandedOutRecord>>& handedOut() {
    static std::map<EQDATA*, std::unique_ptr<HandedOutRecord>> records;
    return records;
}

std::optional<std::string> textArg(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// In market mode with size settings it cannot use, every call fails.
bool marketRefuses() {
    return !state().scripted && !replay::active() && market::unusableSettings() != nullptr;
}

// The call log serves tests; a market serving a long benchmark keeps none unless asked.
void record(std::string name, std::vector<std::optional<std::string>> args) {
    if (state().scripted || state().marketLogsCalls)
        state().calls.push_back(Call{std::move(name), std::move(args)});
}

EQCHAR textEntry(std::string& text) {
    return EQCHAR{text.data(), static_cast<int32_t>(text.size())};
}

EQDATA* handOut(const Record& source) {
    auto owned = std::make_unique<HandedOutRecord>();
    // Reserve first: the entries point into these strings.
    owned->texts.reserve(source.codes.size() + source.indicators.size() + source.dates.size() +
                         source.values.size());
    auto fillList = [&](const std::vector<std::string>& from, std::vector<EQCHAR>& to) {
        for (const std::string& t : from) to.push_back(textEntry(owned->texts.emplace_back(t)));
    };
    fillList(source.codes, owned->codes);
    fillList(source.indicators, owned->indicators);
    fillList(source.dates, owned->dates);
    for (const Value& v : source.values) {
        EQVARIENT value{};
        value.type = v.type;
        std::memcpy(&value.payload, &v.payload, sizeof value.payload);
        if (v.text) value.text = textEntry(owned->texts.emplace_back(*v.text));
        owned->values.push_back(value);
    }
    // A count beyond a non-empty list is backed by zero-filled entries; an empty list
    // stays a null pointer whatever its count says.
    auto counted = [](auto& entries, std::optional<int32_t> countOverride) {
        const int32_t count = countOverride.value_or(static_cast<int32_t>(entries.size()));
        if (!entries.empty() && count > 0 && static_cast<size_t>(count) > entries.size())
            entries.resize(static_cast<size_t>(count));
        return std::make_pair(entries.empty() ? nullptr : entries.data(), count);
    };
    auto list = [&](std::vector<EQCHAR>& entries, std::optional<int32_t> countOverride) {
        const auto [items, count] = counted(entries, countOverride);
        return EQCHARARRAY{items, count};
    };
    owned->data.codes = list(owned->codes, source.codeCountOverride);
    owned->data.indicators = list(owned->indicators, source.indicatorCountOverride);
    owned->data.dates = list(owned->dates, source.dateCountOverride);
    const auto [valueItems, valueCount] = counted(owned->values, source.valueCountOverride);
    owned->data.values = EQVARIENTARRAY{valueItems, valueCount};
    EQDATA* data = &owned->data;
    handedOut().emplace(data, std::move(owned));
    ++state().recordsHandedOut;
    return data;
}

EQDATA* handOutPrepared(const std::shared_ptr<const PreparedRecord>& prepared);

// Hands out a reply's record, if it has one, and returns its status.
int deliver(const Reply& reply, EQDATA** result) {
    if (reply.record && result != nullptr) *result = handOut(*reply.record);
    if (reply.prepared && result != nullptr) *result = handOutPrepared(reply.prepared);
    return reply.status;
}

// The next scripted reply to a query, handing out its record.
int reply(EQDATA** result) {
    State& s = state();
    if (s.replies.empty()) {
        ++s.unexpectedQueries;
        return kNoScriptedReply;
    }
    const Reply next = std::move(s.replies.front());
    s.replies.pop_front();
    return deliver(next, result);
}

}  // namespace

using tessal::vendor::ValueType;

Value empty() { return Value{ValueType::kEmpty, 0, std::string()}; }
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
Value text(std::string t) { return Value{ValueType::kText, 0, std::move(t)}; }
Value wideText(std::string t) { return Value{ValueType::kWideText, 0, std::move(t)}; }
Value raw(int32_t type, uint64_t payload, std::optional<std::string> t) {
    return Value{type, payload, std::move(t)};
}

Record record(std::vector<std::string> codes, std::vector<std::string> indicators,
              std::vector<std::string> dates, std::vector<Value> values) {
    Record r;
    r.codes = std::move(codes);
    r.indicators = std::move(indicators);
    r.dates = std::move(dates);
    r.values = std::move(values);
    return r;
}

Reply ok(Record r) { return Reply{0, std::move(r)}; }
Reply fail(int status) { return Reply{status, std::nullopt}; }

State& state() {
    static State s;
    return s;
}

// --- The login record after `start` ---------------------------------------------------

namespace {

struct LoginRecordWatch {
    bool on = false;
    const EQLOGININFO* record = nullptr;  // given to the last start, not yet looked at
    std::vector<bool> passwordsCleared;
};

LoginRecordWatch& loginRecordWatch() {
    static LoginRecordWatch watch;
    return watch;
}

void stopWatchingLoginRecords() { loginRecordWatch() = LoginRecordWatch{}; }

void watchLoginRecord(const EQLOGININFO* login) {
    LoginRecordWatch& watch = loginRecordWatch();
    if (watch.on) watch.record = login;
}

void checkWatchedLoginRecord() {
    LoginRecordWatch& watch = loginRecordWatch();
    if (watch.record == nullptr) return;
    const auto& password = watch.record->password;
    watch.passwordsCleared.push_back(
        std::all_of(std::begin(password), std::end(password), [](char c) { return c == 0; }));
    watch.record = nullptr;
}

}  // namespace

void watchLoginRecords() {
    stopWatchingLoginRecords();
    loginRecordWatch().on = true;
}

std::vector<bool> passwordsClearedAtNextCall() { return loginRecordWatch().passwordsCleared; }

void resetScript() {
    State& s = state();
    const int loads = s.loads, unloads = s.unloads;
    const EQCallback callback = s.callback;
    s = State{};
    s.scripted = true;
    s.loads = loads;
    s.unloads = unloads;
    s.callback = callback;
    endReplay();
    releaseHeldQuery();
    stopWatchingLoginRecords();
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

namespace {
// The simulator serves one entry point at a time, whatever thread calls: the script, the
// call log, the records handed out and the market's caches are shared. Recursive, because
// a vendor may enter the adapter's callbacks inside a call, and they may call it again.
std::recursive_mutex& vendorLock() {
    static std::recursive_mutex lock;
    return lock;
}

thread_local int vendorCallDepth = 0;

// Marks the run of one of the simulator's entry points on this thread, and holds the lock.
// Any call but a login looks at the login record watched since the last `start`.
struct VendorCall {
    explicit VendorCall(bool isLogin = false) : lock(vendorLock()) {
        ++vendorCallDepth;
        if (!isLogin) checkWatchedLoginRecord();
    }
    ~VendorCall() { --vendorCallDepth; }
    VendorCall(const VendorCall&) = delete;
    VendorCall& operator=(const VendorCall&) = delete;

    std::lock_guard<std::recursive_mutex> lock;
};
}  // namespace

bool inVendorCall() { return vendorCallDepth > 0; }

int fireEvent(const EQMSG& message) {
    // Under the lock, like the simulator's entry points, so never while the simulator is
    // being unloaded: the callback's calls into it would not survive that. The callback
    // runs on the caller's thread, so events fired from a thread of a test's own arrive
    // while other threads' calls run, as from a vendor's event thread.
    const std::lock_guard<std::recursive_mutex> serving(vendorLock());
    EQCallback callback = state().callback;
    return callback != nullptr ? callback(&message, nullptr) : -1;
}

// --- Prepared records -------------------------------------------------------------------

struct PreparedRecord {
    std::unique_ptr<HandedOutRecord> layout;
};

namespace {

EQDATA* handOutPrepared(const std::shared_ptr<const PreparedRecord>& prepared) {
    auto owned = std::make_unique<HandedOutRecord>();
    owned->data = prepared->layout->data;
    owned->preparedLayout = prepared;
    EQDATA* data = &owned->data;
    handedOut().emplace(data, std::move(owned));
    ++state().recordsHandedOut;
    return data;
}

}  // namespace

std::shared_ptr<const PreparedRecord> prepare(const Record& r) {
    // Laid out by the code that lays out every scripted record, then kept, not handed out.
    EQDATA* data = handOut(r);
    auto found = handedOut().find(data);
    auto prepared = std::make_shared<PreparedRecord>();
    prepared->layout = std::move(found->second);
    handedOut().erase(found);
    --state().recordsHandedOut;
    return prepared;
}

Reply ok(std::shared_ptr<const PreparedRecord> prepared) {
    Reply answer{0, std::nullopt};
    answer.prepared = std::move(prepared);
    return answer;
}

// --- Holding a thread inside a query -------------------------------------------------------

namespace {

std::atomic<bool> holdAsked{false};
std::atomic<bool> queryHeld{false};

// The first thing a query does: waits while a test holds it.
void holdIfAsked() {
    bool asked = true;
    if (!holdAsked.compare_exchange_strong(asked, false)) return;
    queryHeld = true;
    while (queryHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void holdNextQuery() { holdAsked = true; }

bool waitForHeldQuery(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!queryHeld.load()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void releaseHeldQuery() {
    holdAsked = false;
    queryHeld = false;
}

namespace engine {

void onLoad() {
    const std::lock_guard<std::recursive_mutex> serving(vendorLock());
    ++state().loads;
}

void onUnload() {
    const std::lock_guard<std::recursive_mutex> serving(vendorLock());
    ++state().unloads;
    state().callback = nullptr;  // its code may go with the adapter
}

int setserverlistdir(const char* directory) {
    const VendorCall scope;
    record("setserverlistdir", {textArg(directory)});
    if (replay::active()) return replay::setserverlistdir(directory);
    return marketRefuses() ? kMarketBadSetting : 0;
}

int setcallback(EQCallback callback) {
    const VendorCall scope;
    record("setcallback", {});
    const int status = replay::active()  ? replay::setcallback(callback)
                       : marketRefuses() ? kMarketBadSetting
                                         : 0;
    state().callback = callback;
    return status;
}

int start(EQLOGININFO* login, const char* options, EQLogCallback log) {
    const VendorCall scope(true);
    watchLoginRecord(login);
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
    if (replay::active()) return replay::start(login, options, log);
    if (marketRefuses()) return kMarketBadSetting;
    State& s = state();
    int status = 0;
    if (!s.startResults.empty()) {
        status = s.startResults.front();
        s.startResults.pop_front();
    }
    // The market leaves a host's standard output to the adapter unless TESSAL_SIM_LOG is
    // set; scripted, the line shows that the adapter passes the vendor's log text on.
    if (log != nullptr && (s.scripted || tessal::host::environment("TESSAL_SIM_LOG")))
        log(status == 0 ? "[sim] login accepted\n" : "[sim] login refused\n");
    return status;
}

int stop() {
    const VendorCall scope;
    record("stop", {});
    if (replay::active()) return replay::stop();
    return marketRefuses() ? kMarketBadSetting : 0;
}

const char* geterrstring(int code, int language) {
    const VendorCall scope;
    record("geterrstring", {std::to_string(code), std::to_string(language)});
    if (replay::active()) return replay::geterrstring(code, language);
    State& s = state();
    if (!s.scripted) {
        const char* marketText = market::errorText(code);
        return marketText != nullptr ? marketText : "unknown error";
    }
    if (s.nullErrorText) return nullptr;
    auto found = s.errorTexts.find(code);
    return found != s.errorTexts.end() ? found->second.c_str() : "unknown error";
}

namespace {

// A query, answered in replay mode by `replayed()`, in market mode by the record
// `marketAnswer()` makes, and in scripted mode by the next scripted reply. Called within
// the entry point's VendorCall, which also covers making `args`.
template <class Replayed, class MarketAnswer>
int query(const char* name, std::vector<std::optional<std::string>> args, EQDATA** result,
          Replayed&& replayed, MarketAnswer&& marketAnswer) {
    record(name, std::move(args));
    if (replay::active()) return replayed();
    if (marketRefuses()) return kMarketBadSetting;
    if (!state().scripted) return deliver(marketAnswer(), result);
    return reply(result);
}

}  // namespace

int csd(const char* codes, const char* indicators, const char* startDate, const char* endDate,
        const char* options, EQDATA** result) {
    holdIfAsked();
    const VendorCall scope;
    return query(
        "csd",
        {textArg(codes), textArg(indicators), textArg(startDate), textArg(endDate),
         textArg(options)},
        result, [&] { return replay::csd(codes, indicators, startDate, endDate, options, result); },
        [&] { return market::csd(codes, indicators, startDate, endDate, options); });
}

int css(const char* codes, const char* indicators, const char* options, EQDATA** result) {
    holdIfAsked();
    const VendorCall scope;
    return query(
        "css", {textArg(codes), textArg(indicators), textArg(options)}, result,
        [&] { return replay::css(codes, indicators, options, result); },
        [&] { return market::css(codes, indicators, options); });
}

int sector(const char* sectorCode, const char* date, const char* options, EQDATA** result) {
    holdIfAsked();
    const VendorCall scope;
    return query(
        "sector", {textArg(sectorCode), textArg(date), textArg(options)}, result,
        [&] { return replay::sector(sectorCode, date, options, result); },
        [&] { return market::sector(sectorCode, date, options); });
}

int releasedata(void* data) {
    const VendorCall scope;
    record("releasedata", {});
    if (replay::releasedata(data) == 0) return 0;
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
    const VendorCall scope;
    record(name, {});
    return kNoScriptedReply;
}

}  // namespace engine
}  // namespace sim
