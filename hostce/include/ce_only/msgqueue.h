// Point-to-point message queues: device-wide queues of whole messages between a read end and
// a write end, possibly in different processes.
//
// Contract:
//  - CreateMsgQueue with a name creates the queue or opens the existing one (GetLastError
//    ERROR_ALREADY_EXISTS; the existing queue keeps its options) and returns a handle on its
//    read end (bReadAccess TRUE) or write end. Without a name it creates a new queue; the other
//    end is reached with OpenMsgQueue on the returned handle.
//  - Each message keeps its size and boundaries. A read into a buffer smaller than the message
//    copies what fits, removes the message and fails with ERROR_INSUFFICIENT_BUFFER (the bytes
//    copied are reported). A write larger than cbMaxMessage fails with
//    ERROR_INSUFFICIENT_BUFFER; a write to a full queue, or a read of an empty one, waits up to
//    its timeout (0: not at all) and then fails with ERROR_TIMEOUT.
//  - A read end is signalled for WaitForSingleObject/WaitForMultipleObjects while the queue
//    holds a message, a write end while it has room; waiting consumes nothing.
//  - Host limits: a queue stores at most 32 KiB of messages (each takes cbMaxMessage rounded
//    up to 4, plus 8 bytes); dwMaxMessages 0 means as many as fit. MSGQUEUE_MSGALERT is kept
//    with its message and reported to the reader, but does not move the message forward.
//    Writes succeed whether or not a read end is open (as with MSGQUEUE_ALLOW_BROKEN).
//  - The handle is closed with CloseMsgQueue (or CloseHandle).
#pragma once

#include <windows.h>

#define MSGQUEUE_NOPRECOMMIT 0x00000001
#define MSGQUEUE_ALLOW_BROKEN 0x00000002
#define MSGQUEUE_MSGALERT 0x00000001

typedef struct MSGQUEUEOPTIONS {
    DWORD dwSize;  // sizeof(MSGQUEUEOPTIONS), 20
    DWORD dwFlags;
    DWORD dwMaxMessages;
    DWORD cbMaxMessage;
    BOOL bReadAccess;
} MSGQUEUEOPTIONS, *LPMSGQUEUEOPTIONS, *PMSGQUEUEOPTIONS;

EXTERN_C HANDLE WINAPI CreateMsgQueue(LPCWSTR lpName, LPMSGQUEUEOPTIONS lpOptions);
// Another handle on the queue of hMsgQ, on the end lpOptions->bReadAccess names. hSrcProc is the
// process that owns hMsgQ: only the calling process (GetCurrentProcess()) is supported.
EXTERN_C HANDLE WINAPI OpenMsgQueue(HANDLE hSrcProc, HANDLE hMsgQ, LPMSGQUEUEOPTIONS lpOptions);
EXTERN_C BOOL WINAPI ReadMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbBufferSize, LPDWORD lpNumberOfBytesRead,
                                  DWORD dwTimeout, DWORD* pdwFlags);
EXTERN_C BOOL WINAPI WriteMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbDataSize, DWORD dwTimeout, DWORD dwFlags);
EXTERN_C BOOL WINAPI CloseMsgQueue(HANDLE hMsgQ);
