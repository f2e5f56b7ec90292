// A library that a vendor library imports, built twice under one file name: the real one
// beside the vendor library, and a copy planted in a working directory (TESSAL_PLANTED),
// whose loading leaves a mark in the process's environment.

#include <windows.h>

extern "C" __declspec(dllexport) int tessal_vendor_dependency() { return 0; }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
#if defined(TESSAL_PLANTED)
    if (reason == DLL_PROCESS_ATTACH) SetEnvironmentVariableA("TESSAL_PLANTED_DEPENDENCY_RAN", "1");
#else
    static_cast<void>(reason);
#endif
    return TRUE;
}
