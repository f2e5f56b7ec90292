/*
 * Runs a call with both standard streams captured, hands back their text and checks it for the
 * test password; if a capture cannot start, the process aborts.
 */
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host.h"

namespace tessal::testing {

std::FILE* temporaryFile() {
    if (std::FILE* file = host::temporaryFile()) return file;
    std::perror("temporary file");
    std::abort();
}

Output captureOutput(const std::function<void()>& call) {
    host::Capture out(stdout), err(stderr);
    if (!out.capturing() || !err.capturing()) {
        std::perror("temporary file");
        std::abort();
    }
    call();
    // Both captures are finished before the checks, so that a failure message goes to the real
    // console and not into the captured text.
    Output output{out.finish(), err.finish()};
    EXPECT_EQ(output.out.find(kSecretPassword), std::string::npos) << "the password was written";
    EXPECT_EQ(output.err.find(kSecretPassword), std::string::npos) << "the password was written";
    return output;
}

}  // namespace tessal::testing
