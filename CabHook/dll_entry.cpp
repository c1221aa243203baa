// The setup DLL's entry point.
#include <windows.h>

EXTERN_C BOOL WINAPI DllMain(HANDLE hinstDLL, DWORD dwReason, LPVOID lpvReserved)
{
    UNREFERENCED_PARAMETER(lpvReserved);

    // The hooks run on the installer's thread only; threads need no notifications.
    if (dwReason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls((HMODULE)hinstDLL);
    return TRUE;
}
