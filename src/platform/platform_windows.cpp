#include "platform/platform.h"

#include <direct.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tessal::platform {

LibraryHandle loadLibrary(const char* fileName) { return LoadLibraryA(fileName); }

void* findEntryPoint(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadLibrary(LibraryHandle library) { FreeLibrary(static_cast<HMODULE>(library)); }

namespace {
bool pinModuleOf(const void* address) {
    HMODULE module = nullptr;
    return GetModuleHandleExW(
               GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
               static_cast<LPCWSTR>(address), &module) != 0;
}
}  // namespace

void pinThisLibrary() {
    static const bool pinned = pinModuleOf(reinterpret_cast<const void*>(&pinThisLibrary));
    static_cast<void>(pinned);
}

bool changeDirectory(const char* path) { return _chdir(path) == 0; }

std::string currentDirectory() {
    // With a null buffer the C runtime allocates one of the length the path needs.
    std::unique_ptr<char, decltype(&std::free)> path(_getcwd(nullptr, 0), &std::free);
    return path ? std::string(path.get()) : std::string();
}

bool standardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

}  // namespace tessal::platform
