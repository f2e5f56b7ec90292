#pragma once

// The vendor library's entry points, bound by name into one process-wide table, and the
// lookup of one value of a result record.

#include "platform/platform.h"
#include "vendor/eq_types.h"

namespace tessal::vendor {

extern "C" {
typedef int(EQ_CALL* SetServerListDirFn)(const char* directory);
typedef int(EQ_CALL* SetCallbackFn)(EQCallback callback);
typedef int(EQ_CALL* StartFn)(EQLOGININFO* login, const char* options, EQLogCallback log);
typedef int(EQ_CALL* StopFn)();
typedef const char*(EQ_CALL* GetErrStringFn)(int code, int language);
typedef int(EQ_CALL* CsdFn)(const char* codes, const char* indicators, const char* startDate,
                            const char* endDate, const char* options, EQDATA** result);
typedef int(EQ_CALL* CssFn)(const char* codes, const char* indicators, const char* options,
                            EQDATA** result);
typedef int(EQ_CALL* SectorFn)(const char* sectorCode, const char* date, const char* options,
                               EQDATA** result);
typedef int(EQ_CALL* ReleaseDataFn)(void* record);
// Entry points that must resolve but are never called.
typedef int(EQ_CALL* UnusedFn)();
}

// Every entry point, in binding order, with the form this library calls it by.
#define TESSAL_EMQUANT_ENTRY_POINTS(X) \
    X(setserverlistdir, SetServerListDirFn) \
    X(setcallback, SetCallbackFn)           \
    X(setproxy, UnusedFn)                   \
    X(start, StartFn)                       \
    X(stop, StopFn)                         \
    X(geterrstring, GetErrStringFn)         \
    X(csd, CsdFn)                           \
    X(css, CssFn)                           \
    X(tradedates, UnusedFn)                 \
    X(sector, SectorFn)                     \
    X(getdate, UnusedFn)                    \
    X(csq, UnusedFn)                        \
    X(csqcancel, UnusedFn)                  \
    X(releasedata, ReleaseDataFn)           \
    X(csc, UnusedFn)                        \
    X(cmc, UnusedFn)                        \
    X(chmc, UnusedFn)                       \
    X(cst, UnusedFn)                        \
    X(ctr, UnusedFn)                        \
    X(csqsnapshot, UnusedFn)                \
    X(cps, UnusedFn)                        \
    X(pquery, UnusedFn)                     \
    X(porder, UnusedFn)                     \
    X(edb, UnusedFn)                        \
    X(edbquery, UnusedFn)                   \
    X(pcreate, UnusedFn)                    \
    X(pdelete, UnusedFn)                    \
    X(preport, UnusedFn)                    \
    X(tradedatesnum, UnusedFn)              \
    X(cfn, UnusedFn)                        \
    X(cfnquery, UnusedFn)                   \
    X(cnq, UnusedFn)                        \
    X(cnqcancel, UnusedFn)                  \
    X(pctransfer, UnusedFn)                 \
    X(cses, UnusedFn)                       \
    X(chq, UnusedFn)                        \
    X(chqcancel, UnusedFn)                  \
    X(chqsnapshot, UnusedFn)                \
    X(cfc, UnusedFn)                        \
    X(cec, UnusedFn)

struct EmQuantApi {
#define TESSAL_DECLARE_ENTRY_POINT(name, Form) Form name = nullptr;
    TESSAL_EMQUANT_ENTRY_POINTS(TESSAL_DECLARE_ENTRY_POINT)
#undef TESSAL_DECLARE_ENTRY_POINT
};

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
