// Where the adapter looks for the vendor library on Windows: beside the host program, then
// in the absolute folders of PATH; never in the working directory, which the login retries
// change to folders that any user may create. This program lives in a folder of its own,
// with no vendor library beside it and none on PATH unless a test puts one there.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "support/data_exports.h"
#include "support/vendor_test.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::testing {
namespace {

namespace fs = std::filesystem;

fs::path programFolder() { return platform::programFolder(); }

// The simulator and the planted library, as the build lays them out beside this folder.
fs::path simulator() { return programFolder().parent_path() / "vendor" / TESSAL_VENDOR_FILE_NAME; }
fs::path planted() { return programFolder().parent_path() / "planted" / TESSAL_VENDOR_FILE_NAME; }

bool plantedLibraryRan() {
    return GetEnvironmentVariableA("TESSAL_PLANTED_LIBRARY_RAN", nullptr, 0) != 0;
}

// The file the loaded vendor library was loaded from; empty when none is loaded.
fs::path loadedVendorFile() {
    HMODULE library = GetModuleHandleA(TESSAL_VENDOR_FILE_NAME);
    if (library == nullptr) return {};
    wchar_t path[MAX_PATH];
    return fs::path(std::wstring(path, GetModuleFileNameW(library, path, MAX_PATH)));
}

// Sets PATH for the test's length.
class PathSetTo {
public:
    explicit PathSetTo(const std::wstring& path) {
        wchar_t saved[32767];
        const DWORD length = GetEnvironmentVariableW(L"PATH", saved, 32767);
        saved_ = std::wstring(saved, length);
        SetEnvironmentVariableW(L"PATH", path.c_str());
    }
    ~PathSetTo() { SetEnvironmentVariableW(L"PATH", saved_.c_str()); }

private:
    std::wstring saved_;
};

class VendorSearchTest : public VendorTest {
protected:
    // An ordinary equity call; 0 when the vendor library was found and answered.
    int callExport() {
        sim::state().replies.push_back(
            sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-15"}, {sim::float64(7.5)})));
        Outputs outputs;
        Output output;
        return callCapturing(DataExport::kEquityCloseData,
                             typicalArguments(DataExport::kEquityCloseData), outputs, output);
    }
};

TEST_F(VendorSearchTest, ALibraryPlantedInTheRetryDirectoryIsNeverLoaded) {
    if (!fs::exists("D:\\")) GTEST_SKIP() << "needs a D: drive";
    const fs::path retryDirectory = "D:\\Tessal";
    if (fs::exists(retryDirectory)) GTEST_SKIP() << "D:\\Tessal exists already";
    fs::create_directory(retryDirectory);
    fs::copy_file(planted(), retryDirectory / TESSAL_VENDOR_FILE_NAME);
    // Where a login retry leaves the process; "." on PATH names it too.
    setWorkingDirectory(retryDirectory.string());
    {
        const PathSetTo path(L".;Tessal;" + fs::current_path().root_path().wstring());
        EXPECT_EQ(callExport(), kVendorLibraryNotLoaded);
    }
    EXPECT_FALSE(plantedLibraryRan());
    EXPECT_EQ(loadedVendorFile(), fs::path());

    // With the vendor library on PATH it is that one that is loaded.
    {
        const PathSetTo path(L".;" + simulator().parent_path().wstring());
        EXPECT_EQ(callExport(), 0);
        EXPECT_EQ(loadedVendorFile(), simulator());
    }
    EXPECT_FALSE(plantedLibraryRan());
    EXPECT_EQ(releaseVendorLoads(), 1);
    setWorkingDirectory(programFolder().string());
    fs::remove_all(retryDirectory);
}

TEST_F(VendorSearchTest, TheVendorLibraryOnPathIsLoaded) {
    const PathSetTo path(L"C:\\nowhere;" + simulator().parent_path().wstring());
    EXPECT_EQ(callExport(), 0);
    EXPECT_EQ(loadedVendorFile(), simulator());
    EXPECT_EQ(releaseVendorLoads(), 1);
}

TEST_F(VendorSearchTest, TheVendorLibraryBesideTheHostIsLoadedBeforeTheOneOnPath) {
    const fs::path beside = programFolder() / TESSAL_VENDOR_FILE_NAME;
    fs::copy_file(simulator(), beside, fs::copy_options::overwrite_existing);
    {
        const PathSetTo path(simulator().parent_path().wstring());
        EXPECT_EQ(callExport(), 0);
        EXPECT_EQ(loadedVendorFile(), beside);
        EXPECT_EQ(releaseVendorLoads(), 1);
    }
    fs::remove(beside);
}

TEST_F(VendorSearchTest, AVendorLibraryTheHostLoadedFirstIsTaken) {
    // The host's own choice, from a folder that is neither beside it nor on PATH.
    host::Library hostsChoice(simulator().string());
    ASSERT_TRUE(hostsChoice.loaded()) << hostsChoice.error();
    hostsChoice.keep();  // released below with the session's load
    EXPECT_EQ(callExport(), 0);
    EXPECT_EQ(loadedVendorFile(), simulator());
    EXPECT_EQ(releaseVendorLoads(), 2);  // the host's load and the session's
}

}  // namespace
}  // namespace tessal::testing
