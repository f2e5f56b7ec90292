#include "vendor/emquant_api.h"

#include <cstdint>

namespace tessal::vendor {

EmQuantApi emQuantApi;

bool bindEmQuantApi(platform::LibraryHandle library) {
#define TESSAL_BIND_ENTRY_POINT(name, Form) \
    emQuantApi.name = reinterpret_cast<Form>(platform::findEntryPoint(library, #name));
    TESSAL_EMQUANT_ENTRY_POINTS(TESSAL_BIND_ENTRY_POINT)
#undef TESSAL_BIND_ENTRY_POINT

    bool allBound = true;
#define TESSAL_CHECK_ENTRY_POINT(name, Form) allBound = allBound && emQuantApi.name != nullptr;
    TESSAL_EMQUANT_ENTRY_POINTS(TESSAL_CHECK_ENTRY_POINT)
#undef TESSAL_CHECK_ENTRY_POINT
    return allBound;
}

const EQVARIENT* valueAt(const EQDATA& record, int c, int k, int d) {
    const int64_t codes = record.codes.count;
    const int64_t indicators = record.indicators.count;
    const int64_t dates = record.dates.count;
    const int64_t values = record.values.count;
    // 64-bit products: vendor counts are not trusted to keep codes x indicators x dates
    // inside 32 bits.
    if (values == 0 || values != codes * indicators * dates || record.values.items == nullptr)
        return nullptr;
    if (c < 0 || c >= codes || k < 0 || k >= indicators || d < 0 || d >= dates) return nullptr;
    return &record.values.items[(d * codes + c) * indicators + k];
}

const char* textAt(const EQCHARARRAY& list, int i) {
    if (i < 0 || i >= list.count || list.items == nullptr) return nullptr;
    return list.items[i].text;
}

}  // namespace tessal::vendor
