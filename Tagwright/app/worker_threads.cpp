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

static HANDLE SetKillEvent(LPCWSTR lpszName)
{
    HANDLE hEvent = CreateEventW(NULL, FALSE, FALSE, lpszName);
    if (hEvent != NULL)
        SetEvent(hEvent);
    return hEvent;
}

// A worker may be waiting in SendMessage for this thread (the test page's Scan command): the
// PeekMessage handles such sent messages, leaving posted ones queued.
static void WaitForThreadEnd(HANDLE* phThread)
{
    MSG msg;

    if (*phThread == NULL)
        return;
    while (WaitForSingleObject(*phThread, THREAD_POLL_MS) == WAIT_TIMEOUT)
        PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE);
    CloseHandle(*phThread);
    *phThread = NULL;
}

static void CloseKillEvent(HANDLE hEvent)
{
    if (hEvent != NULL)
        CloseHandle(hEvent);
}

void StopWorkerThreads(void)
{
    HANDLE hKillScan = SetKillEvent(TEXT("KillScanThread"));
    HANDLE hKillPowerWatch = SetKillEvent(TEXT("RFID_KillPowerWatchThread"));

    Sleep(KILL_SETTLE_MS);
    WaitForThreadEnd(&s_hScanThread);
    WaitForThreadEnd(&s_hPowerWatchThread);
    CloseKillEvent(hKillScan);
    CloseKillEvent(hKillPowerWatch);
}
