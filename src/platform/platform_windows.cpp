#include "platform/platform.h"

#include <direct.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/module_path_windows.h"

namespace tessal::platform {

namespace {

// A fully qualified folder, on a drive ("C:\Tools") or a network share; not "Tools", "."
// or a folder from the root of the current drive, which depend on the working directory.
bool isAbsoluteFolder(const std::wstring& folder) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (folder.size() >= 3 && folder[1] == L':' && separator(folder[2])) return true;
    return folder.size() >= 2 && separator(folder[0]) && separator(folder[1]);
}

// The absolute folders of PATH, in order.
std::vector<std::wstring> pathFolders() {
    std::vector<std::wstring> folders;
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return folders;
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    std::wstring::size_type start = 0;
    while (start <= path.size()) {
        std::wstring::size_type end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(start, end - start);
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (isAbsoluteFolder(folder)) folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

// How a library's own dependencies are looked for: in its folder, then in the application's
// and the system's folders. Systems without these flags (Windows 7 lacking the update that
// brought AddDllDirectory) refuse them; there the altered search is the nearest, the file's
// folder first, although it still ends in the working directory.
DWORD dependencySearchFlags() {
    static const DWORD flags =
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory") != nullptr
            ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
            : LOAD_WITH_ALTERED_SEARCH_PATH;
    return flags;
}

}  // namespace

std::wstring programFolder() {
    const std::wstring path = modulePath(nullptr);
    const std::wstring::size_type separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

LibraryHandle loadLibrary(const char* fileName) {
    const std::wstring name(fileName, fileName + std::strlen(fileName));  // an ASCII name
    // As the system's load by name does first: a module of that name that the process has
    // already loaded is taken (one more load of it), wherever the host loaded it from.
    HMODULE library = nullptr;
    if (GetModuleHandleExW(0, name.c_str(), &library)) return library;
    // Then the host program's folder and the absolute folders of PATH, never the working
    // directory (the login retries change it to folders that any user may create). The
    // file is loaded by its full path, and so are its own dependencies: from its folder, then
    // the system's folders, never the working directory either.
    const DWORD flags = dependencySearchFlags();
    std::vector<std::wstring> folders = pathFolders();
    folders.insert(folders.begin(), programFolder());
    for (const std::wstring& folder : folders) {
        if (folder.empty()) continue;
        const std::wstring path = folder + L"\\" + name;
        library = LoadLibraryExW(path.c_str(), nullptr, flags);
        if (library != nullptr) return library;
    }
    return nullptr;
}

std::string lastLoadFailure() {
    const DWORD code = GetLastError();
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string explanation = text[0] != '\0' ? text : "Windows error " + std::to_string(code);
    while (!explanation.empty() && (explanation.back() == '\n' || explanation.back() == '\r'))
        explanation.pop_back();
    return explanation;
}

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

bool atForkChild(void (*)()) { return true; }

bool changeDirectory(const char* path) { return _chdir(path) == 0; }

std::string currentDirectory() {
    // With a null buffer the C runtime allocates one of the length the path needs.
    std::unique_ptr<char, decltype(&std::free)> path(_getcwd(nullptr, 0), &std::free);
    return path ? std::string(path.get()) : std::string();
}

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void clearSecret(void* bytes, std::size_t size) noexcept { SecureZeroMemory(bytes, size); }

}  // namespace tessal::platform
