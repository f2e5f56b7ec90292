#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "platform/host.h"

namespace tessal::host {

platform::LibraryHandle loadLibrary(const std::string& fileOrPath, std::string* error) {
    platform::LibraryHandle library = platform::loadLibrary(fileOrPath.c_str());
    if (library == nullptr && error != nullptr) *error = platform::lastLoadFailure();
    return library;
}

std::string Library::file() const {
    link_map* map = nullptr;
    if (handle_ == nullptr || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return {};
    return map->l_name;
}

bool isLoaded(const char* fileName) {
    void* library = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD);
    if (library != nullptr) dlclose(library);  // the load just taken
    return library != nullptr;
}

int unloadEveryLoad(const char* fileName) {
    int loads = 0;
    while (void* library = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(library);  // the load just taken
        dlclose(library);  // one made before
        ++loads;
    }
    return loads;
}

std::FILE* temporaryFile() { return std::tmpfile(); }

std::FILE* nullDevice(const char* mode) { return std::fopen("/dev/null", mode); }

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

Redirect::Redirect(std::FILE* stream, std::FILE* target) : Redirect(stream, fileno(target)) {}

Redirect::Redirect(std::FILE* stream, int descriptor) : stream_(stream) {
    if (stream_ != stdin) std::fflush(stream_);
    std::clearerr(stream_);
    saved_ = dup(fileno(stream_));
    dup2(descriptor, fileno(stream_));
}

std::FILE* Redirect::original() {
    if (original_ == nullptr && saved_ >= 0) original_ = fdopen(dup(saved_), "w");
    return original_;
}

void Redirect::restore() {
    if (saved_ < 0) return;
    if (original_ != nullptr) std::fclose(original_);
    original_ = nullptr;
    if (stream_ != stdin) std::fflush(stream_);
    std::clearerr(stream_);
    dup2(saved_, fileno(stream_));
    close(saved_);
    saved_ = -1;
}

}  // namespace tessal::host
