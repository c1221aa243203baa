// Per-thread message queues: sending across threads, posting, retrieval, modal loops.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "ce/kernel.h"
#include "ce/time.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/window.h"
#include "window_state.h"

namespace hostce::win {
namespace {

// One mutex guards the windows, the queues and the rest of the shared state. Each thread gets a
// queue from CurrentQueue on first need; other threads append to it and signal its cv, and Fetch
// empties it in a fixed order: sent messages, posted ones, quit, then paint. A second condition,
// S().changed, wakes those who watch a thread from outside, such as WaitForInput. The mutex is not
// recursive: functions ending in Locked expect it held, and window procedures are called with it
// released because they call back into these functions.
std::mutex g_mutex;

// Completes every message still waiting in a queue that will never handle it.
void AbandonSentLocked(Queue& q) {
    // Marking them done is what frees the senders: each loops in SendToOtherThread until done is
    // set, and would otherwise wait forever for a thread that no longer answers.
    for (auto& sm : q.sent) {
        sm->done = true;
        if (sm->reply) sm->reply->notify_all();
    }
    q.sent.clear();
}

void LoadDeviceScreen(State& s) {
    auto screen = hostce::window::DeviceScreen();
    s.screen_w = screen.width;
    s.screen_h = screen.height;
}

void ResetLocked(State& s) {
    // Senders are released first, while the queues that hold their messages still exist.
    for (auto& [tid, q] : s.queues) AbandonSentLocked(*q);
    s.queues.clear();
    // Code elsewhere may still hold a WindowPtr, so the flag tells it the window is gone even
    // though the object lives on.
    for (auto& [value, w] : s.windows) w->alive = false;
    s.windows.clear();
    s.z_order.clear();
    s.classes.clear();
    s.foreground = nullptr;
    hostce::windows::WithdrawAll();
    LoadDeviceScreen(s);
    // Makes each thread's cached t_queue stale, so its next CurrentQueue call registers a fresh
    // one.
    ++s.generation;
    s.changed.notify_all();
}

// Forgets the queue of a thread that ends; its windows go with it, as on the platform.
struct QueueOwner {
    ThreadId thread = 0;
    ~QueueOwner() {
        // 0 means this thread never made a queue through CurrentQueue, so there is nothing to
        // remove.
        if (thread == 0) return;
        auto lock = Lock();
        auto& s = S();
        auto it = s.queues.find(thread);
        // After a reset the entry is already gone, and so are the windows.
        if (it == s.queues.end()) return;
        AbandonSentLocked(*it->second);
        s.queues.erase(it);
        for (auto wit = s.windows.begin(); wit != s.windows.end();) {
            if (wit->second->thread == thread) {
                wit->second->alive = false;
                std::erase(s.z_order, wit->second->handle);
                hostce::windows::Withdraw(FromHwnd(wit->second->handle));
                if (s.foreground == wit->second->handle) s.foreground = nullptr;
                wit = s.windows.erase(wit);
            } else {
                ++wit;
            }
        }
        s.changed.notify_all();
    }
};
thread_local QueueOwner t_queue_owner;
// A cache of this thread's entry in S().queues, good only while its generation equals the state's.
thread_local QueuePtr t_queue;

// Needs Lock() held. With a filter, a thread message (null hwnd) never matches. For a button in a
// panel in the filter window, the walk tests the button's parent, then the panel's, and stops
// there. The range includes both ends, and 0 to 0 means no range.
bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
    if (filter && m.hwnd != filter) {
        // A window filter takes the window's children's messages too.
        auto w = FindLocked(m.hwnd);
        bool child = false;
        while (w && !child) {
            child = w->parent == filter;
            w = FindLocked(w->parent);
        }
        if (!child) return false;
    }
    if (min == 0 && max == 0) return true;
    return m.message >= min && m.message <= max;
}

// Handles one message sent to this thread from another; false when there was none.
bool HandleOneSent(Queue& q, std::unique_lock<std::mutex>& lock) {
    if (q.sent.empty()) return false;
    auto sm = q.sent.front();
    // Removed before unlocking, so a nested message loop inside the procedure cannot handle it a
    // second time.
    q.sent.pop_front();
    lock.unlock();
    // A counter, not a flag, because the procedure may itself wait and handle another sent
    // message. Only the queue's own thread touches it here, so it needs no lock.
    ++q.in_send;
    LRESULT result = CallProc(sm->hwnd, sm->msg, sm->wparam, sm->lparam);
    --q.in_send;
    lock.lock();
    // The result is stored before done is set and the sender woken, as the sender reads it as soon
    // as it sees done.
    sm->result = result;
    sm->done = true;
    if (sm->reply) sm->reply->notify_all();
    return true;
}

// A window whose thread will be given WM_PAINT for it once nothing else waits.
// A child of a hidden parent shows nothing, so it gets none.
bool AwaitsPaintLocked(const Window& w) {
    if (!w.needs_paint) return false;
    // The walk goes up through WS_CHILD windows and ends at the first window without that style,
    // so a popup does not depend on its owner's visibility. The raw pointer stays valid because
    // the window map holds the object while the lock is held.
    for (const Window* v = &w; v; v = (v->style & WS_CHILD) ? FindLocked(v->parent).get() : nullptr)
        if (!(v->style & WS_VISIBLE)) return false;
    return true;
}

bool PaintPendingLocked(ThreadId thread) {
    for (auto& [value, w] : S().windows)
        if (w->thread == thread && AwaitsPaintLocked(*w)) return true;
    return false;
}

// The heart of GetMessage/PeekMessage. Sent messages are handled here and never returned;
// WM_PAINT is synthesised for a window that needs painting when nothing
// else waits.
bool Fetch(MSG* out, HWND filter, UINT min, UINT max, bool remove, bool block) {
    // CurrentQueue takes the lock itself, so it must come before Lock().
    QueuePtr q = CurrentQueue();
    auto lock = Lock();
    for (;;) {
        // Starts over after each one, as the procedure ran unlocked and may have posted, destroyed
        // or sent more.
        if (HandleOneSent(*q, lock)) continue;
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (it->msg.hwnd && !FindLocked(it->msg.hwnd)) continue;  // its window is gone
            if (!Matches(it->msg, filter, min, max)) continue;
            *out = it->msg;
            if (remove) {
                // Key state changes when the message is taken, not when it is posted, so a look
                // without removing leaves it alone.
                NoteKeyTakenLocked(it->msg);
                if (it->input) {
                    // Remembers which input this was, so that DispatchMessageW can recognise the
                    // message and report it finished.
                    q->input_taken = it->input;
                    q->input_dispatching = it->input;
                    q->taken_input = it->msg;
                }
                q->posted.erase(it);
            }
            return true;
        }
        // Posted messages of dead windows are dropped once nothing before them matched.
        std::erase_if(q->posted, [](const Posted& p) { return p.msg.hwnd && !FindLocked(p.msg.hwnd); });
        // Quit is a flag looked at only after the posted messages, so messages posted after
        // PostQuitMessage still come out before WM_QUIT. A message range holds it back, and a look
        // without removing leaves it set.
        if (q->quit && (min == 0 && max == 0)) {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = WPARAM(q->quit_code);
            if (remove) q->quit = false;
            return true;
        }
        if (min == 0 && max == 0 ? true : (WM_PAINT >= min && WM_PAINT <= max)) {
            for (auto& [value, w] : S().windows) {
                if (w->thread != q->thread || !AwaitsPaintLocked(*w)) continue;
                if (filter && w->handle != filter) continue;
                *out = MSG{};
                out->hwnd = w->handle;
                out->message = WM_PAINT;
                // Taken, it is validated (set again by InvalidateRect; BeginPaint validates);
                // a look without taking leaves it in place.
                if (remove) w->needs_paint = false;
                return true;
            }
        }
        if (!block) return false;
        // Tells watchers in WaitForInput and WaitForThreadIdle that this thread has nothing to do.
        // They sleep on changed, so they must be woken to see it. The loop then checks everything
        // again, which also covers spurious wakeups.
        q->waiting = true;
        S().changed.notify_all();
        q->cv.wait(lock);
        q->waiting = false;
    }
}

}  // namespace

std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(g_mutex); }

State& S() {
    // Never deleted, so QueueOwner destructors can still use it while the process exits.
    static State* state = [] {
        auto* s = new State;
        LoadDeviceScreen(*s);
        RegisterHostReset("window", [] {
            auto lock = Lock();
            ResetLocked(S());
            // Runs after ResetLocked, which empties the class list, and with the lock still held,
            // so it must not take it.
            RegisterSystemClasses();
        });
        return s;
    }();
    return *state;
}

ThreadId CurrentThread() { return ThreadId(syscall(SYS_gettid)); }

HWND ToHwnd(uintptr_t value) { return reinterpret_cast<HWND>(value); }
uintptr_t FromHwnd(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

WindowPtr FindLocked(HWND hwnd) {
    auto& s = S();
    auto it = s.windows.find(FromHwnd(hwnd));
    if (it == s.windows.end() || !it->second->alive) return nullptr;
    return it->second;
}

// The returned pointer keeps the object, not the window: once the lock is released, another thread
// may destroy the window and clear alive.
WindowPtr Find(HWND hwnd) {
    auto lock = Lock();
    return FindLocked(hwnd);
}

WindowPtr FindOrFail(HWND hwnd) {
    WindowPtr w = Find(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Null for a thread that has not made a queue yet or has ended, so callers must check.
QueuePtr QueueOfLocked(ThreadId thread) {
    auto& s = S();
    auto it = s.queues.find(thread);
    return it == s.queues.end() ? nullptr : it->second;
}

// Call without the lock. It makes a queue on first use and again after a reset, and setting
// t_queue_owner.thread arms the cleanup for when the thread ends.
QueuePtr CurrentQueue() {
    auto lock = Lock();
    auto& s = S();
    if (!t_queue || t_queue->generation != s.generation) {
        ThreadId me = CurrentThread();
        t_queue = std::make_shared<Queue>();
        t_queue->thread = me;
        t_queue->generation = s.generation;
        s.queues[me] = t_queue;
        t_queue_owner.thread = me;
    }
    return t_queue;
}

// The procedure is copied under the lock and called after its release, so it may send, post or
// destroy windows, its own included. A window already gone gives 0.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WNDPROC proc;
    {
        auto lock = Lock();
        auto w = FindLocked(hwnd);
        if (!w) return 0;
        proc = w->proc;
    }
    return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

// The parent and id are copied out first because SendMessageW takes the lock. A control with id 2
// and code 0 sends wParam 2, which a message box reads as IDCANCEL.
void NotifyParent(HWND control, WORD code) {
    HWND parent;
    int id;
    {
        auto lock = Lock();
        auto w = FindLocked(control);
        if (!w) return;
        parent = w->parent;
        id = w->id;
    }
    if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(control));
}

void PumpPending() {
    MSG msg;
    while (Fetch(&msg, nullptr, 0, 0, true, false)) {
        if (msg.message == WM_QUIT) {
            // Fetch has cleared the quit flag, so it is set again for the outer loop. Returning at
            // once matters: another Fetch here would only find the same WM_QUIT.
            PostQuitMessage(int(msg.wParam));
            return;
        }
        DispatchMessageW(&msg);
    }
}

void RunModalLoop(const std::function<bool()>& done, HWND dialog) {
    MSG msg;
    // done is called without the lock, so it may take it, as the one in MessageBoxW does. It is
    // checked between messages, so an answer given while dispatching ends the loop before the next
    // fetch.
    while (!done()) {
        if (!Fetch(&msg, nullptr, 0, 0, true, true)) continue;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return;
        }
        // Messages the dialog handling uses up, such as keyboard navigation, are neither
        // translated nor dispatched again.
        if (dialog && IsDialogMessageW(dialog, &msg)) continue;
        // Must come before the dispatch of the same key: the WM_CHAR goes to the front of the
        // queue and is fetched next.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Returns the serial to pass to WaitForInput, or 0 when the window or its thread's queue is gone.
// Serials rise by one per input in each queue.
uint64_t PostInput(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto lock = Lock();
    auto w = FindLocked(hwnd);
    QueuePtr q = w ? QueueOfLocked(w->thread) : nullptr;
    if (!q) return 0;
    Posted p;
    p.msg = MSG{hwnd, msg, wparam, lparam, 0, {}};
    p.input = ++q->input_posted;
    q->posted.push_back(std::move(p));
    q->cv.notify_all();
    return q->input_posted;
}

// False means the time ran out. also_done runs with the lock held, so it must not take it.
bool WaitForInput(ThreadId thread, uint64_t serial, int timeout_ms, const std::function<bool()>& also_done) {
    auto lock = Lock();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    return S().changed.wait_until(lock, deadline, [&] {
        if (also_done && also_done()) return true;
        QueuePtr q = QueueOfLocked(thread);
        if (!q) return true;
        if (q->input_done >= serial) return true;
        // Covers input that was taken but never reached DispatchMessageW: the thread has taken it
        // and is now waiting with both queues empty.
        return q->input_taken >= serial && q->waiting && q->posted.empty() && q->sent.empty();
    });
}

// waiting alone is not enough: it stays true after a message is queued until the thread actually
// wakes, so the queues are checked as well.
bool WaitForThreadIdle(ThreadId thread, int timeout_ms, const std::function<bool()>& also_done) {
    auto lock = Lock();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    return S().changed.wait_until(lock, deadline, [&] {
        if (also_done && also_done()) return true;
        QueuePtr q = QueueOfLocked(thread);
        if (!q) return true;  // the thread ended
        // A repaint is queued work too: the thread wakes for it.
        return q->waiting && q->posted.empty() && q->sent.empty() && !PaintPendingLocked(thread);
    });
}

}  // namespace hostce::win

using namespace hostce::win;

namespace {

// Delivers a message to a window of another thread; waits for the result unless notify_only.
LRESULT SendToOtherThread(const WindowPtr& w, UINT msg, WPARAM wparam, LPARAM lparam, bool notify_only) {
    // A notification needs no reply, so the sender needs no queue of its own.
    QueuePtr me = notify_only ? nullptr : CurrentQueue();
    auto lock = Lock();
    QueuePtr target = QueueOfLocked(w->thread);
    if (!target) return 0;
    // Shared with the receiver, so the result can still be read here after the receiver has
    // removed the message from its queue.
    auto sm = std::make_shared<SentMessage>(SentMessage{w->handle, msg, wparam, lparam});
    if (me) sm->reply = &me->cv;
    target->sent.push_back(sm);
    target->cv.notify_all();
    if (notify_only) return 0;
    // While waiting, handle what other threads send to this one, so that two threads sending
    // to each other do not deadlock.
    while (!sm->done) {
        if (HandleOneSent(*me, lock)) continue;
        // The same cv signals both the reply and new messages for this thread, so each wakeup
        // checks for both. waiting is not set here, so a thread blocked on a reply does not count
        // as idle.
        me->cv.wait(lock);
    }
    return sm->result;
}

// A copy, so that procedures run during a broadcast may create or destroy windows without
// upsetting the loop.
std::vector<HWND> TopLevelWindows() {
    auto lock = Lock();
    return S().z_order;
}

}  // namespace

EXTERN_C LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == HWND_BROADCAST) {
        for (HWND top : TopLevelWindows()) SendMessageW(top, Msg, wParam, lParam);
        return 0;
    }
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    // Within one thread the procedure is called directly, ahead of anything queued and without
    // counting for InSendMessage.
    if (w->thread == CurrentThread()) return CallProc(hWnd, Msg, wParam, lParam);
    return SendToOtherThread(w, Msg, wParam, lParam, false);
}

EXTERN_C BOOL WINAPI SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == HWND_BROADCAST) {
        for (HWND top : TopLevelWindows()) SendNotifyMessageW(top, Msg, wParam, lParam);
        return TRUE;
    }
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    // For its own thread this is as synchronous as SendMessageW; only windows of other threads get
    // the message later.
    if (w->thread == CurrentThread()) {
        CallProc(hWnd, Msg, wParam, lParam);
        return TRUE;
    }
    SendToOtherThread(w, Msg, wParam, lParam, true);
    return TRUE;
}

EXTERN_C BOOL WINAPI InSendMessage(void) { return CurrentQueue()->in_send > 0; }

EXTERN_C BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == nullptr) return PostThreadMessageW(CurrentThread(), Msg, wParam, lParam);
    if (hWnd == HWND_BROADCAST) {
        for (HWND top : TopLevelWindows()) PostMessageW(top, Msg, wParam, lParam);
        return TRUE;
    }
    if (hostce::ShouldFail("PostMessageW")) return FALSE;
    ThreadId thread;
    {
        auto lock = Lock();
        auto w = FindLocked(hWnd);
        if (!w) {
            lock.unlock();
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        thread = w->thread;
    }
    if (thread == CurrentThread()) CurrentQueue();  // a window's own thread always has a queue
    auto lock = Lock();
    QueuePtr q = QueueOfLocked(thread);
    if (!q) return FALSE;
    Posted p;
    p.msg = MSG{hWnd, Msg, wParam, lParam, GetTickCount(), {}};
    q->posted.push_back(std::move(p));
    q->cv.notify_all();
    return TRUE;
}

EXTERN_C BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (idThread == CurrentThread()) CurrentQueue();
    auto lock = Lock();
    QueuePtr q = QueueOfLocked(idThread);
    if (!q) {
        lock.unlock();
        // The calling thread never ends up here, since its queue is made above; another thread
        // must have made its own first.
        SetLastError(ERROR_INVALID_PARAMETER);  // a thread without a message queue
        return FALSE;
    }
    Posted p;
    p.msg = MSG{nullptr, Msg, wParam, lParam, GetTickCount(), {}};
    q->posted.push_back(std::move(p));
    q->cv.notify_all();
    return TRUE;
}

// Sets a flag instead of queueing a message, so a second call before the quit is taken only
// replaces the exit code.
EXTERN_C void WINAPI PostQuitMessage(int nExitCode) {
    QueuePtr q = CurrentQueue();
    auto lock = Lock();
    q->quit = true;
    q->quit_code = nExitCode;
    q->cv.notify_all();
}

// Returns -1 on bad arguments, 0 for WM_QUIT and 1 otherwise. As -1 counts as true, a loop that
// only tests for nonzero does not stop on an error.
EXTERN_C BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hWnd && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    Fetch(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, true);
    return lpMsg->message != WM_QUIT;
}

// Even without PM_REMOVE, messages sent from other threads are handled during the call.
EXTERN_C BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    return Fetch(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, false);
}

// Returns once something is posted or a quit is set and leaves it in place. Sent messages are
// handled while waiting and do not end the wait.
EXTERN_C BOOL WINAPI WaitMessage(void) {
    QueuePtr q = CurrentQueue();
    auto lock = Lock();
    while (q->posted.empty() && !q->quit) {
        if (HandleOneSent(*q, lock)) continue;
        q->waiting = true;
        S().changed.notify_all();
        q->cv.wait(lock);
        q->waiting = false;
    }
    return TRUE;
}

EXTERN_C LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg || !lpMsg->hwnd) return 0;
    QueuePtr q = CurrentQueue();
    uint64_t input = 0;
    {
        auto lock = Lock();
        const MSG& t = q->taken_input;
        // Only a copy of the input last taken counts as that input. Clearing input_dispatching
        // lets it be claimed once, so dispatching the same message again reports nothing.
        if (q->input_dispatching && t.hwnd == lpMsg->hwnd && t.message == lpMsg->message && t.wParam == lpMsg->wParam &&
            t.lParam == lpMsg->lParam) {
            input = q->input_dispatching;
            q->input_dispatching = 0;
        }
    }
    LRESULT result = 0;
    if (IsWindow(lpMsg->hwnd)) result = CallProc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    else SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (input) {
        auto lock = Lock();
        // The maximum matters when dispatches nest: if input 4 opens a message box whose loop
        // finishes input 5, input_done is 5 and must not drop to 4 when the outer procedure
        // returns.
        q->input_done = std::max(q->input_done, input);
        S().changed.notify_all();
    }
    return result;
}
