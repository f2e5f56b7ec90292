/*
 * Turns each request to the vendor into one counted call through a table of function pointers. A
 * login runs bind first, since the other calls read the pointers it fills in. Queries pass from an
 * asker to ask, which wraps the vendor's result in a Record, and that Record's destruction leads
 * back here to release. The entry-point list is expanded both to declare the counters and to find
 * them by name, so the two cannot drift apart.
 */
#include "binding/seam.h"

#include <atomic>

#include "binding/asker.h"
#include "binding/entry_points.h"

namespace tessal::binding {
namespace {

// The process's table, as the last login bound it. Meaningful only while the vendor library
// is loaded.
EntryPoints table;

// One count per entry point this library calls.
struct Counts {
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) std::atomic<uint64_t> name{0};
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name)
#include "binding/entry_points.def"
};
Counts counts;

using ErrorTextEntryPoint = decltype(EntryPoints::geterrstring);

// geterrstring as the last complete bind found it, for the connection callback.
std::atomic<ErrorTextEntryPoint> callbackGeterrstring{nullptr};

// Counts the call, then makes it: a call that never returns (its thread cancelled inside the
// vendor) is counted as the vendor counts it.
template <class EntryPoint, class... Arguments>
auto call(EntryPoint EntryPoints::*entryPoint, std::atomic<uint64_t> Counts::*count,
          Arguments... arguments) {
    (counts.*count).fetch_add(1, std::memory_order_relaxed);
    return (table.*entryPoint)(arguments...);
}

const char* errorTextThrough(ErrorTextEntryPoint geterrstring, int code) {
    // Null until a first bind completes; nothing is counted then, because no vendor call is made.
    if (geterrstring == nullptr) return "";
    counts.geterrstring.fetch_add(1, std::memory_order_relaxed);
    const char* text = geterrstring(code, 1);
    return text != nullptr ? text : "";
}

class PlainAsker final : public Asker {
public:
    // The qualifier matters: a plain ask here would name this member and recurse without end.
    Reply ask(const Query& query) override { return seam::ask(query); }
};

}  // namespace

Asker& plainAsker() {
    static PlainAsker asker;
    return asker;
}

namespace seam {

bool bind(platform::LibraryHandle library) {
    const bool bound = bindEntryPoints(table, [library](const char* name) {
                           return platform::findEntryPoint(library, name);
                       }) == nullptr;
    // A failed bind leaves the earlier pointer in place.
    if (bound) callbackGeterrstring.store(table.geterrstring);
    return bound;
}

int setServerListDir(const char* directory) {
    return call(&EntryPoints::setserverlistdir, &Counts::setserverlistdir, directory);
}

int setCallback(EQCallback callback) {
    return call(&EntryPoints::setcallback, &Counts::setcallback, callback);
}

int start(EQLOGININFO* login, const char* options, EQLogCallback log) {
    return call(&EntryPoints::start, &Counts::start, login, options, log);
}

int stop() { return call(&EntryPoints::stop, &Counts::stop); }

const char* errorText(int code) { return errorTextThrough(table.geterrstring, code); }

const char* callbackErrorText(int code) {
    return errorTextThrough(callbackGeterrstring.load(), code);
}

Reply ask(const Query& query) {
    EQDATA* data = nullptr;
    // Empty options still go out as a pointer to an empty text; only hasOptions being false sends
    // null.
    const char* options = query.hasOptions ? query.options.c_str() : nullptr;
    int status = 0;
    switch (query.kind) {
        case QueryKind::kCsd:
            status =
                call(&EntryPoints::csd, &Counts::csd, query.codes.c_str(), query.indicators.c_str(),
                     query.startDate.c_str(), query.endDate.c_str(), options, &data);
            break;
        case QueryKind::kCss:
            status = call(&EntryPoints::css, &Counts::css, query.codes.c_str(),
                          query.indicators.c_str(), options, &data);
            break;
        case QueryKind::kSector:
            status = call(&EntryPoints::sector, &Counts::sector, query.codes.c_str(),
                          query.startDate.c_str(), options, &data);
            break;
    }
    // The record is wrapped whatever the status, so one handed out by a failing query is still
    // released.
    return Reply{status, Record(data)};
}

// Passes null on unchecked; Record::release returns before reaching here when it holds nothing.
void release(EQDATA* record) { call(&EntryPoints::releasedata, &Counts::releasedata, record); }

uint64_t calls(std::string_view name) {
// The parameter is not called name, or the preprocessor would also replace the function's
// argument: csd expands to a comparison of name with "csd" that returns counts.csd.
#define TESSAL_VENDOR_ENTRY_POINT(returnType, entryPoint, params, args) \
    if (name == #entryPoint) return counts.entryPoint.load();
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name)
#include "binding/entry_points.def"
    // An unknown or unused entry point reads the same as one never called.
    return 0;
}

}  // namespace seam
}  // namespace tessal::binding
