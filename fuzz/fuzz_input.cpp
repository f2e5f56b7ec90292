/*
 * Prints a failed check's call site and message, then aborts.
 */
#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace tessal::fuzz {

void invariantBroken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    // Never returns, as the header's noreturn promises.
    std::abort();
}

}  // namespace tessal::fuzz
