#include "recorder/real_vendor.h"

#include <filesystem>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>

#include <cstdlib>
#endif

namespace tessal::recorder::os {

#if defined(_WIN32)

void* loadByPath(const std::string& path, std::string& error) {
    // A load by full path maps that file even while a module of the same base name (the
    // recorder) is loaded. Its own DLLs are looked for beside it first, then, for a vendor
    // that relies on them being beside the host program, in the ordinary places.
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) library = LoadLibraryA(path.c_str());
    if (library != nullptr) return reinterpret_cast<void*>(library);
    char text[512] = {};
    const DWORD code = GetLastError();
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    error = text[0] != '\0' ? text : "Windows error " + std::to_string(code);
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    return nullptr;
}

void* entryPoint(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unload(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

void preferRecorder() {
    // Looking up one of the recorder's own entry points makes it the module looked up last.
    HMODULE self = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&preferRecorder), &self))
        GetProcAddress(self, "start");
}

std::optional<std::string> environment(const char* name) {
    // The process's environment, not a copy that one C runtime keeps.
    std::vector<char> value(1024);
    for (;;) {
        const DWORD size = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (size == 0) return std::nullopt;
        if (size < value.size()) return std::string(value.data(), size);
        value.resize(size);
    }
}

#else

void* loadByPath(const std::string& path, std::string& error) {
    // A path with a slash is opened as that file: the recorder, which has the same soname,
    // is not taken for it. Local, so its symbols never stand in for the recorder's.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* text = dlerror();
        error = text != nullptr ? text : "unknown error";
    }
    return library;
}

void* entryPoint(void* library, const char* name) { return dlsym(library, name); }

void unload(void* library) { dlclose(library); }

// The dynamic loader gives the library of a soname loaded first: the recorder.
void preferRecorder() {}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

#endif

bool isFullPath(const std::string& path) { return std::filesystem::path(path).is_absolute(); }

}  // namespace tessal::recorder::os
