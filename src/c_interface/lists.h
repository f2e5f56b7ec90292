#pragma once

// The lists the session calls fill (api/session_calls.def): each code's result as an item,
// its parts in the list's one block.

#include <vector>

#include "api/session.h"
#include "tessal/tessal_c.h"

namespace tessal::c_interface {

// The adapter's result that each list's items are made from.
template <class List>
struct ResultOf;

#define TESSAL_SESSION_LIST(list, result)                                               \
    template <>                                                                         \
    struct ResultOf<tessal_##list> {                                                    \
        using type = api::result;                                                       \
    };                                                                                  \
    /* Makes `results` the caller's list, replacing (and freeing) what the library gave \
       it before. */                                                                    \
    void handOver(tessal_##list* out, const std::vector<api::result>& results);
#include "api/session_calls.def"

}  // namespace tessal::c_interface
