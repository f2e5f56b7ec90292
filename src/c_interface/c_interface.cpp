// The C interface: each function copies the caller's texts and structures into the
// standard-library objects the export takes, runs the export linked into this library,
// and hands its containers back as one block of library memory per output, so that no
// standard-library object crosses to a host of another compiler. One body (serve) does
// that for every data export; the functions differ only in their parameters.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/call_frame.h"
#include "api/each_parameter.h"
#include "api/forced_unwind.h"
#include "api/session.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

static_assert(sizeof(tessal_date) == sizeof(Date) &&
                  offsetof(tessal_date, serial) == offsetof(Date, serial),
              "tessal_date is the adapter's Date");
static_assert(TESSAL_SESSION_DEFAULT_CHUNK_SIZE > 0, "a chunk holds codes");
// The C names of the rows' positions are the exports'.
constexpr bool samePosition(int c, int cxx) { return c == cxx; }
static_assert(samePosition(TESSAL_UNDERLYING_CLOSE, tessal::kUnderlyingClose) &&
                  samePosition(TESSAL_UNDERLYING_FIXED_1, tessal::kUnderlyingFixed1) &&
                  samePosition(TESSAL_UNDERLYING_FIXED_2, tessal::kUnderlyingFixed2) &&
                  samePosition(TESSAL_UNDERLYING_VOLATILITY, tessal::kUnderlyingVolatility) &&
                  samePosition(TESSAL_UNDERLYING_START_CLOSE, tessal::kUnderlyingStartClose) &&
                  samePosition(TESSAL_UNDERLYING_DATA_SIZE, tessal::kUnderlyingDataSize) &&
                  samePosition(TESSAL_OPTION_SETTLEMENT_PRICE, tessal::kOptionSettlementPrice) &&
                  samePosition(TESSAL_OPTION_IMPLIED_VOLATILITY,
                               tessal::kOptionImpliedVolatility) &&
                  samePosition(TESSAL_OPTION_STRIKE, tessal::kOptionStrike) &&
                  samePosition(TESSAL_OPTION_CALENDAR_DAYS, tessal::kOptionCalendarDays) &&
                  samePosition(TESSAL_OPTION_KIND, tessal::kOptionKind) &&
                  samePosition(TESSAL_OPTION_CONTRACT_SIZE, tessal::kOptionContractSize) &&
                  samePosition(TESSAL_OPTION_TRADING_DAYS, tessal::kOptionTradingDays) &&
                  samePosition(TESSAL_OPTION_ROW_SIZE, tessal::kOptionRowSize) &&
                  samePosition(TESSAL_OPTION_ROW_SIZE_PATH, tessal::kOptionRowSizePath),
              "the C option layouts are the exports'");
static_assert(
    samePosition(TESSAL_BOND_STOCK_CLOSE, tessal::kBondStockClose) &&
        samePosition(TESSAL_BOND_CONVERSION_PRICE, tessal::kBondConversionPrice) &&
        samePosition(TESSAL_BOND_START_DATE, tessal::kBondStartDate) &&
        samePosition(TESSAL_BOND_CONVERSION_START_DATE, tessal::kBondConversionStartDate) &&
        samePosition(TESSAL_BOND_REDEMPTION_START_DATE, tessal::kBondRedemptionStartDate) &&
        samePosition(TESSAL_BOND_PUT_BACK_START_DATE, tessal::kBondPutBackStartDate) &&
        samePosition(TESSAL_BOND_MATURITY_DATE, tessal::kBondMaturityDate) &&
        samePosition(TESSAL_BOND_TRIGGER_PROPORTION, tessal::kBondTriggerProportion) &&
        samePosition(TESSAL_BOND_REDEMPTION_TRIGGER_PROPORTION,
                     tessal::kBondRedemptionTriggerProportion) &&
        samePosition(TESSAL_BOND_MATURITY_REDEMPTION_PRICE, tessal::kBondMaturityRedemptionPrice) &&
        samePosition(TESSAL_BOND_TERM_YEARS, tessal::kBondTermYears) &&
        samePosition(TESSAL_BOND_COUPON_YEAR_1, tessal::kBondCouponYear1) &&
        samePosition(TESSAL_BOND_COUPON_YEARS, tessal::kBondCouponYears) &&
        samePosition(TESSAL_BOND_TERMS_SIZE, tessal::kBondTermsSize) &&
        samePosition(TESSAL_BOND_CODE, tessal::kBondCode) &&
        samePosition(TESSAL_BOND_NAME, tessal::kBondName) &&
        samePosition(TESSAL_BOND_STOCK_CODE, tessal::kBondStockCode) &&
        samePosition(TESSAL_BOND_STOCK_NAME, tessal::kBondStockName) &&
        samePosition(TESSAL_BOND_INFO_SIZE, tessal::kBondInfoSize) &&
        samePosition(TESSAL_PRICE_DAY, tessal::kPriceDay) &&
        samePosition(TESSAL_PRICE_CLOSE, tessal::kPriceClose) &&
        samePosition(TESSAL_PRICE_DEVIATION_24, tessal::kPriceDeviation24) &&
        samePosition(TESSAL_PRICE_DEVIATION_24_AGAIN, tessal::kPriceDeviation24Again) &&
        samePosition(TESSAL_PRICE_DEVIATION_60, tessal::kPriceDeviation60) &&
        samePosition(TESSAL_PRICE_ROW_SIZE, tessal::kPriceRowSize),
    "the C bond layouts are the exports'");

namespace {

using namespace tessal;

std::string text(const char* data, size_t size) {
    return size == 0 ? std::string() : std::string(data, size);
}

// The containers the exports take, kept from call to call: a host calls again with what it
// got, and copying contents of the shapes of the last call into them allocates nothing. One
// set for the process, held by each call from its copy in to its copy out.
struct Scratch {
    std::vector<double> numbers;
    std::vector<std::vector<double>> rows;
    std::vector<std::vector<std::string>> texts;
    std::vector<Date> dates;
    std::vector<Date> requested;
};

// The library keeps itself loaded from its load on: a host that unloads it while another
// thread is inside a call (copying its inputs, before any vendor session pins the
// library) would unmap the code that thread runs.
struct PinnedAtLoad {
    PinnedAtLoad() { platform::pinThisLibrary(); }
} pinnedAtLoad;

// A host's line callback and what it passes it.
struct LineCallback {
    tessal_line_callback onLine = nullptr;
    void* user = nullptr;
};

// Whether this thread is inside a call of this library, or inside the session's line
// callback (entered on a vendor thread too). A call made from there is refused: it would
// wait for the data-call lock that its own thread holds, or that a thread waiting for this
// one holds (a call writing a line waits for the callback to return).
thread_local bool insideCall = false;

class InsideCall {
public:
    InsideCall() : outer_(std::exchange(insideCall, true)) {}
    ~InsideCall() { insideCall = outer_; }
    InsideCall(const InsideCall&) = delete;
    InsideCall& operator=(const InsideCall&) = delete;

private:
    bool outer_;
};

// TESSAL_INTERFACE_REFUSED with its line when this thread is inside a call already, else 0.
// The line never reaches the callback that made the call (platform/console.h).
int refusedInsideACall(const char* function) {
    if (!insideCall) return 0;
    platform::consolePrintf("tessal_%s refused: called from inside a call of this library\n",
                            function);
    return TESSAL_INTERFACE_REFUSED;
}

// The console's sink for a host's line callback (`user` is its LineCallback): the callback,
// entered as inside a call, so that a call it makes is refused. An exception it throws (a C
// callback compiled as C++) is dropped here, where it would leave the C interface's
// callback: the line was handed over, and the code whose work wrote it keeps its own
// status. A cancelled thread's unwinding passes.
TESSAL_CATCHES_FORCED_UNWIND void passLine(void* user, const char* line, size_t size) {
    const InsideCall inside;
    const binding::InLineCallback forBothLibraries;
    const LineCallback& callback = *static_cast<const LineCallback*>(user);
    try {
        callback.onLine(callback.user, line, size);
    }
    TESSAL_PASS_FORCED_UNWIND
    catch (...) {
    }
}

// The containers, where the plain functions' lines go, and their lock. A forked child finds
// the lock free, and, when a thread of the parent held it at the fork (a thread the child
// does not have), the containers anew: that thread may have been half-way through changing
// them. The line callback stays the process's.
struct Shared {
    std::mutex lock;
    Scratch containers;
    LineCallback plainLines;
};

Shared& shared() {
    static Shared state;
    static const bool resetInForkedChild = platform::atForkChild([] {
        if (state.lock.try_lock()) {
            state.lock.unlock();
            return;
        }
        const LineCallback plainLines = state.plainLines;
        new (&state) Shared;  // the parent's containers are left behind, not freed
        state.plainLines = plainLines;
    });
    static_cast<void>(resetInForkedChild);
    return state;
}

template <class T>
std::vector<T>& copyIn(std::vector<T>& into, const T* values, size_t count) {
    if (count == 0)
        into.clear();
    else
        into.assign(values, values + count);
    return into;
}

std::vector<double>& copyIn(std::vector<double>& into, const tessal_numbers& in) {
    return copyIn(into, in.values, in.count);
}

std::vector<Date>& copyIn(std::vector<Date>& into, const tessal_date* values, size_t count) {
    into.resize(count);
    if (count != 0) std::memcpy(into.data(), values, count * sizeof(Date));
    return into;
}

std::vector<std::vector<double>>& copyIn(std::vector<std::vector<double>>& into,
                                         const tessal_number_rows& in) {
    into.resize(in.count);
    for (size_t i = 0; i < in.count; ++i) copyIn(into[i], in.rows[i].values, in.rows[i].count);
    return into;
}

std::vector<std::vector<std::string>>& copyIn(std::vector<std::vector<std::string>>& into,
                                              const tessal_text_rows& in) {
    into.resize(in.count);
    for (size_t i = 0; i < in.count; ++i) {
        const tessal_text_row& row = in.rows[i];
        into[i].resize(row.count);
        for (size_t j = 0; j < row.count; ++j) {
            if (row.items[j].size == 0)
                into[i][j].clear();
            else
                into[i][j].assign(row.items[j].data, row.items[j].size);
        }
    }
    return into;
}

// One allocation holding a whole output: parts are carved from it in order, each aligned
// for what it holds. The first pass (no memory) only adds up the size.
class Block {
public:
    template <class T>
    T* take(size_t count) {
        used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
        T* part = memory_ != nullptr ? reinterpret_cast<T*>(memory_ + used_) : nullptr;
        used_ += count * sizeof(T);
        return part;
    }
    // Ends the sizing pass: allocates what it added up (throws std::bad_alloc), or nothing
    // for an empty output.
    void allocate() {
        if (used_ != 0) memory_ = static_cast<char*>(::operator new(used_));
        used_ = 0;
    }
    void* release() { return std::exchange(memory_, nullptr); }
    ~Block() { ::operator delete(memory_); }

private:
    char* memory_ = nullptr;
    size_t used_ = 0;
};

// An output made in library memory, given to the caller's structure only by commit(), so
// that every output of a call is made before any is handed over.
template <class Out>
class Prepared {
public:
    explicit Prepared(Out* out) : out_(out), made_() {}
    Out& made() { return made_; }
    Block& block() { return block_; }
    void commit() noexcept {
        ::operator delete(out_->storage);  // the library's earlier result; never the caller's
        made_.storage = block_.release();
        *out_ = made_;
    }

private:
    Out* out_;
    Out made_;
    Block block_;
};

// Lays `fill` out twice: once to size the block, once to fill it.
template <class Out, class Fill>
void lay(Prepared<Out>& prepared, Fill fill) {
    fill(prepared.block(), prepared.made());
    prepared.block().allocate();
    fill(prepared.block(), prepared.made());
}

void makeOutput(Prepared<tessal_numbers>& out, const std::vector<double>& in) {
    lay(out, [&](Block& block, tessal_numbers& made) {
        made.values = block.take<double>(in.size());
        made.count = in.size();
        if (made.values != nullptr) std::memcpy(made.values, in.data(), in.size() * sizeof(double));
    });
}

void makeOutput(Prepared<tessal_dates>& out, const std::vector<Date>& in) {
    lay(out, [&](Block& block, tessal_dates& made) {
        made.values = block.take<tessal_date>(in.size());
        made.count = in.size();
        if (made.values != nullptr) std::memcpy(made.values, in.data(), in.size() * sizeof(Date));
    });
}

void makeOutput(Prepared<tessal_number_rows>& out, const std::vector<std::vector<double>>& in) {
    lay(out, [&](Block& block, tessal_number_rows& made) {
        made.rows = block.take<tessal_number_row>(in.size());
        made.count = in.size();
        for (size_t i = 0; i < in.size(); ++i) {
            double* values = block.take<double>(in[i].size());
            if (values == nullptr) continue;
            if (!in[i].empty()) std::memcpy(values, in[i].data(), in[i].size() * sizeof(double));
            made.rows[i] = tessal_number_row{values, in[i].size()};
        }
    });
}

void makeOutput(Prepared<tessal_text_rows>& out, const std::vector<std::vector<std::string>>& in) {
    lay(out, [&](Block& block, tessal_text_rows& made) {
        made.rows = block.take<tessal_text_row>(in.size());
        made.count = in.size();
        for (size_t i = 0; i < in.size(); ++i) {
            tessal_text* items = block.take<tessal_text>(in[i].size());
            if (made.rows != nullptr) made.rows[i] = tessal_text_row{items, in[i].size()};
            for (size_t j = 0; j < in[i].size(); ++j) {
                const std::string& each = in[i][j];
                char* data = block.take<char>(each.size() + 1);
                if (data == nullptr) continue;
                std::memcpy(data, each.data(), each.size());
                data[each.size()] = '\0';
                items[j] = tessal_text{data, each.size()};
            }
        }
    });
}

void makeOutput(Prepared<tessal_string>& out, const std::string& in) {
    lay(out, [&](Block& block, tessal_string& made) {
        made.data = block.take<char>(in.size() + 1);
        made.size = in.size();
        if (made.data == nullptr) return;
        std::memcpy(made.data, in.data(), in.size());
        made.data[in.size()] = '\0';
    });
}

// The parameters of a C function, as serve() takes them: each says what the export gets
// for it and what it gets back.
struct Text {
    const char* data;
    size_t size;
};
template <class Structure>
struct Output {  // an output structure: the export's container, handed back in library memory
    Structure* out;
    const char* name;
};
struct RequestedDates {  // only read
    const tessal_date* values;
    size_t count;
};
struct PresetValue {  // set to kPresetValue on every exit, the catch-all's included
    double* value;
    const char* name;
};
struct ZeroedByCatchAll {  // the export's number, 0.0 after the catch-all
    double* value;
    const char* name;
};

// What each parameter is while the export runs: made when the call starts (copying in),
// passed to the export, then prepared (every output made in library memory) and committed
// (handed over) once all are prepared.
template <class Parameter>
class Bound;

template <>
class Bound<Text> {
public:
    Bound(Text in, Scratch&) : text_(text(in.data, in.size)) {}
    std::string pass() { return std::move(text_); }
    void prepare() {}
    void commit() noexcept {}

private:
    std::string text_;
};

template <>
class Bound<RequestedDates> {
public:
    Bound(RequestedDates in, Scratch& scratch)
        : dates_(copyIn(scratch.requested, in.values, in.count)) {}
    const std::vector<Date>& pass() { return dates_; }
    void prepare() {}
    void commit() noexcept {}

private:
    const std::vector<Date>& dates_;
};

template <class Number>
class BoundNumber {
public:
    BoundNumber(Number in, Scratch&) : value_(*in.value) {}
    double& pass() { return value_; }
    void prepare() {}
    void commit() noexcept {}

private:
    double& value_;
};
template <>
class Bound<PresetValue> : public BoundNumber<PresetValue> {
    using BoundNumber::BoundNumber;
};
template <>
class Bound<ZeroedByCatchAll> : public BoundNumber<ZeroedByCatchAll> {
    using BoundNumber::BoundNumber;
};

// The scratch container that an output of each structure passes through.
std::vector<double>& containerFor(Scratch& scratch, const tessal_numbers&) {
    return scratch.numbers;
}
std::vector<std::vector<double>>& containerFor(Scratch& scratch, const tessal_number_rows&) {
    return scratch.rows;
}
std::vector<std::vector<std::string>>& containerFor(Scratch& scratch, const tessal_text_rows&) {
    return scratch.texts;
}
std::vector<Date>& containerFor(Scratch& scratch, const tessal_dates&) { return scratch.dates; }

std::vector<Date>& copyIn(std::vector<Date>& into, const tessal_dates& in) {
    return copyIn(into, in.values, in.count);
}

template <class Structure>
class Bound<Output<Structure>> {
public:
    Bound(Output<Structure> in, Scratch& scratch)
        : contents_(copyIn(containerFor(scratch, *in.out), *in.out)), prepared_(in.out) {}
    decltype(auto) pass() { return (contents_); }
    void prepare() { makeOutput(prepared_, contents_); }
    void commit() noexcept { prepared_.commit(); }

private:
    decltype(containerFor(std::declval<Scratch&>(), std::declval<Structure&>())) contents_;
    Prepared<Structure> prepared_;
};

// What a parameter holds after the interface's own catch-all: the export's number as its
// catch-all leaves it; everything else as it was passed in.
template <class Parameter>
void afterCatchAll(const Parameter&) {}
void afterCatchAll(const PresetValue& preset) { *preset.value = kPresetValue; }
void afterCatchAll(const ZeroedByCatchAll& number) { *number.value = 0.0; }

// The name of an output pointer that is NULL, or null.
template <class Parameter>
const char* nullOutput(const Parameter&) {
    return nullptr;
}
template <class Structure>
const char* nullOutput(const Output<Structure>& output) {
    return output.out == nullptr ? output.name : nullptr;
}
const char* nullOutput(const PresetValue& preset) {
    return preset.value == nullptr ? preset.name : nullptr;
}
const char* nullOutput(const ZeroedByCatchAll& number) {
    return number.value == nullptr ? number.name : nullptr;
}

template <class Function, class... Parameters>
int runExport(Function exportFunction, Bound<Parameters>&&... bound) {
    const int status = exportFunction(bound.pass()...);
    (bound.prepare(), ...);
    (bound.commit(), ...);
    return status;
}

int refuseNullOutput(const char* function, const char* name) {
    platform::consolePrintf("tessal_%s refused: the output %s is NULL\n", function, name);
    return TESSAL_INTERFACE_REFUSED;
}

// Runs a plain function's work on the containers, one call at a time, its lines going to
// the host's line callback when one is set (tessal_set_line_callback), else as ever. Its
// catch-all writes the function's line and runs `onCatchAll`; a cancelled thread's
// unwinding passes. The caller has refused a call from inside another.
template <class Work, class OnCatchAll>
TESSAL_CATCHES_FORCED_UNWIND int withPlainLines(const char* function, Work&& work,
                                                OnCatchAll&& onCatchAll) {
    const InsideCall inside;
    Shared& state = shared();
    std::unique_lock<std::mutex> serving(state.lock, std::defer_lock);
    std::optional<platform::CallConsole> lines;
    try {
        serving.lock();
        lines.emplace(state.plainLines.onLine != nullptr ? passLine : nullptr, &state.plainLines);
        const int status = work(state.containers);
        lines->endLine();
        return status;
    }
    TESSAL_PASS_FORCED_UNWIND
    catch (...) {
        platform::consolePrintf(TESSAL_CATCH_ALL_LINE("%s"), function);
        onCatchAll();
        if (lines) lines->endLine();
        return kUnexpectedError;
    }
}

// The one body of every data export's C function: refuses a NULL output, copies the texts
// and the outputs' contents into the containers, calls the export, makes every output in
// library memory, and only then hands each over, so that a failure of the interface's own
// copies leaves the caller's structures as they were. Its catch-all writes the export's
// line and returns kUnexpectedError, as the export's does; a cancelled thread's unwinding
// passes. Calls are served one at a time (the containers are the process's), and none from
// inside another.
template <class Function, class... Parameters>
int serve(const char* exportName, Function exportFunction, Parameters... parameters) {
    const char* missing = nullptr;
    ((missing = missing != nullptr ? missing : nullOutput(parameters)), ...);
    if (missing != nullptr && insideCall) return refuseNullOutput(exportName, missing);
    if (const int refused = refusedInsideACall(exportName)) return refused;
    return withPlainLines(
        exportName,
        [&](Scratch& containers) {
            if (missing != nullptr) return refuseNullOutput(exportName, missing);
            return runExport(exportFunction, Bound<Parameters>(parameters, containers)...);
        },
        [&] { (afterCatchAll(parameters), ...); });
}

// Frees what the library allocated for `out` and empties it; a structure the library never
// filled (no storage) is the caller's own and stays as it is.
template <class Structure>
void freeOutput(Structure* out) {
    if (out == nullptr || out->storage == nullptr) return;
    ::operator delete(out->storage);
    *out = Structure();
}

// Sessions. The process's one session, and the handle it was given: a number, never a
// pointer, so that a closed or forged handle is refused without anything being read
// through it. Held under the data-call lock.

// The handles given out: the count of sessions opened in the process, run through a
// permutation keyed at random once in the process. Counts never repeat, so neither do
// handles (in a forked child, whose keys and count go on from its parent's, not the
// parent's either); and without the keys one handle tells nothing of another: not the next
// one, not a closed one's neighbour, not a small number.
class HandleNumbers {
public:
    HandleNumbers() {
        std::random_device source;
        for (uint64_t& key : keys_) key = (uint64_t{source()} << 32) ^ source();
    }

    // Never 0, never one given out before in the process.
    uintptr_t next() {
        uintptr_t handle = 0;
        do handle = permuted(++count_);
        while (handle == 0);
        return handle;
    }

private:
    static constexpr unsigned kHalfBits = sizeof(uintptr_t) * 4;
    static constexpr uintptr_t kHalfMask = (uintptr_t{1} << kHalfBits) - 1;

    // A Feistel network: each round, (left, right) -> (right, left ^ f(right)), can be undone
    // whatever f is, so that distinct counts give distinct numbers.
    uintptr_t permuted(uintptr_t count) const {
        uintptr_t left = count >> kHalfBits, right = count & kHalfMask;
        for (const uint64_t key : keys_) {
            const uintptr_t f = static_cast<uintptr_t>(mixed(right ^ key)) & kHalfMask;
            left = std::exchange(right, left ^ f);
        }
        return (left << kHalfBits) | right;
    }
    // splitmix64's finaliser.
    static uint64_t mixed(uint64_t x) {
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
        return x ^ (x >> 31);
    }

    std::array<uint64_t, 4> keys_{};
    uintptr_t count_ = 0;
};

struct SessionSlot {
    std::unique_ptr<api::Session> session;
    uintptr_t token = 0;
    unsigned forkGeneration = 0;  // the process's, as of the last call
    // The handles of the sessions open in this process's forebears when they forked it (or
    // forked one of its forebears): refused as the parent's for the whole life of this one.
    std::vector<uintptr_t> parentsTokens;
    HandleNumbers handles;
    LineCallback lines;
};

std::atomic<unsigned> forkGeneration{0};

SessionSlot& sessionSlot() {
    static SessionSlot state;
    static const bool countedInForkedChild =
        platform::atForkChild([] { forkGeneration.fetch_add(1); });
    static_cast<void>(countedInForkedChild);
    return state;
}

// In a forked child, at its first session call: the session open at the fork is the
// parent's. Its handle is remembered as the parent's, and the session is dropped without a
// word to the vendor, whose login is the parent's. A session whose open was handing out its
// handle at the fork gets the next number in the parent: the child takes it as the
// parent's, never to give it out itself.
void leaveParentsSession(SessionSlot& state) {
    const unsigned generation = forkGeneration.load();
    if (state.forkGeneration == generation) return;
    if (state.session != nullptr) {
        state.parentsTokens.push_back(state.token != 0 ? state.token : state.handles.next());
        state.session.reset();
        state.token = 0;
    }
    state.forkGeneration = generation;
}

tessal_session* handleOf(uintptr_t token) { return reinterpret_cast<tessal_session*>(token); }

// Why `handle` cannot be used, or TESSAL_OK.
int checkHandle(const SessionSlot& state, const tessal_session* handle) {
    const uintptr_t token = reinterpret_cast<uintptr_t>(handle);
    if (std::find(state.parentsTokens.begin(), state.parentsTokens.end(), token) !=
        state.parentsTokens.end())
        return TESSAL_SESSION_OF_PARENT;
    if (state.session == nullptr || token != state.token) return TESSAL_SESSION_NOT_OPEN;
    return TESSAL_OK;
}

int refuse(const char* function, const char* what, const char* name) {
    platform::consolePrintf("tessal_%s refused: the %s %s is NULL\n", function, what, name);
    return TESSAL_INTERFACE_REFUSED;
}

// The codes of a session call, or none when the list or a text of it is NULL with a count.
std::optional<std::vector<std::string>> codesOf(const tessal_text* codes, size_t count) {
    if (codes == nullptr) {
        if (count != 0) return std::nullopt;
        return std::vector<std::string>();
    }
    for (size_t i = 0; i < count; ++i)
        if (codes[i].data == nullptr && codes[i].size != 0) return std::nullopt;
    std::vector<std::string> list;
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) list.push_back(text(codes[i].data, codes[i].size));
    return list;
}

// Runs a session function under the data-call lock, on the open session of `handle`; from
// inside a call of this library, refuses it. Its catch-all writes the function's line and
// returns TESSAL_UNEXPECTED_ERROR, with the outputs as they were; a cancelled thread's
// unwinding passes, leaving the session usable.
template <class Work>
TESSAL_CATCHES_FORCED_UNWIND int withSession(const char* function, const tessal_session* handle,
                                             Work&& work) {
    if (const int refused = refusedInsideACall(function)) return refused;
    const InsideCall inside;
    std::unique_lock<std::mutex> serving(api::dataCallLock(), std::defer_lock);
    try {
        serving.lock();
        SessionSlot& state = sessionSlot();
        leaveParentsSession(state);
        if (const int refused = checkHandle(state, handle)) return refused;
        return work(*state.session);
    }
    TESSAL_PASS_FORCED_UNWIND
    catch (...) {
        platform::consolePrintf(TESSAL_CATCH_ALL_LINE("%s"), function);
        return kUnexpectedError;
    }
}

// Lays out a list of per-code results: the items, then each item's parts, in one block.
template <class List, class Result, class FillItem>
void makeList(Prepared<List>& out, const std::vector<Result>& in, FillItem fillItem) {
    lay(out, [&](Block& block, List& made) {
        made.items = block.template take<std::remove_pointer_t<decltype(made.items)>>(in.size());
        made.count = in.size();
        for (size_t i = 0; i < in.size(); ++i) {
            auto* item = made.items != nullptr ? &made.items[i] : nullptr;
            fillItem(block, item, in[i]);
        }
    });
}

// The parts of one result, laid into `block`; written only in the filling pass (`item` set).
void layNumbers(Block& block, tessal_numbers* made, const std::vector<double>& in) {
    double* values = block.take<double>(in.size());
    if (made == nullptr) return;
    if (!in.empty()) std::memcpy(values, in.data(), in.size() * sizeof(double));
    *made = tessal_numbers{in.empty() ? nullptr : values, in.size(), nullptr};
}

void layDates(Block& block, tessal_dates* made, const std::vector<Date>& in) {
    tessal_date* values = block.take<tessal_date>(in.size());
    if (made == nullptr) return;
    if (!in.empty()) std::memcpy(values, in.data(), in.size() * sizeof(Date));
    *made = tessal_dates{in.empty() ? nullptr : values, in.size(), nullptr};
}

void layRows(Block& block, tessal_number_rows* made, const std::vector<std::vector<double>>& in) {
    tessal_number_row* rows = block.take<tessal_number_row>(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        double* values = block.take<double>(in[i].size());
        if (made == nullptr) continue;
        if (!in[i].empty()) std::memcpy(values, in[i].data(), in[i].size() * sizeof(double));
        rows[i] = tessal_number_row{values, in[i].size()};
    }
    if (made != nullptr)
        *made = tessal_number_rows{in.empty() ? nullptr : rows, in.size(), nullptr};
}

void makeOutput(Prepared<tessal_option_chains>& out, const std::vector<api::OptionChain>& in) {
    makeList(out, in, [](Block& block, tessal_option_chain* item, const api::OptionChain& chain) {
        if (item != nullptr) item->status = chain.status;
        layNumbers(block, item != nullptr ? &item->underlyingData : nullptr, chain.underlyingData);
        layRows(block, item != nullptr ? &item->optionRows : nullptr, chain.optionRows);
    });
}

void makeOutput(Prepared<tessal_bond_updates>& out, const std::vector<api::BondUpdate>& in) {
    makeList(out, in, [](Block& block, tessal_bond_update* item, const api::BondUpdate& update) {
        if (item != nullptr) {
            item->status = update.status;
            item->dividendYield = update.dividendYield;
        }
        layRows(block, item != nullptr ? &item->priceRows : nullptr, update.priceRows);
    });
}

void makeOutput(Prepared<tessal_close_histories>& out, const std::vector<api::CloseHistory>& in) {
    makeList(out, in,
             [](Block& block, tessal_close_history* item, const api::CloseHistory& history) {
                 if (item != nullptr) item->status = history.status;
                 layDates(block, item != nullptr ? &item->dates : nullptr, history.dates);
                 layNumbers(block, item != nullptr ? &item->closes : nullptr, history.closes);
             });
}

void makeOutput(Prepared<tessal_closes_on_dates_list>& out,
                const std::vector<api::ClosesOnDates>& in) {
    makeList(out, in,
             [](Block& block, tessal_closes_on_dates* item, const api::ClosesOnDates& each) {
                 if (item != nullptr) item->status = each.status;
                 layNumbers(block, item != nullptr ? &item->closes : nullptr, each.closes);
             });
}

// Makes `results` the caller's list, replacing (and freeing) what the library gave it before.
template <class List, class Results>
void handOver(List* out, const Results& results) {
    Prepared<List> prepared(out);
    makeOutput(prepared, results);
    prepared.commit();
}

}  // namespace

extern "C" {

TESSAL_C_API int TESSAL_C_CALL tessal_interface_version(void) { return TESSAL_C_INTERFACE_VERSION; }

TESSAL_C_API int TESSAL_C_CALL tessal_set_line_callback(tessal_line_callback on_line, void* user) {
    if (const int refused = refusedInsideACall("set_line_callback")) return refused;
    try {
        // Under the plain calls' lock: once this returns, the callback it replaced is
        // entered no more.
        Shared& state = shared();
        std::lock_guard<std::mutex> hold(state.lock);
        state.plainLines = LineCallback{on_line, on_line != nullptr ? user : nullptr};
        return TESSAL_OK;
    } catch (...) {
        platform::consolePrintf(TESSAL_CATCH_ALL_LINE("%s"), "set_line_callback");
        return kUnexpectedError;
    }
}

TESSAL_C_API void TESSAL_C_CALL tessal_free_numbers(tessal_numbers* numbers) {
    freeOutput(numbers);
}
TESSAL_C_API void TESSAL_C_CALL tessal_free_number_rows(tessal_number_rows* rows) {
    freeOutput(rows);
}
TESSAL_C_API void TESSAL_C_CALL tessal_free_text_rows(tessal_text_rows* rows) { freeOutput(rows); }
TESSAL_C_API void TESSAL_C_CALL tessal_free_dates(tessal_dates* dates) { freeOutput(dates); }
TESSAL_C_API void TESSAL_C_CALL tessal_free_string(tessal_string* text) { freeOutput(text); }

TESSAL_C_API void TESSAL_C_CALL tessal_free_option_chains(tessal_option_chains* chains) {
    freeOutput(chains);
}
TESSAL_C_API void TESSAL_C_CALL tessal_free_bond_updates(tessal_bond_updates* updates) {
    freeOutput(updates);
}
TESSAL_C_API void TESSAL_C_CALL tessal_free_close_histories(tessal_close_histories* histories) {
    freeOutput(histories);
}
TESSAL_C_API void TESSAL_C_CALL
tessal_free_closes_on_dates_list(tessal_closes_on_dates_list* list) {
    freeOutput(list);
}

TESSAL_CATCHES_FORCED_UNWIND TESSAL_C_API int TESSAL_C_CALL
tessal_session_open(const char* account, size_t account_size, const char* password,
                    size_t password_size, const char* serverListDir, size_t serverListDir_size,
                    const tessal_session_options* options, tessal_session** session) {
    if (session == nullptr) return refuse("session_open", "output", "session");
    *session = nullptr;
    if (const int refused = refusedInsideACall("session_open")) return refused;
    const InsideCall inside;
    std::unique_lock<std::mutex> serving(api::dataCallLock(), std::defer_lock);
    try {
        serving.lock();
        SessionSlot& state = sessionSlot();
        leaveParentsSession(state);
        if (state.session != nullptr) return TESSAL_SESSION_ALREADY_OPEN;
        state.lines =
            options != nullptr ? LineCallback{options->on_line, options->user} : LineCallback{};
        const size_t chunkSize = options != nullptr && options->chunk_size != 0
                                     ? options->chunk_size
                                     : TESSAL_SESSION_DEFAULT_CHUNK_SIZE;
        std::optional<std::string> directory;
        if (serverListDir != nullptr) directory = text(serverListDir, serverListDir_size);
        auto opened = std::make_unique<api::Session>(
            text(account, account_size), text(password, password_size), std::move(directory),
            api::SessionOptions{chunkSize, state.lines.onLine != nullptr ? passLine : nullptr,
                                &state.lines});
        const Status status = opened->open();
        if (status != kOk) return status;
        state.session = std::move(opened);
        state.token = state.handles.next();
        *session = handleOf(state.token);
        return TESSAL_OK;
    }
    TESSAL_PASS_FORCED_UNWIND
    catch (...) {
        platform::consolePrintf(TESSAL_CATCH_ALL_LINE("%s"), "session_open");
        return kUnexpectedError;
    }
}

TESSAL_C_API int TESSAL_C_CALL tessal_session_close(tessal_session* session) {
    return withSession("session_close", session, [](api::Session& open) {
        open.close();
        SessionSlot& state = sessionSlot();
        state.session.reset();
        state.token = 0;
        return TESSAL_OK;
    });
}

TESSAL_C_API int TESSAL_C_CALL tessal_session_get_counts(const tessal_session* session,
                                                         tessal_session_counts* counts) {
    if (counts == nullptr) return refuse("session_get_counts", "output", "counts");
    return withSession("session_get_counts", session, [&](api::Session& open) {
        *counts = tessal_session_counts{open.logins(), open.queryCounts().requests,
                                        open.queryCounts().values};
        return TESSAL_OK;
    });
}

TESSAL_C_API int TESSAL_C_CALL tessal_session_option_chains(
    tessal_session* session, const char* startDate, size_t startDate_size, const char* tradeDate,
    size_t tradeDate_size, const tessal_text* underlyings, size_t underlyings_count,
    tessal_option_chains* chains) {
    if (chains == nullptr) return refuse("session_option_chains", "output", "chains");
    return withSession("session_option_chains", session, [&](api::Session& open) {
        std::optional<std::vector<std::string>> codes = codesOf(underlyings, underlyings_count);
        if (!codes) return refuse("session_option_chains", "input", "underlyings");
        std::vector<api::OptionChain> results;
        const Status status =
            open.optionChains(text(startDate, startDate_size), text(tradeDate, tradeDate_size),
                              std::move(*codes), results);
        handOver(chains, results);
        return static_cast<int>(status);
    });
}

TESSAL_C_API int TESSAL_C_CALL tessal_session_bond_universe(
    tessal_session* session, const char* valuationDate, size_t valuationDate_size, int* status,
    double* presetValue, tessal_number_rows* bondTerms, tessal_text_rows* bondInfo) {
    const char* const function = "session_bond_universe";
    if (status == nullptr) return refuse(function, "output", "status");
    if (presetValue == nullptr) return refuse(function, "output", "presetValue");
    if (bondTerms == nullptr) return refuse(function, "output", "bondTerms");
    if (bondInfo == nullptr) return refuse(function, "output", "bondInfo");
    return withSession(function, session, [&](api::Session& open) {
        api::BondUniverse universe;
        const Status called = open.bondUniverse(text(valuationDate, valuationDate_size), universe);
        Prepared<tessal_number_rows> terms(bondTerms);
        makeOutput(terms, universe.bondTerms);
        Prepared<tessal_text_rows> info(bondInfo);
        makeOutput(info, universe.bondInfo);
        terms.commit();
        info.commit();
        *status = universe.status;
        *presetValue = universe.presetValue;
        return static_cast<int>(called);
    });
}

TESSAL_C_API int TESSAL_C_CALL tessal_session_bond_updates(
    tessal_session* session, const char* valuationDate, size_t valuationDate_size,
    const tessal_text* stockCodes, size_t stockCodes_count, tessal_bond_updates* updates) {
    if (updates == nullptr) return refuse("session_bond_updates", "output", "updates");
    return withSession("session_bond_updates", session, [&](api::Session& open) {
        std::optional<std::vector<std::string>> codes = codesOf(stockCodes, stockCodes_count);
        if (!codes) return refuse("session_bond_updates", "input", "stockCodes");
        std::vector<api::BondUpdate> results;
        const Status status =
            open.bondUpdates(text(valuationDate, valuationDate_size), std::move(*codes), results);
        handOver(updates, results);
        return static_cast<int>(status);
    });
}

TESSAL_C_API int TESSAL_C_CALL tessal_session_closes(tessal_session* session, const char* startDate,
                                                     size_t startDate_size, const char* endDate,
                                                     size_t endDate_size, const tessal_text* codes,
                                                     size_t codes_count,
                                                     tessal_close_histories* histories) {
    if (histories == nullptr) return refuse("session_closes", "output", "histories");
    return withSession("session_closes", session, [&](api::Session& open) {
        std::optional<std::vector<std::string>> list = codesOf(codes, codes_count);
        if (!list) return refuse("session_closes", "input", "codes");
        std::vector<api::CloseHistory> results;
        const Status status = open.closes(text(startDate, startDate_size),
                                          text(endDate, endDate_size), std::move(*list), results);
        handOver(histories, results);
        return static_cast<int>(status);
    });
}

TESSAL_C_API int TESSAL_C_CALL
tessal_session_closes_on(tessal_session* session, const char* startDate, size_t startDate_size,
                         const char* endDate, size_t endDate_size, const tessal_text* codes,
                         size_t codes_count, const tessal_date* requestedDates,
                         size_t requestedDates_count, tessal_closes_on_dates_list* list) {
    if (list == nullptr) return refuse("session_closes_on", "output", "list");
    if (requestedDates == nullptr && requestedDates_count != 0)
        return refuse("session_closes_on", "input", "requestedDates");
    return withSession("session_closes_on", session, [&](api::Session& open) {
        std::optional<std::vector<std::string>> each = codesOf(codes, codes_count);
        if (!each) return refuse("session_closes_on", "input", "codes");
        std::vector<Date> requested;
        copyIn(requested, requestedDates, requestedDates_count);
        std::vector<api::ClosesOnDates> results;
        const Status status =
            open.closesOn(text(startDate, startDate_size), text(endDate, endDate_size),
                          std::move(*each), requested, results);
        handOver(list, results);
        return static_cast<int>(status);
    });
}

// Each data export's function, made from its row of the list: its C parameters, and serve()
// given each as what it is.
// clang-format off
#define TESSAL_C_PARAMETER(kind, name) TESSAL_C_PARAMETER_##kind(name)
#define TESSAL_C_PARAMETER_TEXT(name) const char* name, size_t name##_size
#define TESSAL_C_PARAMETER_NUMBERS(name) tessal_numbers* name
#define TESSAL_C_PARAMETER_NUMBER_ROWS(name) tessal_number_rows* name
#define TESSAL_C_PARAMETER_TEXT_ROWS(name) tessal_text_rows* name
#define TESSAL_C_PARAMETER_DATES(name) tessal_dates* name
#define TESSAL_C_PARAMETER_REQUESTED_DATES(name) const tessal_date* name, size_t name##_count
#define TESSAL_C_PARAMETER_PRESET_VALUE(name) double* name
#define TESSAL_C_PARAMETER_ZEROED_BY_CATCH_ALL(name) double* name

#define TESSAL_C_ARGUMENT(kind, name) TESSAL_C_ARGUMENT_##kind(name)
#define TESSAL_C_ARGUMENT_TEXT(name) Text{name, name##_size}
#define TESSAL_C_ARGUMENT_NUMBERS(name) Output<tessal_numbers>{name, #name}
#define TESSAL_C_ARGUMENT_NUMBER_ROWS(name) Output<tessal_number_rows>{name, #name}
#define TESSAL_C_ARGUMENT_TEXT_ROWS(name) Output<tessal_text_rows>{name, #name}
#define TESSAL_C_ARGUMENT_DATES(name) Output<tessal_dates>{name, #name}
#define TESSAL_C_ARGUMENT_REQUESTED_DATES(name) RequestedDates{name, name##_count}
#define TESSAL_C_ARGUMENT_PRESET_VALUE(name) PresetValue{name, #name}
#define TESSAL_C_ARGUMENT_ZEROED_BY_CATCH_ALL(name) ZeroedByCatchAll{name, #name}
// clang-format on

#define TESSAL_DATA_EXPORT(name, family, ...)                                             \
    TESSAL_C_API int TESSAL_C_CALL tessal_##name(                                         \
        TESSAL_EACH_PARAMETER(TESSAL_C_PARAMETER, __VA_ARGS__)) {                         \
        return serve(#name, name, TESSAL_EACH_PARAMETER(TESSAL_C_ARGUMENT, __VA_ARGS__)); \
    }
#include "api/exports.def"

TESSAL_C_API int TESSAL_C_CALL tessal_get_FXData_FromChoice(const char*, size_t, const char*,
                                                            size_t, const char*, size_t,
                                                            const char*, size_t, const char*,
                                                            size_t) {
    return tessal::kNotProvided;
}

TESSAL_C_API int TESSAL_C_CALL tessal_get_FXData_FromChoice_Path(const char*, size_t, const char*,
                                                                 size_t, const char*, size_t,
                                                                 const char*, size_t, const char*,
                                                                 size_t, const char*, size_t) {
    return tessal::kNotProvided;
}

TESSAL_C_API tessal_string* TESSAL_C_CALL tessal_test_cwd(tessal_string* directory) {
    if (directory == nullptr) {
        if (insideCall)
            refuseNullOutput("test_cwd", "directory");
        else
            withPlainLines(
                "test_cwd", [](Scratch&) { return refuseNullOutput("test_cwd", "directory"); },
                [] {});
        return nullptr;
    }
    std::string path;
    test_cwd(path);
    try {
        Prepared<tessal_string> out(directory);
        makeOutput(out, path);
        out.commit();
    } catch (const std::bad_alloc&) {
        // No memory for the copy: reported as unknown, as the export reports a path it
        // cannot hold.
        Prepared<tessal_string> out(directory);
        out.commit();
    }
    return directory;
}

}  // extern "C"
