/*
 * Wraps the dynamic loader and a few process calls for the library. A failed load leaves its
 * reason with the loader, to be fetched before another loader call replaces it.
 */
#include "platform/platform.h"

#include <dlfcn.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace tessal::platform {

// RTLD_NOW resolves the library's functions here, so a missing symbol fails the load and not a
// later call.
LibraryHandle loadLibrary(const char* fileName) { return dlopen(fileName, RTLD_NOW | RTLD_LOCAL); }

std::string lastLoadFailure() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

void* findEntryPoint(LibraryHandle library, const char* name) { return dlsym(library, name); }

void unloadLibrary(LibraryHandle library) { dlclose(library); }

namespace {
bool pinLibraryOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
    // Takes one more load of the file already mapped, and marks it never to be unmapped.
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}
}  // namespace

void pinThisLibrary() {
    // The static's initialiser runs once, even with threads calling together, so a failed pin is
    // not tried again.
    static const bool pinned = pinLibraryOf(reinterpret_cast<const void*>(&pinThisLibrary));
    static_cast<void>(pinned);
}

bool atForkChild(void (*reset)()) { return pthread_atfork(nullptr, nullptr, reset) == 0; }

bool changeDirectory(const char* path) { return chdir(path) == 0; }

std::string currentDirectory() {
    std::vector<char> buffer(256);
    // ERANGE means the path did not fit: one of 300 characters fails at 256 bytes and fits at 512.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool standardInputIsTerminal() { return isatty(fileno(stdin)) == 1; }

void clearSecret(void* bytes, std::size_t size) noexcept { explicit_bzero(bytes, size); }

}  // namespace tessal::platform
