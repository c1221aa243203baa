// Test support: records the messages that test windows receive, for comparison with expected
// tables (in the manner of Wine's message sequence tests), and helpers to run a UI thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace window_test {

// One received message. `detail` holds what identifies the message beyond its number: the
// flags of WM_WINDOWPOS*, the notification code of WM_COMMAND (high word of wParam) and
// WM_NOTIFY, the activation state of WM_ACTIVATE; 0 otherwise.
struct Seen {
    std::string window;
    UINT message;
    long long detail = 0;
    bool operator==(const Seen&) const = default;
};

inline std::string MessageName(UINT m) {
    static const std::map<UINT, const char*> names = {
        {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"}, {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"}, {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_SETTINGCHANGE, "WM_SETTINGCHANGE"},
        {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"}, {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
        {WM_NOTIFY, "WM_NOTIFY"}, {WM_INITDIALOG, "WM_INITDIALOG"}, {WM_COMMAND, "WM_COMMAND"},
        {WM_SETFONT, "WM_SETFONT"}, {WM_USER, "WM_USER"}, {WM_APP, "WM_APP"},
    };
    auto it = names.find(m);
    if (it != names.end()) return it->second;
    std::ostringstream out;
    out << "0x" << std::hex << m;
    return out.str();
}

inline std::string Format(const std::vector<Seen>& seq) {
    std::ostringstream out;
    for (size_t i = 0; i < seq.size(); ++i)
        out << "  [" << i << "] " << seq[i].window << ' ' << MessageName(seq[i].message) << " detail=0x" << std::hex
            << seq[i].detail << std::dec << '\n';
    return out.str();
}

// Compares sequences and prints both in full, with the first differing row.
inline ::testing::AssertionResult SameSequence(const std::vector<Seen>& expected, const std::vector<Seen>& actual) {
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    if (i == expected.size() && i == actual.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sequences differ at row " << i << "\nexpected:\n"
                                         << Format(expected) << "actual:\n" << Format(actual);
}

// The recorder: windows of the class "Recorded" (and dialogs using RecordingDialogProc) log
// every message under the name given with Name().
class Recorder {
public:
    static Recorder& Get() {
        static Recorder r;
        return r;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }
    void Name(HWND hwnd, std::string name) {
        std::lock_guard<std::mutex> lock(mutex_);
        names_[hwnd] = std::move(name);
    }
    // Only the messages in `filter` (all when empty), in order.
    std::vector<Seen> Take(const std::vector<UINT>& filter = {}) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Seen> out;
        for (auto& s : seen_)
            if (filter.empty() || std::find(filter.begin(), filter.end(), s.message) != filter.end()) out.push_back(s);
        seen_.clear();
        return out;
    }
    void Log(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        long long detail = 0;
        if ((msg == WM_WINDOWPOSCHANGED || msg == WM_WINDOWPOSCHANGING) && lparam)
            detail = reinterpret_cast<const WINDOWPOS*>(lparam)->flags;
        else if (msg == WM_COMMAND) detail = HIWORD(wparam);
        else if (msg == WM_NOTIFY && lparam) detail = int(reinterpret_cast<const NMHDR*>(lparam)->code);
        else if (msg == WM_ACTIVATE) detail = LOWORD(wparam);
        else if (msg == WM_SETTINGCHANGE || msg == WM_SHOWWINDOW) detail = (long long)wparam;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = names_.find(hwnd);
        seen_.push_back(Seen{it == names_.end() ? "?" : it->second, msg, detail});
        if (hook_) hook_(hwnd, msg, wparam, lparam);
    }
    // Extra behaviour of recorded windows: returns true when it handled the message (its
    // result in *result).
    using Behaviour = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
    void SetBehaviour(Behaviour b) {
        std::lock_guard<std::mutex> lock(mutex_);
        behaviour_ = std::move(b);
    }
    Behaviour GetBehaviour() {
        std::lock_guard<std::mutex> lock(mutex_);
        return behaviour_;
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::map<HWND, std::string> names_;
    std::function<void(HWND, UINT, WPARAM, LPARAM)> hook_;
    Behaviour behaviour_;
};

inline LRESULT CALLBACK RecordedProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    Recorder::Get().Log(hwnd, msg, wparam, lparam);
    LRESULT result = 0;
    if (auto b = Recorder::Get().GetBehaviour(); b && b(hwnd, msg, wparam, lparam, &result)) return result;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

inline BOOL CALLBACK RecordingDialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    Recorder::Get().Log(hwnd, msg, wparam, lparam);
    LRESULT result = 0;
    if (auto b = Recorder::Get().GetBehaviour(); b && b(hwnd, msg, wparam, lparam, &result)) return BOOL(result);
    return FALSE;
}

inline void RegisterRecordedClass() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordedProc;
    wc.lpszClassName = u"Recorded";
    RegisterClassW(&wc);
}

inline HWND MakeWindow(const char* name, DWORD style, HWND parent = nullptr, int id = 0, const char16_t* title = u"",
                       DWORD ex_style = 0) {
    RegisterRecordedClass();
    HWND h = CreateWindowExW(ex_style, u"Recorded", title, style, 0, 0, 100, 50, parent,
                             reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    Recorder::Get().Name(h, name);
    return h;
}

// A UI thread: runs `setup` and then a message loop until WM_QUIT; Stop() posts the quit.
class UiThread {
public:
    explicit UiThread(std::function<void()> setup) {
        std::mutex m;
        std::condition_variable cv;
        bool ready = false;
        thread_ = std::thread([&, setup] {
            id_ = GetCurrentThreadIdForTest();
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue before anyone posts
            setup();
            {
                std::lock_guard<std::mutex> lock(m);
                ready = true;
            }
            cv.notify_all();
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        });
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return ready; });
    }
    ~UiThread() { Stop(); }
    void Stop() {
        if (!thread_.joinable()) return;
        PostThreadMessageW(id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    DWORD id() const { return id_; }
    static DWORD GetCurrentThreadIdForTest() { return DWORD(syscall(SYS_gettid)); }

private:
    std::thread thread_;
    DWORD id_ = 0;
};

}  // namespace window_test
