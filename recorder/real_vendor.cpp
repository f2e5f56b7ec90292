#include "recorder/real_vendor.h"

#include <filesystem>
#include <vector>

#include "platform/host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace tessal::recorder::os {

void* loadByPath(const std::string& path, std::string& error) {
    // A load by full path maps that file even while a library of the same name (the
    // recorder) is loaded. On Linux it is loaded local, so its symbols never stand in for
    // the recorder's.
    return host::loadLibrary(path, &error);
}

void* entryPoint(void* library, const char* name) {
    return platform::findEntryPoint(library, name);
}

void unload(void* library) { platform::unloadLibrary(library); }

#if defined(_WIN32)

void preferRecorder() {
    // Looking up one of the recorder's own entry points makes it the module looked up last.
    if (void* self = host::libraryHolding(reinterpret_cast<const void*>(&preferRecorder)))
        platform::findEntryPoint(self, "start");
}

std::optional<std::string> environment(const char* name) {
    // The process's environment, not a copy that one C runtime keeps.
    std::vector<char> value(1024);
    for (;;) {
        const DWORD size =
            GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (size == 0) return std::nullopt;
        if (size < value.size()) return std::string(value.data(), size);
        value.resize(size);
    }
}

#else

// The dynamic loader gives the library of a soname loaded first: the recorder.
void preferRecorder() {}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

#endif

bool isFullPath(const std::string& path) { return std::filesystem::path(path).is_absolute(); }

}  // namespace tessal::recorder::os
