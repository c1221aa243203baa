// The power watch thread: follows the device's power transitions through a message queue.
#include "module/power_watch.h"

#include <msgqueue.h>
#include <pm.h>

#include "app/program_state.h"
#include "app/settings.h"
#include "module/reader_connection.h"

#define POWER_QUEUE_MAX_MESSAGES 5
// The broadcast header and a power state name of up to 260 characters.
#define POWER_MESSAGE_BYTES 536
#define POWER_MESSAGE_HEADER_BYTES 16
#define RECOVERY_PAUSE_MS 10

static HANDLE CreatePowerQueue(void)
{
    MSGQUEUEOPTIONS options;
    options.dwSize = sizeof(options);
    options.dwFlags = 0;
    options.dwMaxMessages = POWER_QUEUE_MAX_MESSAGES;
    options.cbMaxMessage = POWER_MESSAGE_BYTES;
    options.bReadAccess = TRUE;
    return CreateMsgQueue(NULL, &options);
}

static void SuspendModule(void)
{
    EnterCriticalSection(&g_csModule);
    g_bSuspended = TRUE;
    NKDbgPrintfW(TEXT("g_bSuspended: %u\r\n"), g_bSuspended);
    PowerDownModule();
    g_bUnattended = FALSE;
    PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE);
    LeaveCriticalSection(&g_csModule);
}

static void RestoreModule(void)
{
    EnterCriticalSection(&g_csModule);
    g_bUnattended = TRUE;
    PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE);
    if (!PowerUpModule(NULL))
        NKDbgPrintfW(TEXT("ERROR powering up Tagwright\r\n"));
    if (!SleepModule())
        NKDbgPrintfW(TEXT("ERROR setting to low power state\r\n"));
    // Running again even when the module did not come back: the failure is in the lines above.
    g_bSuspended = FALSE;
    LeaveCriticalSection(&g_csModule);
}

static void HandleTransition(DWORD flags)
{
    if (!GetSetting(&PowerDownInSuspend))
        return;
    if (flags & POWER_STATE_UNATTENDED) {
        SuspendModule();
    } else if ((flags & POWER_STATE_ON) && g_bSuspended) {
        // Only this thread writes g_bSuspended, so it may read it without the lock.
        RestoreModule();
    }
}

// What the thread holds; NULL where it holds nothing (yet).
typedef struct {
    HANDLE queue;
    HANDLE notifications;
    HANDLE killEvent;
} POWER_WATCH;

static BOOL RequestTransitions(POWER_WATCH* watch)
{
    watch->notifications = RequestPowerNotifications(watch->queue, PBT_TRANSITION);
    if (watch->notifications == NULL) {
        NKDbgPrintfW(TEXT("ERROR requesting power noticiations in RFID\r\n"));
        return FALSE;
    }
    return TRUE;
}

static BOOL BeginWatch(POWER_WATCH* watch)
{
    watch->queue = CreatePowerQueue();
    if (watch->queue == NULL) {
        NKDbgPrintfW(TEXT("ERROR creating Message Q for power notificaitons\r\n"));
        return FALSE;
    }
    watch->killEvent = CreateEventW(NULL, FALSE, FALSE, TEXT("RFID_KillPowerWatchThread"));
    if (watch->killEvent == NULL) {
        NKDbgPrintfW(TEXT("ERROR creating kill event for RFID power notifications\r\n"));
        return FALSE;
    }
    return RequestTransitions(watch);
}

// After a bad read the queue may be out of step: a new queue, registered again.
static BOOL RenewQueue(POWER_WATCH* watch)
{
    Sleep(RECOVERY_PAUSE_MS);
    StopPowerNotifications(watch->notifications);
    watch->notifications = NULL;
    CloseMsgQueue(watch->queue);
    watch->queue = CreatePowerQueue();
    if (watch->queue == NULL)
        return FALSE;
    return RequestTransitions(watch);
}

// The one teardown of every path: whatever the thread holds, in reverse order of taking.
static void EndWatch(POWER_WATCH* watch)
{
    if (watch->notifications != NULL)
        StopPowerNotifications(watch->notifications);
    if (watch->queue != NULL)
        CloseMsgQueue(watch->queue);
    if (watch->killEvent != NULL)
        CloseHandle(watch->killEvent);
}

// Handles transitions until the wait ends otherwise than with a message, by the kill event or
// a failed wait (TRUE), or until the queue cannot be renewed after a bad read (FALSE).
static BOOL FollowTransitions(POWER_WATCH* watch)
{
    for (;;) {
        HANDLE waits[2] = {watch->queue, watch->killEvent};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
            return TRUE;

        DWORD message[POWER_MESSAGE_BYTES / sizeof(DWORD)]; // DWORDs, so the header is aligned
        DWORD bytesRead = 0;
        DWORD readFlags = 0;
        if (!ReadMsgQueue(watch->queue, message, sizeof(message), &bytesRead, INFINITE, &readFlags) ||
            bytesRead < POWER_MESSAGE_HEADER_BYTES) {
            NKDbgPrintfW(TEXT("ERROR in Power watch thread: Size of message = %u\r\n"), bytesRead);
            if (!RenewQueue(watch))
                return FALSE;
            continue;
        }
        HandleTransition(((const POWER_BROADCAST*)message)->Flags);
    }
}

DWORD WINAPI PowerWatchThread(LPVOID lpParameter)
{
    UNREFERENCED_PARAMETER(lpParameter);
    POWER_WATCH watch = {NULL, NULL, NULL};
    BOOL waitEnded = FALSE;
    if (BeginWatch(&watch)) {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
        waitEnded = FollowTransitions(&watch);
    }
    EndWatch(&watch);
    if (waitEnded)
        NKDbgPrintfW(TEXT("RFID Power Thread exiting\r\n"));
    return 0;
}
