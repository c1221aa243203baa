// Kernel: last error, handles, threads and priorities, critical sections, named events with
// event data, waits, processes.
//
// Events and message queues are device-wide: every process of one simulated device
// (TAGWRIGHT_DEVICE) sees the same object under one name (names are case-sensitive, at most
// MAX_PATH characters with the terminator; a name used by an object of another kind fails with
// ERROR_INVALID_HANDLE). An object lives while any handle to it is open in any process; the
// last CloseHandle destroys it, and the handles of a process that dies are released with it
// (noticed at the next creation of any object on the device).
//
// The last error is per thread. Calls that fail by injection (hostce/faults.h) report the armed
// error, or by default ERROR_NOT_ENOUGH_MEMORY for CreateEventW, CreateThread and
// CreateProcessW, ERROR_OUTOFMEMORY for CreateMsgQueue and ERROR_INVALID_HANDLE for the others.
#pragma once

#include "ce/base.h"
#include "ce_only/windows_ce.h"

EXTERN_C DWORD WINAPI GetLastError(void);
EXTERN_C void WINAPI SetLastError(DWORD dwErrCode);

EXTERN_C BOOL WINAPI CloseHandle(HANDLE hObject);

// Threads.
typedef DWORD(WINAPI *PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;
#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000

#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7fffffff

EXTERN_C HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize,
                                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                    DWORD dwCreationFlags, LPDWORD lpThreadId);
// CREATE_SUSPENDED holds the new thread until ResumeThread.
EXTERN_C DWORD WINAPI ResumeThread(HANDLE hThread);
// Pseudo-handles of the calling thread and process: valid in the priority calls and as
// OpenMsgQueue's source process; not in the handle table (CloseHandle fails on them).
EXTERN_C HANDLE WINAPI GetCurrentThread(void);
EXTERN_C HANDLE WINAPI GetCurrentProcess(void);
EXTERN_C DWORD WINAPI GetCurrentThreadId(void);
EXTERN_C DWORD WINAPI GetCurrentProcessId(void);
EXTERN_C BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
EXTERN_C int WINAPI GetThreadPriority(HANDLE hThread);
// Priorities are recorded on the host, where Linux cannot honour them (hostce/kernel.h reads
// them). One number per thread on the CE 0..255 scale (CeSetThreadPriority, ce_only/windows_ce.h):
// the THREAD_PRIORITY_ levels 0..7 are CE priorities 248..255, and GetThreadPriority of a CE
// priority above that band reports THREAD_PRIORITY_TIME_CRITICAL.
EXTERN_C BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
EXTERN_C void WINAPI ExitThread(DWORD dwExitCode);
#define STILL_ACTIVE 259

// Critical sections (process-local).
typedef struct CRITICAL_SECTION {
    void* hostImpl;  // owned by the host platform
    DWORD reserved[4];
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
EXTERN_C void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Interlocked access to one aligned word: atomic with respect to every other interlocked
// access of the same word, and a full barrier, as on the device.
EXTERN_C LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value);
EXTERN_C LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand);
EXTERN_C PVOID WINAPI InterlockedExchangePointer(PVOID volatile* Target, PVOID Value);
EXTERN_C PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange,
                                                        PVOID Comperand);

// Events; EventModify and the event data are in ce_only/windows_ce.h.
EXTERN_C HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                    BOOL bInitialState, LPCWSTR lpName);
EXTERN_C BOOL WINAPI SetEvent(HANDLE hEvent);
EXTERN_C BOOL WINAPI ResetEvent(HANDLE hEvent);
EXTERN_C BOOL WINAPI PulseEvent(HANDLE hEvent);

// Waits: on events, message queue ends, threads and processes together; the lowest signalled
// index wins and only that object is consumed (one set of an auto-reset event). fWaitAll TRUE
// is not supported on the platform (ERROR_INVALID_PARAMETER). A bad handle gives WAIT_FAILED
// with ERROR_INVALID_HANDLE. Timeouts run on device time (hostce/clock.h).
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define MAXIMUM_WAIT_OBJECTS 64
EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
EXTERN_C DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL fWaitAll,
                                             DWORD dwMilliseconds);

// Processes: a CE path of a program installed in the device's file root starts the host
// program placed there, as a separate process of the same device with the same environment.
// The file there is either an executable host program (or a symlink to one), or a text file
// whose first line is "#!hostce <absolute host path of the program>". The command line reaches
// the program's WinMain unchanged. A missing file fails with ERROR_FILE_NOT_FOUND, a file that
// is neither with ERROR_BAD_EXE_FORMAT. The process and thread handles are both waitable and
// signalled when the process ends; the exit code of a process killed by signal n is 128 + n
// (or TerminateProcess's code).
typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;
// Not used by CreateProcessW (pass NULL), as on CE; declared with the platform's layout.
typedef struct _STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;
EXTERN_C BOOL WINAPI CreateProcessW(LPCWSTR pszImageName, LPCWSTR pszCmdLine, LPSECURITY_ATTRIBUTES psaProcess,
                                    LPSECURITY_ATTRIBUTES psaThread, BOOL fInheritHandles, DWORD fdwCreate,
                                    LPVOID pvReserved, LPWSTR pszCurDir, LPSTARTUPINFOW psiStartInfo,
                                    LPPROCESS_INFORMATION pProcInfo);
EXTERN_C BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
EXTERN_C BOOL WINAPI TerminateProcess(HANDLE hProcess, DWORD uExitCode);

// The program entry; on the host the platform's process entry calls it.
EXTERN_C int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);

// A DLL's entry point, called by the loader with one of these reasons.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
// The DLL's entry point is not called for threads that start or end from now on. The host's
// loader never makes those calls; it records the request (hostce/process.h). FALSE with
// ERROR_INVALID_HANDLE for a NULL module.
EXTERN_C BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);
