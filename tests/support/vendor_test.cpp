/*
 * Drops outstanding vendor loads both before and after a test, so neither earlier leftovers nor
 * its own carry over.
 */
#include "support/vendor_test.h"

#include "platform/host.h"

namespace tessal::testing {

int releaseVendorLoads() { return host::unloadEveryLoad(TESSAL_VENDOR_FILE_NAME); }

std::string workingDirectory() { return platform::currentDirectory(); }

void setWorkingDirectory(const std::string& directory) {
    // A fatal assertion returns from this function only, so TearDown still runs its last check.
    ASSERT_TRUE(platform::changeDirectory(directory.c_str())) << directory;
}

void VendorTest::SetUp() {
    initialDirectory_ = workingDirectory();
    releaseVendorLoads();
    sim::resetScript();
}

void VendorTest::TearDown() {
    releaseVendorLoads();
    setWorkingDirectory(initialDirectory_);
    EXPECT_EQ(sim::state().unknownReleases, 0) << "a record was released that was not handed out";
}

}  // namespace tessal::testing
