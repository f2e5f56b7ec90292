#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/module_path_windows.h"
#include "platform/process_wide.h"

namespace tessal::platform {
namespace {

std::wstring widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring thisModulePath() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&thisModulePath), &module))
        return {};
    return modulePath(module);
}

std::wstring environmentVariable(const std::wstring& name) {
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
}

// L"tag address library".
Publication parse(const std::wstring& value) {
    Publication held;
    const std::wstring::size_type blank = value.find(L' ');
    held.tag = utf8(value.substr(0, blank));
    if (blank == std::wstring::npos) return held;
    const std::wstring rest = value.substr(blank + 1);
    wchar_t* end = nullptr;
    held.address =
        reinterpret_cast<void*>(static_cast<uintptr_t>(std::wcstoull(rest.c_str(), &end, 16)));
    if (*end == L' ') held.library = utf8(end + 1);
    return held;
}

}  // namespace

Publication publishOnce(const char* name, void* address, const std::string& tag) {
    const std::wstring variable = widened(name) + L"_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring library = thisModulePath();
    Publication mine{address, tag, utf8(library)};
    // The variable is read only while this process holds a mutex of its own id open: one
    // inherited from a parent (another id, or a reused one of a process that has ended) is
    // overwritten by the library that makes the mutex. Made owned, so that the other
    // library waits until the variable is written.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, (L"Local\\" + variable).c_str());
    if (mutex == nullptr) return mine;
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    if (!made) {
        // The maker writes one variable and lets go: a wait this long means it cannot.
        const DWORD waited = WaitForSingleObject(mutex, 10000);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            CloseHandle(mutex);
            return mine;
        }
    }
    wchar_t where[2 * sizeof(uintptr_t) + 1] = {};
    _ui64tow(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)), where, 16);
    if (made)
        SetEnvironmentVariableW(variable.c_str(),
                                (widened(tag) + L" " + where + L" " + library).c_str());
    const std::wstring held = environmentVariable(variable);
    ReleaseMutex(mutex);
    // The maker keeps its handle for the rest of the process, so that the mutex, and with it
    // the variable's standing, lasts as long.
    if (!made) CloseHandle(mutex);
    return held.empty() ? mine : parse(held);
}

std::string thisLibraryFile() { return utf8(thisModulePath()); }

}  // namespace tessal::platform
