// Prints the statuses the C interface library names, one "<value> <name>" a line, for the
// README's table check: every value from -9999 to 9999, so that a row the headers or the
// README lack shows as well as one they hold.

#include <cstdio>

#include "tessal/tessal_c.h"

int main() {
    for (int status = -9999; status <= 9999; ++status) {
        const char* name = tessal_status_name(status);
        if (*name != '\0') std::printf("%d %s\n", status, name);
    }
    return 0;
}
