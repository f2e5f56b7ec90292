#pragma once

// What the tests that drive the built adapter through the vendor simulator share.

#include <gtest/gtest.h>

#include <string>

#include "sim/sim_control.h"
#include "support/console_capture.h"

namespace tessal::testing {

// Drops every load of the vendor library that is still outstanding (the sessions that the
// adapter left open) and returns how many there were.
int releaseVendorLoads();

// The process's working directory.
std::string workingDirectory();
void setWorkingDirectory(const std::string& directory);

// Each test starts with a fresh script and the vendor library not loaded, and leaves the
// working directory as it found it.
class VendorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::string initialDirectory_;
};

// The login-success line: "登录成功" in code page 936 and a line feed.
inline constexpr char kLoginSucceededLine[] = "\xB5\xC7\xC2\xBC\xB3\xC9\xB9\xA6\n";
// What a first-attempt login writes: the attempt line, the simulator's log text, success.
inline const std::string kDefaultLoginOutput =
    std::string("try not login with default userinfo file...\n[sim] login accepted\n") +
    kLoginSucceededLine;

}  // namespace tessal::testing
