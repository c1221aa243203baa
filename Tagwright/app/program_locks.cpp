// The program-wide locks and their lifetimes.
#include "app/program_locks.h"

CRITICAL_SECTION g_csModule;
CRITICAL_SECTION g_csOutput;
CRITICAL_SECTION g_csGps;

static BOOL s_bModuleLockCreated = FALSE;
// The thread inside a module operation, 0 when none. Written by its holder under the lock and
// read by any thread: interlocked, so that each read sees a whole value.
static LONG s_lModuleOperationThread = 0;

void CreateModuleLock(void)
{
    InitializeCriticalSection(&g_csModule);
    s_bModuleLockCreated = TRUE;
}

void DeleteModuleLock(void)
{
    if (!s_bModuleLockCreated)
        return;
    DeleteCriticalSection(&g_csModule);
    s_bModuleLockCreated = FALSE;
}

void EnterModuleOperation(void)
{
    EnterCriticalSection(&g_csModule);
    InterlockedExchange(&s_lModuleOperationThread, (LONG)GetCurrentThreadId());
}

void LeaveModuleOperation(void)
{
    InterlockedExchange(&s_lModuleOperationThread, 0);
    LeaveCriticalSection(&g_csModule);
}

BOOL InModuleOperation(void)
{
    return InterlockedCompareExchange(&s_lModuleOperationThread, 0, 0) == (LONG)GetCurrentThreadId();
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
