#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#define close _close
#else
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

}  // namespace tessal::testing
