/*
 * Sends queries straight to the vendor's entry points and reads the records they return, as a cost
 * to compare the export with. A query logs in if needed, calls the entry point, turns a failing
 * status into an exception and hands the record to the caller, who walks it and gives it back
 * through release(). Both public walks share one loop and differ only in whether codes are joined
 * on the way.
 */
#include "bench/raw_vendor.h"

#include <cstddef>
#include <stdexcept>

#include "sim/sim_control.h"

namespace tessal::bench {
namespace {

// Bytes are taken as unsigned, so those above 127 in code page 936 text add rather than subtract.
// "AB" gives 65 + 66 = 131.
double SumText(const EQCHAR& text) {
    unsigned sum = 0;
    for (int32_t i = 0; i < text.length; ++i) sum += static_cast<unsigned char>(text.text[i]);
    return sum;
}

// The type code decides which payload member is read; a type not listed adds nothing to the sum.
double ReadValue(const EQVARIENT& value) {
    switch (value.type) {
        case binding::kDouble: return value.payload.asDouble;
        case binding::kFloat: return value.payload.asFloat;
        case binding::kInt32: return value.payload.asInt32;
        case binding::kInt64: return static_cast<double>(value.payload.asInt64);
        case binding::kText:
        case binding::kWideText: return SumText(value.text);
        default: return 0.0;
    }
}

// The comma goes in front of a code when something is already there, so none trails. The length is
// passed on, so no terminating null is relied on.
void Join(const EQCHAR& code, std::string& joined) {
    if (!joined.empty()) joined += ',';
    joined.append(code.text, static_cast<std::size_t>(code.length));
}

// The walk, joining the codes `from` says into `joined` when it is given.
double Walk(const EQDATA& record, CodesFrom from, std::string* joined) {
    // Values lie with the indicator changing fastest: with 2 indicators, positions 0, 2 and 4 hold
    // the first indicator of successive rows, and those are the ones joined for kFirstIndicator.
    double sum = 0.0;
    for (int32_t i = 0; i < record.dates.count; ++i) sum += SumText(record.dates.items[i]);
    for (int32_t i = 0; i < record.codes.count; ++i) {
        sum += SumText(record.codes.items[i]);
        if (joined != nullptr && from == CodesFrom::kCodeList) Join(record.codes.items[i], *joined);
    }
    const int32_t indicators = record.indicators.count;
    for (int32_t i = 0; i < record.values.count; ++i) {
        const EQVARIENT& value = record.values.items[i];
        sum += ReadValue(value);
        if (joined != nullptr && from == CodesFrom::kFirstIndicator && i % indicators == 0)
            Join(value.text, *joined);
    }
    return sum;
}

// Zero is the vendor's success status.
void Check(int status) {
    if (status != 0) throw std::runtime_error("vendor query failed");
}

}  // namespace

// `library_` is declared first in the class and so is built first; the entry points are looked up
// in it. The queries call these pointers untested, so check loaded() before the first one.
RawVendor::RawVendor()
    : library_(TESSAL_VENDOR_FILE_NAME),
      csd_(library_.entryPoint<CsdFn>("csd")),
      css_(library_.entryPoint<CssFn>("css")),
      sector_(library_.entryPoint<SectorFn>("sector")),
      releasedata_(library_.entryPoint<ReleaseFn>("releasedata")),
      start_(library_.entryPoint<StartFn>("start")) {}

// The login state is the simulator's own, shared with the other side, so it is read anew before
// each query. A failed login throws and the query is not sent.
void RawVendor::logInWhenOut() {
    if (!sim::state().loggedIn) Check(start_(nullptr, "", nullptr));
}

const EQDATA* RawVendor::csd(const std::string& codes, const char* indicators,
                             const std::string& start, const std::string& end,
                             const char* options) {
    logInWhenOut();
    // Starts null so that a successful call which sets no record returns null. A returned record
    // is the caller's to release.
    EQDATA* record = nullptr;
    Check(csd_(codes.c_str(), indicators, start.c_str(), end.c_str(), options, &record));
    return record;
}

const EQDATA* RawVendor::css(const std::string& codes, const char* indicators,
                             const std::string& options) {
    logInWhenOut();
    EQDATA* record = nullptr;
    Check(css_(codes.c_str(), indicators, options.c_str(), &record));
    return record;
}

const EQDATA* RawVendor::sector(const char* sectorCode, const std::string& date) {
    logInWhenOut();
    EQDATA* record = nullptr;
    Check(sector_(sectorCode, date.c_str(), nullptr, &record));
    return record;
}

// Accepts the null a query may return. The cast is needed because the entry point takes a
// non-const pointer, while callers see records as read-only.
void RawVendor::release(const EQDATA* record) {
    if (record != nullptr) releasedata_(const_cast<EQDATA*>(record));
}

double WalkRecord(const EQDATA& record) { return Walk(record, CodesFrom::kCodeList, nullptr); }

// Codes are appended to what `joined` already holds, so clear it first when reusing the string for
// another query.
double WalkRecordJoiningCodes(const EQDATA& record, CodesFrom from, std::string& joined) {
    return Walk(record, from, &joined);
}

}  // namespace tessal::bench
