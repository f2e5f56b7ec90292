// The C interface's sessions: the process's one session and the handles given for it, and
// the session functions, the many-code calls made from their list (api/session_calls.def).

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/call_frame.h"
#include "api/each_parameter.h"
#include "api/forced_unwind.h"
#include "api/session.h"
#include "c_interface/calls.h"
#include "c_interface/copy_in.h"
#include "c_interface/lists.h"
#include "c_interface/outputs.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "tessal/tessal_c.h"

// tessal_c.h declares every function of the list; each definition below is held to its
// declaration there.
#define TESSAL_SESSION_LIST(list, result)                            \
    static_assert(sizeof(&::tessal_free_##list) != 0, "tessal_c.h: " \
                                                      "tessal_free_" #list);
#define TESSAL_SESSION_CALL(name, ...)                                  \
    static_assert(sizeof(&::tessal_session_##name) != 0, "tessal_c.h: " \
                                                         "tessal_session_" #name);
#include "api/session_calls.def"

namespace tessal::c_interface {
namespace {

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

// The inputs of a many-code call, as sessionCall() takes them.
struct TextInput {
    const char* data;
    size_t size;
    const char* name;
};
struct CodesInput {
    const tessal_text* codes;
    size_t count;
    const char* name;
};
struct DatesInput {  // only read
    const tessal_date* values;
    size_t count;
    const char* name;
};

// Whether an input is refused before the handle is looked at: dates NULL with a count.
bool refusedFirst(const TextInput&) { return false; }
bool refusedFirst(const CodesInput&) { return false; }
bool refusedFirst(const DatesInput& in) { return in.values == nullptr && in.count != 0; }

// What the session's method gets for an input, or none when the input is refused.
std::optional<std::string> valueOf(const TextInput& in) { return text(in.data, in.size); }
std::optional<std::vector<std::string>> valueOf(const CodesInput& in) {
    return codesOf(in.codes, in.count);
}
std::optional<std::vector<Date>> valueOf(const DatesInput& in) {
    std::vector<Date> dates;
    copyIn(dates, in.values, in.count);
    return dates;
}

// The name of the first input of `values` that is refused, or null.
template <class Values, class... Inputs, size_t... I>
const char* firstRefused(const Values& values, std::index_sequence<I...>, const Inputs&... inputs) {
    const char* refused = nullptr;
    ((refused = refused != nullptr || std::get<I>(values) ? refused : inputs.name), ...);
    return refused;
}

// The one body of every many-code call: refuses a NULL output or input, runs the session's
// `method` on the inputs' values, and hands its results over as the caller's list.
template <class List, class Method, class... Inputs>
int sessionCall(const char* function, const tessal_session* handle, Method method, List* out,
                const char* outputName, Inputs... inputs) {
    if (out == nullptr) return refuse(function, "output", outputName);
    const char* refused = nullptr;
    ((refused = refused != nullptr || !refusedFirst(inputs) ? refused : inputs.name), ...);
    if (refused != nullptr) return refuse(function, "input", refused);
    return withSession(function, handle, [&](api::Session& open) {
        auto values = std::make_tuple(valueOf(inputs)...);
        if (const char* missing =
                firstRefused(values, std::index_sequence_for<Inputs...>(), inputs...))
            return refuse(function, "input", missing);
        std::vector<typename ResultOf<List>::type> results;
        const Status status = std::apply(
            [&](auto&... value) { return (open.*method)(std::move(*value)..., results); }, values);
        handOver(out, results);
        return static_cast<int>(status);
    });
}

}  // namespace
}  // namespace tessal::c_interface

using namespace tessal;
using namespace tessal::c_interface;

extern "C" {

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

// Each many-code call's function, made from its row of the list.
// clang-format off
#define TESSAL_SESSION_INPUT(kind, name) TESSAL_SESSION_INPUT_##kind(name)
#define TESSAL_SESSION_INPUT_TEXT(name) const char* name, size_t name##_size
#define TESSAL_SESSION_INPUT_CODES(name) const tessal_text* name, size_t name##_count
#define TESSAL_SESSION_INPUT_REQUESTED_DATES(name) const tessal_date* name, size_t name##_count

#define TESSAL_SESSION_ARGUMENT(kind, name) TESSAL_SESSION_ARGUMENT_##kind(name)
#define TESSAL_SESSION_ARGUMENT_TEXT(name) TextInput{name, name##_size, #name}
#define TESSAL_SESSION_ARGUMENT_CODES(name) CodesInput{name, name##_count, #name}
#define TESSAL_SESSION_ARGUMENT_REQUESTED_DATES(name) DatesInput{name, name##_count, #name}
// clang-format on

#define TESSAL_SESSION_CALL(name, method, list, output, ...)                                  \
    TESSAL_C_API int TESSAL_C_CALL tessal_session_##name(                                     \
        tessal_session* session, TESSAL_EACH_PARAMETER(TESSAL_SESSION_INPUT, __VA_ARGS__),    \
        tessal_##list* output) {                                                              \
        return sessionCall("session_" #name, session, &api::Session::method, output, #output, \
                           TESSAL_EACH_PARAMETER(TESSAL_SESSION_ARGUMENT, __VA_ARGS__));      \
    }
#define TESSAL_SESSION_LIST(list, result) \
    TESSAL_C_API void TESSAL_C_CALL tessal_free_##list(tessal_##list* out) { freeOutput(out); }
#include "api/session_calls.def"

}  // extern "C"
