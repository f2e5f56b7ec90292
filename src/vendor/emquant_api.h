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

// The text of list entry i, or null when i is outside the list or the entry has no text.
const char* textAt(const EQCHARARRAY& list, int i);

}  // namespace tessal::vendor
