// Point-to-point message queues and the power manager's calls. A queue is a ring in the
// handheld's section; its handle is a named manual-reset event that is set while the queue
// holds a message, so that a wait takes the queue as on CE. The power manager's transitions
// come from the run's driver, which writes them into every queue registered for them.
#include <cstring>
#include <cwchar>

#include <msgqueue.h>
#include <pm.h>
#include "handheld_state.h"

using handheld::Queue;
using handheld::State;

namespace {

// This process's queue handles: the event and the queue it stands for.
struct OpenQueue {
    HANDLE event;
    DWORD id;
    BOOL read;
};
constexpr int kOpenQueues = 32;
OpenQueue g_open[kOpenQueues];
SRWLOCK g_openLock = SRWLOCK_INIT;

OpenQueue* FindOpen(HANDLE h) {
    for (auto& q : g_open)
        if (h && q.event == h) return &q;
    return nullptr;
}

Queue* FindQueue(State& s, DWORD id) {
    for (auto& q : s.queues)
        if (q.in_use && q.id == id) return &q;
    return nullptr;
}

HANDLE OpenEvent(DWORD id) {
    WCHAR name[48];
    handheld::QueueEventName(id, name, 48);
    return CreateEventW(nullptr, TRUE, FALSE, name);
}

HANDLE Remember(HANDLE event, DWORD id, BOOL read) {
    AcquireSRWLockExclusive(&g_openLock);
    OpenQueue* slot = nullptr;
    for (auto& q : g_open)
        if (!q.event) {
            slot = &q;
            break;
        }
    if (slot) *slot = OpenQueue{event, id, read};
    ReleaseSRWLockExclusive(&g_openLock);
    if (slot) return event;
    CloseHandle(event);
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
}

bool Lookup(HANDLE h, OpenQueue* out) {
    AcquireSRWLockExclusive(&g_openLock);
    OpenQueue* q = FindOpen(h);
    if (q) *out = *q;
    ReleaseSRWLockExclusive(&g_openLock);
    return q != nullptr;
}

}  // namespace


extern "C" {

HANDLE WINAPI CE_CreateMsgQueue(LPCWSTR lpName, LPMSGQUEUEOPTIONS lpOptions) {
    if (!lpOptions || lpOptions->dwSize < sizeof(MSGQUEUEOPTIONS) || lpOptions->cbMaxMessage == 0 ||
        lpOptions->cbMaxMessage > handheld::kQueueMessageBytes ||
        lpOptions->dwMaxMessages > handheld::kQueueMessages) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (lpName) {  // the programs use unnamed queues only
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    DWORD id = handheld::With([&](State& s) -> DWORD {
        for (auto& q : s.queues) {
            if (q.in_use) continue;
            std::memset(static_cast<void*>(&q), 0, sizeof q);
            q.in_use = 1;
            q.id = s.next_queue_id++;
            q.max_messages = lpOptions->dwMaxMessages ? lpOptions->dwMaxMessages : handheld::kQueueMessages;
            q.max_bytes = lpOptions->cbMaxMessage;
            return q.id;
        }
        return 0;
    });
    if (!id) {
        SetLastError(ERROR_OUTOFMEMORY);
        return nullptr;
    }
    HANDLE event = OpenEvent(id);
    if (!event) return nullptr;
    return Remember(event, id, lpOptions->bReadAccess);
}

HANDLE WINAPI CE_OpenMsgQueue(HANDLE hSrcProc, HANDLE hMsgQ, LPMSGQUEUEOPTIONS lpOptions) {
    (void)hSrcProc;
    OpenQueue q = {};
    if (!lpOptions || !Lookup(hMsgQ, &q)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HANDLE event = OpenEvent(q.id);
    if (!event) return nullptr;
    return Remember(event, q.id, lpOptions->bReadAccess);
}

BOOL WINAPI CE_ReadMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbBufferSize, LPDWORD lpNumberOfBytesRead,
                            DWORD dwTimeout, DWORD* pdwFlags) {
    OpenQueue q = {};
    if (!Lookup(hMsgQ, &q) || !q.read || !lpBuffer || !lpNumberOfBytesRead) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpNumberOfBytesRead = 0;
    for (;;) {
        if (WaitForSingleObject(q.event, dwTimeout) != WAIT_OBJECT_0) {
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
        // 0: taken, 1: emptied by another reader (wait again), 2: too small a buffer, 3: gone.
        int outcome = handheld::With([&](State& s) {
            Queue* queue = FindQueue(s, q.id);
            if (!queue) return 3;
            if (queue->count == 0) {
                ResetEvent(q.event);
                return 1;
            }
            DWORD slot = queue->head;
            DWORD size = queue->sizes[slot];
            queue->head = (queue->head + 1) % handheld::kQueueMessages;
            queue->count--;
            if (queue->count == 0) ResetEvent(q.event);
            if (size > cbBufferSize) return 2;  // the message is lost, as on CE
            std::memcpy(lpBuffer, queue->messages[slot], size);
            *lpNumberOfBytesRead = size;
            return 0;
        });
        if (outcome == 1) continue;
        if (outcome == 0) {
            if (pdwFlags) *pdwFlags = 0;
            return TRUE;
        }
        SetLastError(outcome == 2 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
}

BOOL WINAPI CE_WriteMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbDataSize, DWORD dwTimeout, DWORD dwFlags) {
    (void)dwTimeout;
    (void)dwFlags;
    OpenQueue q = {};
    if (!Lookup(hMsgQ, &q) || q.read) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!handheld::With([&](State& s) { return handheld::PutMessage(s, q.id, lpBuffer, cbDataSize); })) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CE_CloseMsgQueue(HANDLE hMsgQ) {
    AcquireSRWLockExclusive(&g_openLock);
    OpenQueue* open = FindOpen(hMsgQ);
    OpenQueue q = open ? *open : OpenQueue{};
    if (open) *open = OpenQueue{};
    ReleaseSRWLockExclusive(&g_openLock);
    if (!q.event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    CloseHandle(q.event);
    // The reader's end takes the queue with it.
    if (q.read)
        handheld::With([&](State& s) {
            if (Queue* queue = FindQueue(s, q.id)) queue->in_use = 0;
            for (auto& id : s.power_queue_ids)
                if (id == q.id) id = 0;
            return 0;
        });
    return TRUE;
}

// The registration's handle is 1 + its slot, shifted so that it is never mistaken for a
// small handle value.
HANDLE WINAPI CE_RequestPowerNotifications(HANDLE hMsgQ, DWORD Flags) {
    OpenQueue q = {};
    if (!Lookup(hMsgQ, &q) || !(Flags & PBT_TRANSITION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD slot = handheld::With([&](State& s) -> DWORD {
        for (DWORD i = 0; i < handheld::kPowerRegistrations; ++i)
            if (!s.power_queue_ids[i]) {
                s.power_queue_ids[i] = q.id;
                return i + 1;
            }
        return 0;
    });
    if (!slot) {
        SetLastError(ERROR_OUTOFMEMORY);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(ULONG_PTR(0x7E000 + slot));
}

DWORD WINAPI CE_StopPowerNotifications(HANDLE h) {
    ULONG_PTR slot = reinterpret_cast<ULONG_PTR>(h) - 0x7E000;
    if (slot < 1 || slot > handheld::kPowerRegistrations) return ERROR_INVALID_HANDLE;
    handheld::With([&](State& s) { return s.power_queue_ids[slot - 1] = 0; });
    return ERROR_SUCCESS;
}

BOOL WINAPI CE_PowerPolicyNotify(DWORD dwMessage, DWORD dwData) {
    if (dwMessage == PPN_UNATTENDEDMODE)
        handheld::With([&](State& s) {
            if (dwData) s.unattended_count++;
            else if (s.unattended_count) s.unattended_count--;
            return 0;
        });
    return TRUE;
}

// A reset ends the calling program at once, as the device's reset ends every program; it is
// recorded for the run's driver, which ends the others and boots the handheld.
DWORD WINAPI CE_SetSystemPowerState(LPCWSTR psState, DWORD StateFlags, DWORD Options) {
    (void)psState;
    (void)Options;
    if (StateFlags & POWER_STATE_RESET) {
        handheld::With([](State& s) { return ++s.reset_requests; });
        TerminateProcess(GetCurrentProcess(), 0);
    }
    return ERROR_SUCCESS;
}

}  // extern "C"
