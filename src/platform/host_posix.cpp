#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/host.h"
#include "platform/host_descriptors.h"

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
        // One made before; a library the system keeps loaded regardless ends the loop.
        if (dlclose(library) != 0) break;
        ++loads;
    }
    return loads;
}

std::FILE* temporaryFile() { return std::tmpfile(); }

std::FILE* nullDevice(const char* mode) { return std::fopen("/dev/null", mode); }

std::string programFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
}

void setEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

namespace descriptors {

int of(std::FILE* stream) { return fileno(stream); }
int duplicate(int descriptor) { return dup(descriptor); }
void duplicateOnto(int descriptor, int onto) { dup2(descriptor, onto); }
void passBytesAsTheyAre(int) {}  // POSIX never translates line ends
void close(int descriptor) { ::close(descriptor); }
std::FILE* openStream(int descriptor, const char* mode) { return fdopen(descriptor, mode); }

}  // namespace descriptors

}  // namespace tessal::host
