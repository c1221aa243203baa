// Threads on pthreads: waitable handles, exit codes, ids, and recorded priorities.
#include <condition_variable>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "ce/kernel.h"
#include "hostce/device_dir.h"
#include "hostce/kernel.h"
#include "kernel/calls.h"
#include "kernel/objects.h"

using namespace hostce::kernel;

namespace {

// Runs each created thread as a detached pthread whose shared ThreadState links the thread to its
// handles. CreateThread starts ThreadMain and waits until it has published its id; ThreadMain then
// waits out a suspended start, runs the procedure and, on any way out, marks the state finished
// and notifies the area so that waiters look again. Priorities are only recorded in a table by
// thread id, along with a log of the calls, and are not passed to the host's scheduler.
constexpr int kNormalCePriority = 251;
constexpr int kLevelBase = 248;  // THREAD_PRIORITY_TIME_CRITICAL on the CE scale
// Stands for whichever thread passes it, so it is compared by value before any handle lookup.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(intptr_t(-2));
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(intptr_t(-1));

// Owned jointly by the handle's object and the running thread, so either may go first. The mutex
// guards tid and suspended, and `changed` signals both.
struct ThreadState {
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    std::shared_ptr<Area> area;
    std::atomic<DWORD> exit_code{STILL_ACTIVE};
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::condition_variable changed;
    DWORD tid = 0;         // under mutex until published
    bool suspended = false;
};

struct ThreadObject final : Waitable {
    explicit ThreadObject(std::shared_ptr<ThreadState> s) : state(std::move(s)) {}
    const char* KindName() const override { return "thread"; }
    // The area captured at creation is also the one FinishOnExit notifies, so waiter and thread
    // agree on it even if the device was reset in between.
    std::shared_ptr<Area> NotifyArea() const override { return state->area; }
    // Reading the flag consumes nothing: once the thread has finished, every later wait succeeds
    // too.
    bool Ready(const WaitMark&) override { return state->finished.load(); }
    const std::shared_ptr<ThreadState> state;
};

// Stays null in threads that did not come through ThreadMain, such as the main thread. It is a
// plain pointer, valid because ThreadMain holds a reference until it ends.
thread_local ThreadState* t_self = nullptr;

struct Priorities {
    std::mutex mutex;
    std::map<DWORD, int> ce_priority;
    std::vector<PriorityChange> changes;
};

Priorities& PriorityTable() {
    static Priorities* table = [] {
        auto* t = new Priorities;
        hostce::RegisterHostReset("thread-priorities", [] {
            std::lock_guard<std::mutex> lock(PriorityTable().mutex);
            PriorityTable().ce_priority.clear();
            PriorityTable().changes.clear();
        });
        return t;
    }();
    return *table;
}

DWORD SelfTid() { return DWORD(syscall(SYS_gettid)); }

// The thread id behind a handle (or the pseudo-handle); 0 with ERROR_INVALID_HANDLE if none.
DWORD TidOf(HANDLE thread) {
    if (thread == kCurrentThread) return SelfTid();
    auto object = hostce::LookupHandleAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lock(object->state->mutex);
    return object->state->tid;
}

BOOL RecordPriority(HANDLE thread, const char* call, int value, int ce_priority) {
    // Resolved before the table is locked, so the thread's mutex and the table's are never held
    // together.
    DWORD tid = TidOf(thread);
    if (!tid) return FALSE;
    auto& t = PriorityTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.ce_priority[tid] = ce_priority;
    // The log keeps the value as the caller gave it, while the map holds the CE scale:
    // SetThreadPriority with 3 logs 3 and maps 251.
    t.changes.push_back({tid, call, value});
    return TRUE;
}

int RecordedCePriority(DWORD tid) {
    auto& t = PriorityTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.ce_priority.find(tid);
    return it == t.ce_priority.end() ? kNormalCePriority : it->second;
}

// Marks the thread finished however it leaves its procedure (return or ExitThread).
struct FinishOnExit {
    ThreadState& state;
    ~FinishOnExit() {
        // The flag must be set before the notification; a waiter woken earlier would still find
        // the thread running and go back to sleep.
        state.finished.store(true);
        state.area->Notify();
    }
};

void* ThreadMain(void* arg) {
    // Takes over the heap-allocated reference made by CreateThread, so the state lives on even if
    // the handle is closed at once.
    std::shared_ptr<ThreadState> state(std::move(*static_cast<std::shared_ptr<ThreadState>*>(arg)));
    delete static_cast<std::shared_ptr<ThreadState>*>(arg);
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->tid = SelfTid();
        state->changed.notify_all();
        // The wait releases the mutex, which lets CreateThread read the id while the thread is
        // still suspended.
        state->changed.wait(lock, [&] { return !state->suspended; });
    }
    t_self = state.get();
    // Declared after `state`, so it is destroyed first, while the state it refers to is still
    // alive. The exit code is stored before that happens.
    FinishOnExit finish{*state};
    DWORD code = state->start(state->parameter);
    state->exit_code.store(code);
    return nullptr;
}

}  // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, DWORD dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (InjectedFailure("CreateThread", ERROR_NOT_ENOUGH_MEMORY)) return NULL;
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    auto state = std::make_shared<ThreadState>();
    state->start = lpStartAddress;
    state->parameter = lpParameter;
    state->area = Area::Current();
    state->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins these threads; their end is seen through ThreadState only.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // pthreads refuses a stack below its minimum, so smaller requests, 0 included, get the default
    // size.
    if (dwStackSize >= PTHREAD_STACK_MIN) pthread_attr_setstacksize(&attr, dwStackSize);
    pthread_t thread;
    auto* arg = new std::shared_ptr<ThreadState>(state);
    int err = pthread_create(&thread, &attr, ThreadMain, arg);
    pthread_attr_destroy(&attr);
    if (err) {
        // The thread never started, so the reference is still ours to delete.
        delete arg;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    DWORD tid;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        // ThreadMain publishes its id before it looks at `suspended`, so this returns for
        // suspended threads as well.
        state->changed.wait(lock, [&] { return state->tid != 0; });
        tid = state->tid;
    }
    if (lpThreadId) *lpThreadId = tid;
    return hostce::InsertHandle(std::make_shared<ThreadObject>(state));
}

// Suspension is a flag, not a count, and matters only before the procedure starts. The first call
// on a suspended thread returns 1, any further one 0.
DWORD WINAPI ResumeThread(HANDLE hThread) {
    auto object = hostce::LookupHandleAs<ThreadObject>(hThread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return DWORD(-1);
    }
    std::lock_guard<std::mutex> lock(object->state->mutex);
    DWORD previous = object->state->suspended ? 1 : 0;
    object->state->suspended = false;
    object->state->changed.notify_all();
    return previous;
}

void WINAPI ExitThread(DWORD dwExitCode) {
    // pthread_exit skips the store after the procedure in ThreadMain, so the code has to be saved
    // here.
    if (t_self) t_self->exit_code.store(dwExitCode);
    // Unwinds the thread's stack; FinishOnExit in ThreadMain marks it finished.
    pthread_exit(nullptr);
}

HANDLE WINAPI GetCurrentThread(void) { return kCurrentThread; }
HANDLE WINAPI GetCurrentProcess(void) { return kCurrentProcess; }
DWORD WINAPI GetCurrentThreadId(void) { return SelfTid(); }
DWORD WINAPI GetCurrentProcessId(void) { return DWORD(getpid()); }

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A thread that can ask about itself is still running, so no lookup is needed.
    if (hThread == kCurrentThread) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto object = hostce::LookupHandleAs<ThreadObject>(hThread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = object->state->finished.load() ? object->state->exit_code.load() : STILL_ACTIVE;
    return TRUE;
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
    if (nPriority < THREAD_PRIORITY_TIME_CRITICAL || nPriority > THREAD_PRIORITY_IDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return RecordPriority(hThread, "SetThreadPriority", nPriority, kLevelBase + nPriority);
}

int WINAPI GetThreadPriority(HANDLE hThread) {
    DWORD tid = TidOf(hThread);
    if (!tid) return THREAD_PRIORITY_ERROR_RETURN;
    int ce = RecordedCePriority(tid);
    // CE priorities above the eight Win32 levels are reported as the highest level: 100 gives
    // THREAD_PRIORITY_TIME_CRITICAL, while 253 gives 5. A thread without a record has 251 and so
    // reports 3.
    return ce < kLevelBase ? THREAD_PRIORITY_TIME_CRITICAL : ce - kLevelBase;
}

BOOL WINAPI CeSetThreadPriority(HANDLE hThread, int nPriority) {
    if (InjectedFailure("CeSetThreadPriority", ERROR_INVALID_HANDLE)) return FALSE;
    if (nPriority < 0 || nPriority > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return RecordPriority(hThread, "CeSetThreadPriority", nPriority, nPriority);
}

int WINAPI CeGetThreadPriority(HANDLE hThread) {
    DWORD tid = TidOf(hThread);
    return tid ? RecordedCePriority(tid) : THREAD_PRIORITY_ERROR_RETURN;
}

namespace hostce::kernel {

int CePriorityOf(DWORD thread_id) { return RecordedCePriority(thread_id); }

std::vector<PriorityChange> PriorityChanges() {
    auto& t = PriorityTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads add
    // changes.
    return t.changes;
}

// Unlike TidOf, it does not translate the pseudo-handle and sets no error itself; 0 alone reports
// failure.
DWORD ThreadIdOf(HANDLE thread) {
    auto object = LookupHandleAs<ThreadObject>(thread);
    if (!object) return 0;
    std::lock_guard<std::mutex> lock(object->state->mutex);
    return object->state->tid;
}

}  // namespace hostce::kernel
