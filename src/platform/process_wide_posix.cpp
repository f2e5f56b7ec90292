#include <dlfcn.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/process_wide.h"

namespace tessal::platform {
namespace {

// Names this run of a program: the 16 random bytes the kernel gives each program it
// executes. A forked child has the same (it shares its parent's memory image, and with it
// the publication's memory); a program the process executes gets others, so a variable it
// inherits names another run and is never read as its own.
std::string runKey() {
    const auto* random = reinterpret_cast<const unsigned char*>(getauxval(AT_RANDOM));
    char key[2 * 8 + 1] = {};
    if (random == nullptr) {
        // No kernel gives none; the process id still tells another process.
        std::snprintf(key, sizeof key, "P%ld", static_cast<long>(getpid()));
        return key;
    }
    for (int i = 0; i < 8; ++i) std::snprintf(key + 2 * i, 3, "%02x", random[i]);
    return key;
}

// "tag address library".
Publication parse(const char* value) {
    Publication held;
    const char* blank = std::strchr(value, ' ');
    if (blank == nullptr) {
        held.tag = value;
        return held;
    }
    held.tag.assign(value, blank);
    char* end = nullptr;
    held.address =
        reinterpret_cast<void*>(static_cast<uintptr_t>(std::strtoull(blank + 1, &end, 16)));
    if (*end == ' ') held.library = end + 1;
    return held;
}

}  // namespace

Publication publishOnce(const char* name, void* address, const std::string& tag) {
    const std::string variable = std::string(name) + "_" + runKey();
    char where[2 * sizeof(uintptr_t) + 1] = {};
    std::snprintf(where, sizeof where, "%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
    Publication mine{address, tag, thisLibraryFile()};
    const std::string offered = tag + " " + where + " " + mine.library;
    // glibc's setenv looks for the name and adds it under one lock: of two libraries
    // publishing at once, one adds and the other finds it.
    if (setenv(variable.c_str(), offered.c_str(), 0) != 0) return mine;
    const char* held = getenv(variable.c_str());
    return held != nullptr ? parse(held) : mine;
}

std::string thisLibraryFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&thisLibraryFile), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

}  // namespace tessal::platform
