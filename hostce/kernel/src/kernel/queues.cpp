// Point-to-point message queues in the kernel area.
#include "msgqueue.h"

#include "ce/kernel.h"
#include "kernel/calls.h"
#include "kernel/objects.h"

using namespace hostce::kernel;

static_assert(sizeof(MSGQUEUEOPTIONS) == 20, "the device's layout");

namespace {

constexpr DWORD kMessageHeaderBytes = 8;  // stored size and flags

// Sets up a fresh queue's storage from its options; 0 or the error that refuses them.
DWORD InitQueue(Layout& l, ObjectSlot& o, const MSGQUEUEOPTIONS& options) {
    // The data is rounded up to 4 bytes: a cbMaxMessage of 10 gives 8 + 12 = 20. The sum is made
    // in 64 bits so that a size near the DWORD maximum does not wrap to a small slot.
    uint64_t slot_bytes = kMessageHeaderBytes + ((uint64_t(options.cbMaxMessage) + 3) & ~uint64_t(3));
    // A dwMaxMessages of 0 asks for as many as fit; that comes to 0 when even one message is too
    // large, which the next check refuses.
    uint64_t capacity = options.dwMaxMessages ? options.dwMaxMessages : kQueueBytes / slot_bytes;
    if (capacity == 0 || capacity * slot_bytes > kQueueBytes) return ERROR_OUTOFMEMORY;
    // The storage in use is what the queues' own records claim (see shared_area.h).
    bool used[kMaxQueues] = {};
    // A queue set up here has slot_bytes of at least 12, so 0 marks a record that claims no pool.
    for (const ObjectSlot& q : l.objects)
        if (q.kind == Kind::Queue && q.queue.slot_bytes != 0 && q.queue.pool < kMaxQueues) used[q.queue.pool] = true;
    for (uint32_t pool = 0; pool < kMaxQueues; ++pool) {
        if (used[pool]) continue;
        // Writing the record is itself the claim on the pool; no other list has to be kept in
        // step.
        o.queue = QueueState{options.dwFlags, uint32_t(capacity), options.cbMaxMessage, uint32_t(slot_bytes), 0, 0, pool};
        return 0;
    }
    return ERROR_OUTOFMEMORY;
}

bool ValidOptions(const MSGQUEUEOPTIONS* options) {
    return options && options->dwSize == sizeof(MSGQUEUEOPTIONS) && options->cbMaxMessage > 0;
}

// The queue end behind hMsgQ when it allows `read` (or write); else null with the last error set.
std::shared_ptr<SharedRef> QueueEnd(HANDLE hMsgQ, bool read) {
    auto ref = LookupShared(hMsgQ, Kind::Queue);
    if (!ref) SetLastError(ERROR_INVALID_HANDLE);
    else if (ref->read_end != read) {
        // The handle is good but belongs to the other end. Clearing ref lets the callers test for
        // null alone.
        SetLastError(ERROR_ACCESS_DENIED);
        ref.reset();
    }
    return ref;
}

// A blocking read or write: counted as a wait on the queue while it waits (CountWaiting).
template <class Ready>
bool WaitCounted(const SharedRef& ref, DWORD timeout, Ready&& ready) {
    const bool untimed = timeout == INFINITE;
    bool began = false;
    bool done = ref.area->WaitUntil(timeout, [&] {
        // Counted inside the condition, and once however often it is tried, so that the count and
        // the first look at the queue are one step. When the queue is ready at once, the two calls
        // cancel out.
        if (!began) CountWaiting({&ref}, 1, untimed);
        began = true;
        if (!ready()) return false;
        CountWaiting({&ref}, -1, untimed);
        return true;
    });
    // After a timeout the count still stands, and the wait is over, so the lock is taken here.
    // This relies on the condition having run at least once, even for a timeout of 0.
    if (!done) {
        AreaLock lock(*ref.area);
        CountWaiting({&ref}, -1, untimed);
    }
    return done;
}

}  // namespace

HANDLE WINAPI CreateMsgQueue(LPCWSTR lpName, LPMSGQUEUEOPTIONS lpOptions) {
    if (InjectedFailure("CreateMsgQueue", ERROR_OUTOFMEMORY)) return NULL;
    if (!ValidOptions(lpOptions)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    bool existed = false;
    DWORD error = 0;
    auto ref = CreateOrOpen(
        Kind::Queue, lpName, lpOptions->bReadAccess != FALSE,
        [&](Layout& l, ObjectSlot& o) { return InitQueue(l, o, *lpOptions); }, &existed, &error);
    if (!ref) {
        SetLastError(error);
        return NULL;
    }
    HANDLE h = HandleFor(std::move(ref));
    // Set on success too, since the handle alone does not tell whether the queue is new. It comes
    // last so that nothing done in HandleFor can overwrite it.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// Gives a further handle to the same queue. Its end comes from bReadAccess, not from the source,
// so a read handle can be used to open a write end.
HANDLE WINAPI OpenMsgQueue(HANDLE hSrcProc, HANDLE hMsgQ, LPMSGQUEUEOPTIONS lpOptions) {
    if (hSrcProc != GetCurrentProcess() || !lpOptions || lpOptions->dwSize != sizeof(MSGQUEUEOPTIONS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    auto source = LookupShared(hMsgQ, Kind::Queue);
    if (!source) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    {
        AreaLock lock(*source->area);
        if (!AddHolder(source->area->layout(), source->slot)) {
            SetLastError(ERROR_OUTOFMEMORY);
            return NULL;
        }
    }
    return HandleFor(std::make_shared<SharedRef>(source->area, source->slot, source->generation, Kind::Queue,
                                                 lpOptions->bReadAccess != FALSE));
}

BOOL WINAPI ReadMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbBufferSize, LPDWORD lpNumberOfBytesRead,
                         DWORD dwTimeout, DWORD* pdwFlags) {
    if (InjectedFailure("ReadMsgQueue", ERROR_INVALID_HANDLE)) return FALSE;
    auto ref = QueueEnd(hMsgQ, true);
    if (!ref) return FALSE;
    if (!lpBuffer || cbBufferSize == 0 || !lpNumberOfBytesRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint32_t size = 0, flags = 0;
    // Testing and popping in one call of the condition keeps two woken readers from going for the
    // same message.
    bool got = WaitCounted(*ref, dwTimeout, [&] {
        ObjectSlot& q = ref->Object();
        if (q.queue.count == 0) return false;
        QueuePop(ref->area->layout(), q, lpBuffer, cbBufferSize, &size, &flags);
        return true;
    });
    if (!got) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    ref->area->Notify();  // room for a waiting writer
    *lpNumberOfBytesRead = size < cbBufferSize ? size : cbBufferSize;
    if (pdwFlags) *pdwFlags = flags;
    // The message is already popped by now: one of 100 bytes read into a buffer of 64 reports 64
    // bytes read, and the call still fails.
    if (size > cbBufferSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI WriteMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbDataSize, DWORD dwTimeout, DWORD dwFlags) {
    if (InjectedFailure("WriteMsgQueue", ERROR_INVALID_HANDLE)) return FALSE;
    auto ref = QueueEnd(hMsgQ, false);
    if (!ref) return FALSE;
    if (!lpBuffer || cbDataSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Compared before the wait, so that a message too long for the queue fails at once instead of
    // blocking until there is room. One of exactly the limit is accepted.
    DWORD limit = 0;
    {
        AreaLock lock(*ref->area);
        limit = ref->Object().queue.max_message_bytes;
    }
    if (cbDataSize > limit) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    bool put = WaitCounted(*ref, dwTimeout, [&] {
        ObjectSlot& q = ref->Object();
        if (QueueFull(q)) return false;
        QueuePush(ref->area->layout(), q, lpBuffer, cbDataSize, dwFlags);
        return true;
    });
    if (!put) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    ref->area->Notify();
    return TRUE;
}

BOOL WINAPI CloseMsgQueue(HANDLE hMsgQ) {
    // The kind is checked first so that a handle to something else is refused here and stays open.
    if (!LookupShared(hMsgQ, Kind::Queue)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hMsgQ);
}
