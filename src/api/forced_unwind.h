#pragma once

// A host thread cancelled inside a call (pthread_cancel) unwinds as abi::__forced_unwind
// (libstdc++): a catch-all that swallowed it would abort the process ("exception not
// rethrown"). Every catch-all of the library lets it pass:
//
//     TESSAL_CATCHES_FORCED_UNWIND int f() {
//         try { ... } TESSAL_PASS_FORCED_UNWIND catch (...) { ... }
//     }

#if defined(__GLIBCXX__)
#include <cxxabi.h>
// The forced unwind has no object: the catch binds its reference to null, which
// UndefinedBehaviorSanitizer's null check reports. The function that catches it goes
// unchecked for it; what it calls keeps the check.
#define TESSAL_CATCHES_FORCED_UNWIND __attribute__((no_sanitize("null")))
#define TESSAL_PASS_FORCED_UNWIND   \
    catch (abi::__forced_unwind&) { \
        throw;                      \
    }
#else
#define TESSAL_CATCHES_FORCED_UNWIND
#define TESSAL_PASS_FORCED_UNWIND
#endif
