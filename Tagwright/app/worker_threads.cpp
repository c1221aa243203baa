// Starting the worker threads and stopping them at shutdown.
#include "app/worker_threads.h"

#include "module/power_watch.h"
#include "scan/scan_trigger.h"

#define KILL_SETTLE_MS 2
// How long the user-interface thread waits for a worker before it handles sent messages again.
#define THREAD_POLL_MS 10

static HANDLE s_hScanThread = NULL;
static HANDLE s_hPowerWatchThread = NULL;

void StartScanTriggerThread(void)
{
    s_hScanThread = CreateThread(NULL, 0, ScanTriggerThread, NULL, 0, NULL);
}

void StartPowerWatchThread(void)
{
    s_hPowerWatchThread = CreateThread(NULL, 0, PowerWatchThread, NULL, 0, NULL);
}

// The event stays open until the worker has ended, so that a worker that has not opened its
// kill event yet still finds it set. NULL when it could not be set.
static HANDLE SetKillEvent(LPCWSTR lpszName)
{
    HANDLE hEvent = CreateEventW(NULL, FALSE, FALSE, lpszName);
    if (hEvent != NULL && !SetEvent(hEvent)) {
        CloseHandle(hEvent);
        hEvent = NULL;
    }
    return hEvent;
}

// A worker may be waiting in SendMessage for this thread (the test page's Scan command): the
// PeekMessage handles such sent messages, leaving posted ones queued.
static void WaitForThreadEnd(HANDLE hThread)
{
    MSG msg;

    while (WaitForSingleObject(hThread, THREAD_POLL_MS) == WAIT_TIMEOUT)
        PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE);
}

// A worker whose kill event could not be set would never end: it is not waited for.
static void EndWorkerThread(HANDLE* phThread, HANDLE hKillEvent)
{
    if (*phThread != NULL && hKillEvent != NULL)
        WaitForThreadEnd(*phThread);
    if (*phThread != NULL)
        CloseHandle(*phThread);
    *phThread = NULL;
}

void StopWorkerThreads(void)
{
    HANDLE hKillScan = SetKillEvent(TEXT("KillScanThread"));
    HANDLE hKillPowerWatch = SetKillEvent(TEXT("RFID_KillPowerWatchThread"));

    Sleep(KILL_SETTLE_MS);
    EndWorkerThread(&s_hScanThread, hKillScan);
    EndWorkerThread(&s_hPowerWatchThread, hKillPowerWatch);
    if (hKillScan != NULL)
        CloseHandle(hKillScan);
    if (hKillPowerWatch != NULL)
        CloseHandle(hKillPowerWatch);
}
