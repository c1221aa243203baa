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

static HANDLE CreatePowerQueue(void) {
    MSGQUEUEOPTIONS options;
    options.dwSize = sizeof(options);
    options.dwFlags = 0;
    options.dwMaxMessages = POWER_QUEUE_MAX_MESSAGES;
    options.cbMaxMessage = POWER_MESSAGE_BYTES;
    options.bReadAccess = TRUE;
    return CreateMsgQueue(NULL, &options);
}

static void SuspendModule(void) {
    EnterCriticalSection(&g_csModule);
    g_bSuspended = TRUE;
    NKDbgPrintfW(TEXT("g_bSuspended: %u\r\n"), g_bSuspended);
    PowerDownModule();
    g_bUnattended = FALSE;
    PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE);
    LeaveCriticalSection(&g_csModule);
}

static void RestoreModule(void) {
    EnterCriticalSection(&g_csModule);
    g_bUnattended = TRUE;
    PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE);
    if (!PowerUpModule(NULL)) NKDbgPrintfW(TEXT("ERROR powering up Tagwright\r\n"));
    if (!SleepModule()) NKDbgPrintfW(TEXT("ERROR setting to low power state\r\n"));
    // Running again even when the module did not come back: the failure is in the lines above.
    g_bSuspended = FALSE;
    LeaveCriticalSection(&g_csModule);
}

static void HandleTransition(DWORD flags) {
    if (!GetSetting(&PowerDownInSuspend)) return;
    if (flags & POWER_STATE_UNATTENDED) {
        SuspendModule();
    } else if ((flags & POWER_STATE_ON) && g_bSuspended) {
        // Only this thread writes g_bSuspended, so it may read it without the lock.
        RestoreModule();
    }
}

// After a bad read the queue may be out of step: replace it and register again. FALSE when
// the thread must end; the queue and kill event are then closed.
static BOOL ReplaceQueue(HANDLE* queue, HANDLE* notifications, HANDLE killEvent) {
    Sleep(RECOVERY_PAUSE_MS);
    StopPowerNotifications(*notifications);
    CloseMsgQueue(*queue);
    *notifications = NULL;
    *queue = CreatePowerQueue();
    if (*queue == NULL) {
        CloseHandle(killEvent);
        return FALSE;
    }
    *notifications = RequestPowerNotifications(*queue, PBT_TRANSITION);
    if (*notifications == NULL) {
        NKDbgPrintfW(TEXT("ERROR requesting power noticiations in RFID\r\n"));
        CloseMsgQueue(*queue);
        CloseHandle(killEvent);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI PowerWatchThread(LPVOID lpParameter) {
    (void)lpParameter;
    HANDLE queue = CreatePowerQueue();
    if (queue == NULL) {
        NKDbgPrintfW(TEXT("ERROR creating Message Q for power notificaitons\r\n"));
        return 0;
    }
    HANDLE killEvent = CreateEventW(NULL, FALSE, FALSE, TEXT("RFID_KillPowerWatchThread"));
    if (killEvent == NULL) {
        NKDbgPrintfW(TEXT("ERROR creating kill event for RFID power notifications\r\n"));
        CloseMsgQueue(queue);
        return 0;
    }
    HANDLE notifications = RequestPowerNotifications(queue, PBT_TRANSITION);
    if (notifications == NULL) {
        NKDbgPrintfW(TEXT("ERROR requesting power noticiations in RFID\r\n"));
        CloseMsgQueue(queue);
        CloseHandle(killEvent);
        return 0;
    }
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);

    for (;;) {
        HANDLE waits[2] = {queue, killEvent};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) break;

        DWORD message[POWER_MESSAGE_BYTES / sizeof(DWORD)];  // DWORDs, so the header is aligned
        DWORD bytesRead = 0;
        DWORD readFlags = 0;
        if (!ReadMsgQueue(queue, message, sizeof(message), &bytesRead, INFINITE, &readFlags) ||
            bytesRead < POWER_MESSAGE_HEADER_BYTES) {
            NKDbgPrintfW(TEXT("ERROR in Power watch thread: Size of message = %u\r\n"), bytesRead);
            if (!ReplaceQueue(&queue, &notifications, killEvent)) return 0;
            continue;
        }
        HandleTransition(((const POWER_BROADCAST*)message)->Flags);
    }

    StopPowerNotifications(notifications);
    CloseMsgQueue(queue);
    CloseHandle(killEvent);
    NKDbgPrintfW(TEXT("RFID Power Thread exiting\r\n"));
    return 0;
}
