// Where the adapter looks for the vendor library on Windows, and for the vendor library's
// own dependencies: beside the host program, then in the absolute folders of PATH, and the
// dependencies beside the vendor library; never in the working directory, which the login
// retries change to folders that any user may create. This program lives in a folder of its own,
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

fs::path programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(std::wstring(path, length)).parent_path();
}

// The simulator and the planted library, as the build lays them out beside this folder.
fs::path simulator() { return programFolder().parent_path() / "vendor" / TESSAL_VENDOR_FILE_NAME; }
fs::path planted() { return programFolder().parent_path() / "planted" / TESSAL_VENDOR_FILE_NAME; }

// A vendor library that imports vendor_dependency.dll, which lies beside it, and a copy of
// that library to plant elsewhere.
fs::path dependentVendor() {
    return programFolder().parent_path() / "dependent-vendor" / TESSAL_VENDOR_FILE_NAME;
}
constexpr char kDependencyFileName[] = "vendor_dependency.dll";
fs::path plantedDependency() {
    return programFolder().parent_path() / "planted-dependency" / kDependencyFileName;
}

bool plantedLibraryRan() {
    return GetEnvironmentVariableA("TESSAL_PLANTED_LIBRARY_RAN", nullptr, 0) != 0;
}
bool plantedDependencyRan() {
    return GetEnvironmentVariableA("TESSAL_PLANTED_DEPENDENCY_RAN", nullptr, 0) != 0;
}

// The file a loaded library of that name was loaded from; empty when none is loaded.
fs::path loadedFile(const char* fileName) {
    HMODULE library = GetModuleHandleA(fileName);
    if (library == nullptr) return {};
    wchar_t path[MAX_PATH];
    return fs::path(std::wstring(path, GetModuleFileNameW(library, path, MAX_PATH)));
}
fs::path loadedVendorFile() { return loadedFile(TESSAL_VENDOR_FILE_NAME); }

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

// The vendor library's own dependencies are looked for beside it and in the system's
// folders, never in the working directory, where a copy is planted for these tests.
class VendorDependencyTest : public VendorSearchTest {
protected:
    void SetUp() override {
        VendorSearchTest::SetUp();
        folder_ = fs::temp_directory_path() /
                  ("tessal-dependency-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(folder_ / "working");
        fs::copy_file(plantedDependency(), folder_ / "working" / kDependencyFileName);
        setWorkingDirectory((folder_ / "working").string());
    }
    void TearDown() override {
        VendorSearchTest::TearDown();  // back in the directory the test began in
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
};

TEST_F(VendorDependencyTest, AreFoundBesideTheVendorLibrary) {
    const PathSetTo path(dependentVendor().parent_path().wstring());
    EXPECT_EQ(callExport(), 0);
    EXPECT_EQ(loadedVendorFile(), dependentVendor());
    EXPECT_EQ(loadedFile(kDependencyFileName),
              dependentVendor().parent_path() / kDependencyFileName);
    EXPECT_FALSE(plantedDependencyRan());
    EXPECT_EQ(releaseVendorLoads(), 1);
}

TEST_F(VendorDependencyTest, AreNeverTakenFromTheWorkingDirectory) {
    // The vendor library alone in its folder: its dependency is missing there.
    const fs::path alone = folder_ / "vendor";
    fs::create_directories(alone);
    fs::copy_file(dependentVendor(), alone / TESSAL_VENDOR_FILE_NAME);
    {
        const PathSetTo path(alone.wstring());
        EXPECT_EQ(callExport(), kVendorLibraryNotLoaded);
    }
    EXPECT_FALSE(plantedDependencyRan());
    EXPECT_EQ(loadedFile(kDependencyFileName), fs::path());
    EXPECT_EQ(loadedVendorFile(), fs::path());
}

}  // namespace
}  // namespace tessal::testing
