// A library planted under the vendor library's file name where no vendor library belongs:
// loading it leaves a mark in the process's environment.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) SetEnvironmentVariableA("TESSAL_PLANTED_LIBRARY_RAN", "1");
    return TRUE;
}
