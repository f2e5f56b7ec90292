#pragma once

// Control of the vendor simulator. The simulator's state lives in this library, which the
// test program links (and the simulator itself), so it survives the adapter loading and
// unloading the simulator.
//
// In scripted mode a test sets the result of each login attempt, the reply of each query
// (csd, css and sector share one queue, in call order) and the vendor's error texts; the
// simulator records every call with its text arguments, counts the records it hands out
// and gets back, and counts its real loads and unloads.

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/names.h"
#include "sim/sim_api.h"
#include "vendor/eq_types.h"

namespace sim {

// The payload bytes of `v` (a number of at most 8 bytes) as a value carries them.
template <class T>
uint64_t payloadOf(T v) {
    static_assert(sizeof v <= sizeof(uint64_t), "a payload is 8 bytes");
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

// One typed vendor value.
struct Value {
    int32_t type = 0;
    uint64_t payload = 0;             // the 8 payload bytes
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
// then indicator). Each count is the length of its list unless overridden.
struct Record {
    std::vector<std::string> codes;
    std::vector<std::string> indicators;
    std::vector<std::string> dates;
    std::vector<Value> values;
    std::optional<int32_t> valueCountOverride;
    // Counts that disagree with their lists. A count above a non-empty list's length is
    // backed by zero-filled entries (null texts, type 0), so whoever trusts the count
    // reads the simulator's own storage, never past it; an empty list stays a null pointer.
    std::optional<int32_t> codeCountOverride;
    std::optional<int32_t> indicatorCountOverride;
    std::optional<int32_t> dateCountOverride;

    Record& withValueCount(int32_t count) { return overriding(valueCountOverride, count); }
    Record& withCodeCount(int32_t count) { return overriding(codeCountOverride, count); }
    Record& withIndicatorCount(int32_t count) { return overriding(indicatorCountOverride, count); }
    Record& withDateCount(int32_t count) { return overriding(dateCountOverride, count); }

    Record& overriding(std::optional<int32_t>& countOverride, int32_t count) {
        countOverride = count;
        return *this;
    }
};

SIM_API Record record(std::vector<std::string> codes, std::vector<std::string> indicators,
                      std::vector<std::string> dates, std::vector<Value> values);

struct PreparedRecord;

// The reply to one query: a status and, usually with status 0, a record (or a prepared
// one, below).
struct Reply {
    int status = 0;
    std::optional<Record> record;
    std::shared_ptr<const PreparedRecord> prepared = nullptr;
};

SIM_API Reply ok(Record r);
SIM_API Reply fail(int status);

// A record laid out once in the vendor's shapes, for benchmarks: each reply made from it
// hands out a new EQDATA that points into the one layout, so a large record is handed out
// without copying a value. Logged, counted and released like any other record.
SIM_API std::shared_ptr<const PreparedRecord> prepare(const Record& r);
SIM_API Reply ok(std::shared_ptr<const PreparedRecord> prepared);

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
    std::deque<int> startResults;  // one per start; 0 when exhausted
    std::deque<Reply> replies;     // one per csd/css/sector; a failure when exhausted
    std::map<int, std::string> errorTexts;
    bool nullErrorText = false;  // geterrstring returns a null pointer

    bool marketLogsCalls = false;  // the market logs calls too
    std::vector<Call> calls;       // in scripted mode, or with marketLogsCalls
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

// Writes every call and event from now on to the recording at `path` (appended to, as the
// host-facing library's forward mode does), whichever mode answers them: a test records
// the market or its script in-process. Empty when it can, else why not. endRecording (and
// resetScript) stops it.
SIM_API std::string recordInto(const std::string& path);
SIM_API void endRecording();

// Carries out the faults file at `path` from now on (none: no faults), instead of the one
// TESSAL_SIM_FAULTS names (docs/fake-vendor.md); resetScript ends it. A file that cannot
// be used is reported on standard error, and every call then fails with statuses::kFaultsUnusable.
SIM_API void useFaults(const std::optional<std::string>& path);

// True while one of the simulator's entry points runs on this thread: what is allocated then
// is the vendor library's doing, not the adapter's (the allocation-fault tests skip it).
// The entry points run one at a time, from any thread.
SIM_API bool inVendorCall();

// ---- Market mode -------------------------------------------------------------------------
//
// Without a script (`state().scripted` false: a process that never called resetScript, or
// set it back) the simulator is a market. `start` accepts the default user-information
// file and any account and password, and hands the log callback "[sim] login accepted"
// only when the environment variable TESSAL_SIM_LOG is set (the market writes nothing to
// a host's standard output unless asked to); csd, css and sector answer from a deterministic
// synthetic market, the same answer to the same question in every run:
//  - trading days: weekdays from 2010 to 2045 less the exchange holidays that the
//    library's calendar lists (src/calendar/holiday_table.h);
//  - every code of the form "600000.SH" (letters, digits or '-', a point, a market of two
//    or three capitals) has closes: a random walk of its own, the same whichever query
//    asks. csd: "CLOSE", "STDEVR24" and "STDEVR60" (the deviation of the last 24 or 60
//    daily log returns, annualised over 252 days, in percent) for the trading days of
//    the window. css: "CLOSE" (on the latest trading day on or before TradeDate), "STD"
//    (daily deviation of the last N returns, N=30 unless given), "ANNUSTDEV" (annualised
//    deviation in percent of the returns from StartDate to EndDate), "CLOSEY" (the close
//    on TradeDate) and "DIVANNUCASHBFTAX" (cash dividend per share paid for Payyear);
//  - the option underlyings of the library's table: the options listed on a day in the
//    underlying's sector (calls and puts, four expiries for a fund, six for an index,
//    strikes around the spot), with CLEAR, EMBLSIMPV (percent), STRIKEPRICE,
//    PTMNATUREDAY, PTMTRADEDAY, CONTRATYPE (GBK text) and CONTRASIZE from one volatility
//    smile; an option's "CLOSE" is its settlement price;
//  - the convertible-bond lists "2001079160" (SH) and "2001079227" (SZ), and the 14
//    indicators of the universe query for any of their bonds; terms are mostly 6 and 5
//    years, a few 3, 4 or 7.
// A sector list answers its codes in the code list and, as values, two indicators per
// code: the code and the name (GBK). A css answer has one date, the day asked for
// (TradeDate, or EndDate); a value the market does not have (before 2010, an unknown
// option) is an empty value. Dates are read as "2024-03-15", "2024/3/15" or "20240315";
// option keys in any case, with blanks around keys and values.
//
// Size: setMarketSize, or else the environment variables read when the market first
// needs them: TESSAL_SIM_BONDS (bonds listed on any day, about; default 320) and
// TESSAL_SIM_OPTIONS (options listed per underlying and day, rounded down to whole
// strikes per expiry; default 72, from 2 to 999). A variable set to anything but a whole
// number in its range is refused with one line on standard error naming it and its
// range, and every call of the market then fails with statuses::kMarketBadSetting.
// The dates of a csd answer are those of its window: 1,000 dates are some four years.
struct MarketSize {
    int bonds = 320;
    int optionsPerChain = 72;
};

SIM_API MarketSize marketSize();
// Values are clamped to 1..100000 bonds and 2..999 options.
SIM_API void setMarketSize(const MarketSize& size);

// ---- Holding a thread inside a query ---------------------------------------------------
//
// For tests of what a host does to a call under way (cancels its thread, forks beside it):
// after holdNextQuery, the next csd, css or sector, on whichever thread, waits before it
// does anything, outside the simulator's lock, until releaseHeldQuery (or resetScript).
// The wait sleeps, which is a point where a thread's cancellation acts.
SIM_API void holdNextQuery();
// True once a query is held; false when none is after `seconds`.
SIM_API bool waitForHeldQuery(double seconds);
SIM_API void releaseHeldQuery();

// --- The login record after `start` ---------------------------------------------------
// Watched, the simulator keeps the address of the login record each `start` is given and,
// at the next call of any other entry point (the same session's next step, while the
// record still lives), notes whether the record's password field is all zero; then it
// forgets the address. A test turns the watch on only where that next call comes within
// the session; resetScript turns it off.
SIM_API void watchLoginRecords();
// One entry per watched record followed by another call: true when its password was cleared.
SIM_API std::vector<bool> passwordsClearedAtNextCall();

}  // namespace sim
