// The program-wide locks and their lifetimes.
#include "app/program_locks.h"

CRITICAL_SECTION g_csModule;
CRITICAL_SECTION g_csOutput;
CRITICAL_SECTION g_csGps;

void CreateModuleLock(void)
{
    InitializeCriticalSection(&g_csModule);
}

void DeleteModuleLock(void)
{
    DeleteCriticalSection(&g_csModule);
}

void InitScanLocks(void)
{
    InitializeCriticalSection(&g_csOutput);
    InitializeCriticalSection(&g_csGps);
}

void DeleteScanLocks(void)
{
    DeleteCriticalSection(&g_csGps);
    DeleteCriticalSection(&g_csOutput);
}
