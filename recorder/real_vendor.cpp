#include "recorder/real_vendor.h"

#include <filesystem>

#include "platform/host.h"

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

#else

// The dynamic loader gives the library of a soname loaded first: the recorder.
void preferRecorder() {}

#endif

bool isFullPath(const std::string& path) { return std::filesystem::path(path).is_absolute(); }

}  // namespace tessal::recorder::os
