#pragma once

// The file a loaded module was loaded from, for the Windows sources of this layer.

#include <windows.h>

#include <string>

namespace tessal::platform {

// The full path of `module`'s file (null: the program's), or "" when the system gives none.
// The buffer grows until the path fits: paths may be longer than MAX_PATH.
inline std::wstring modulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace tessal::platform
