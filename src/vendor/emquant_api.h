#pragma once

// The vendor library's entry points, bound by name into one process-wide table, and the
// lookup of one value of a result record.

#include "platform/platform.h"
#include "vendor/eq_types.h"

namespace tessal::vendor {

// Every entry point, in binding order, with the form this library calls it by.
struct EmQuantApi {
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    returnType(EQ_CALL* name) params = nullptr;
#include "vendor/entry_points.def"
};

// Looks up every entry point with `find(name)` (a function's address or null) into
// `table`, all before any is tested; the name of the first that did not resolve, or null
// when every one did.
template <class Find>
const char* bindEntryPoints(EmQuantApi& table, Find&& find) {
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    table.name = reinterpret_cast<decltype(table.name)>(find(#name));
#include "vendor/entry_points.def"
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    if (table.name == nullptr) return #name;
#include "vendor/entry_points.def"
    return nullptr;
}

// The process-wide table, rebound by every session. Meaningful only while the vendor
// library is loaded.
extern EmQuantApi emQuantApi;

// Looks up every entry point of `library` into `emQuantApi`, all before any is tested;
// true when every one resolved.
bool bindEmQuantApi(platform::LibraryHandle library);

// Value of code c, indicator k and date d of a result record, or null when the record's
// value count is 0 or differs from codes x indicators x dates, or a position is outside
// its list.
const EQVARIENT* valueAt(const EQDATA& record, int c, int k, int d);

// valueAt for walks over many values of one record: the record is checked once, when the
// view is made, and at(c, k, d) answers exactly as valueAt(record, c, k, d) does.
class RecordValues {
public:
    explicit RecordValues(const EQDATA& record) noexcept;

    // False when at() answers null everywhere. Then nothing bounds the record's counts, so
    // a walk over them has nothing to visit.
    bool holdsValues() const noexcept { return items_ != nullptr; }

    const EQVARIENT* at(int c, int k, int d) const noexcept {
        if (items_ == nullptr || c < 0 || c >= codes_ || k < 0 || k >= indicators_ || d < 0 ||
            d >= dates_)
            return nullptr;
        return &items_[(d * codes_ + c) * indicators_ + k];
    }

private:
    const EQVARIENT* items_ = nullptr;  // null when the record holds no value
    int64_t codes_ = 0;
    int64_t indicators_ = 0;
    int64_t dates_ = 0;
};

// The text of list entry i, or null when i is outside the list or the entry has no text.
inline const char* textAt(const EQCHARARRAY& list, int i) {
    if (i < 0 || i >= list.count || list.items == nullptr) return nullptr;
    return list.items[i].text;
}

// How many positions of a list a walk visits: its count, none when the count is negative
// or the list has no entries (a count without a list describes nothing).
inline int32_t listPositions(const EQCHARARRAY& list) {
    return list.items != nullptr && list.count > 0 ? list.count : 0;
}

}  // namespace tessal::vendor
