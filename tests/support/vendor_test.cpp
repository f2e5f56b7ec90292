#include "support/vendor_test.h"

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace tessal::testing {

int releaseVendorLoads() {
    int loads = 0;
#if defined(_WIN32)
    while (HMODULE library = GetModuleHandleA(TESSAL_VENDOR_FILE_NAME)) {
        FreeLibrary(library);
        ++loads;
    }
#else
    while (void* library = dlopen(TESSAL_VENDOR_FILE_NAME, RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(library);  // the load just made
        dlclose(library);  // one the adapter left
        ++loads;
    }
#endif
    return loads;
}

std::string workingDirectory() {
    char buffer[4096];
#if defined(_WIN32)
    return _getcwd(buffer, sizeof buffer) ? buffer : "";
#else
    return getcwd(buffer, sizeof buffer) ? buffer : "";
#endif
}

void setWorkingDirectory(const std::string& directory) {
#if defined(_WIN32)
    ASSERT_EQ(_chdir(directory.c_str()), 0) << directory;
#else
    ASSERT_EQ(chdir(directory.c_str()), 0) << directory;
#endif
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
