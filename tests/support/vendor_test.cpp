#include "support/vendor_test.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#if defined(_WIN32)
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#define close _close
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace tessal::testing {
namespace {

std::string readWhole(std::FILE* file) {
    std::fseek(file, 0, SEEK_SET);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

}  // namespace

std::FILE* temporaryFile() {
#if defined(_WIN32)
    // The C runtime's tmpfile() draws names from a sequence that every process starts
    // alike, so test programs running side by side can share one file. The system makes a
    // name unique when it creates the file.
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (GetTempPathA(sizeof folder, folder) != 0 && GetTempFileNameA(folder, "tst", 0, name) != 0) {
        const int descriptor = _open(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_TRUNC);
        if (descriptor >= 0) {
            if (std::FILE* file = _fdopen(descriptor, "w+b")) return file;
        }
    }
#else
    if (std::FILE* file = std::tmpfile()) return file;
#endif
    std::perror("temporary file");
    std::abort();
}

namespace {

// Sends one standard stream's descriptor into a temporary file until destroyed.
class Redirect {
public:
    Redirect(std::FILE* stream) : stream_(stream), file_(temporaryFile()) {
        std::fflush(stream_);
        saved_ = dup(fileno(stream_));
        dup2(fileno(file_), fileno(stream_));
#if defined(_WIN32)
        // The bytes the library writes, not the C runtime's text-mode "\r\n" for "\n".
        _setmode(fileno(stream_), _O_BINARY);
#endif
    }
    std::string finish() {
        std::fflush(stream_);
        dup2(saved_, fileno(stream_));
        close(saved_);
        std::string text = readWhole(file_);
        std::fclose(file_);
        return text;
    }

private:
    std::FILE* stream_;
    std::FILE* file_;
    int saved_;
};

}  // namespace

Output captureOutput(const std::function<void()>& call) {
    std::cout.flush();
    std::cerr.flush();
    Redirect out(stdout), err(stderr);
    call();
    std::cout.flush();
    std::cerr.flush();
    Output output{out.finish(), err.finish()};
    EXPECT_EQ(output.out.find(kSecretPassword), std::string::npos) << "the password was written";
    EXPECT_EQ(output.err.find(kSecretPassword), std::string::npos) << "the password was written";
    return output;
}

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
