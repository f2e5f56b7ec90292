// The C interface's plain functions: each copies the caller's texts and structures into the
// standard-library objects the export takes, runs the export linked into this library,
// and hands its containers back as one block of library memory per output, so that no
// standard-library object crosses to a host of another compiler. One body (serve) does
// that for every data export; the functions differ only in their parameters.

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/call_frame.h"
#include "api/each_parameter.h"
#include "api/forced_unwind.h"
#include "c_interface/calls.h"
#include "c_interface/copy_in.h"
#include "c_interface/outputs.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

namespace tessal::c_interface {
namespace {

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

// Runs a plain function's work on the containers, one call at a time, its lines going to
// the host's line callback when one is set (tessal_set_line_callback), else as ever. Its
// catch-all writes the function's line and runs `onCatchAll`; a cancelled thread's
// unwinding passes. The caller has refused a call from inside another.
template <class Work, class OnCatchAll>
TESSAL_CATCHES_FORCED_UNWIND int withPlainLines(const char* function, Work&& work,
                                                OnCatchAll&& onCatchAll) {
    const InsideCall inside;
    std::unique_lock<std::mutex> serving;
    std::optional<platform::CallConsole> lines;  // also for the catch-all's line
    try {
        Shared& state = shared();
        serving = std::unique_lock<std::mutex>(state.lock);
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
    if (missing != nullptr && insideACall()) return refuse(exportName, "output", missing);
    if (const int refused = refusedInsideACall(exportName)) return refused;
    return withPlainLines(
        exportName,
        [&](Scratch& containers) {
            if (missing != nullptr) return refuse(exportName, "output", missing);
            return runExport(exportFunction, Bound<Parameters>(parameters, containers)...);
        },
        [&] { (afterCatchAll(parameters), ...); });
}

}  // namespace
}  // namespace tessal::c_interface

using namespace tessal;
using namespace tessal::c_interface;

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
        if (insideACall())
            refuse("test_cwd", "output", "directory");
        else
            withPlainLines(
                "test_cwd", [](Scratch&) { return refuse("test_cwd", "output", "directory"); },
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
