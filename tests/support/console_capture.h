#pragma once

// Catching what the process writes to its standard output and standard error.

#include <cstdio>
#include <functional>
#include <string>

namespace tessal::testing {

struct Output {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
};

// A temporary file of this process's own, removed when closed.
std::FILE* temporaryFile();

// Runs `call` with the process's standard output and standard error captured. Every
// capture of the suite also fails the test when it holds kSecretPassword.
Output captureOutput(const std::function<void()>& call);

// A password for the tests that check that no password ever reaches the console: long,
// with non-ASCII bytes, and unlike any text the adapter or the simulator writes.
inline constexpr char kSecretPassword[] = "s3cr\xC3\xA9t-\xC8\xCF-pw-7f3c9a";

}  // namespace tessal::testing
