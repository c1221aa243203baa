// REVozo: the maker's home screen, as a stand-in. It holds "REVOZO_RELOAD" open from its start,
// reads its four "App%u" entries under HKLM "Software\\Corvane\\REVozo\\Apps" at its start and
// again on each signal, counts the signals, and publishes what it shows
// (home_screen_view.h). It shows the entries in a full-screen window of its own, which takes
// part in the device's order of windows: whenever no other program's window is in front, the
// home screen is. Like every program of the handheld, it ends when its device directory
// disappears.
#include <strings.h>
#include <unistd.h>

#include <string>

#include <windows.h>

#include "home_screen_view.h"
#include "hostce/kernel.h"
#include "hostce/process_identity.h"
#include "hostce/registry_tools.h"
#include "hostce/window.h"

namespace {

constexpr char16_t kReloadEvent[] = u"REVOZO_RELOAD";
constexpr char16_t kClassName[] = u"REVozo";
constexpr char16_t kTitle[] = u"Home";
constexpr UINT kReloadMessage = WM_USER + 1;
// The entries' labels: ids 101 to 104, one row each below the title line.
constexpr int kFirstEntryId = 101;
constexpr int kRowHeight = 48;
constexpr int kMargin = 16;

home_screen::View g_view;
HWND g_window = nullptr;
HANDLE g_reload = nullptr;

void ReadEntries(home_screen::View* view) {
    view->entries = {};
    auto apps = hostce::registry::Snapshot(HKEY_LOCAL_MACHINE, "Software\\Corvane\\REVozo\\Apps");
    if (!apps) return;
    for (const auto& value : apps->front().values)
        for (int i = 0; i < home_screen::kEntries; ++i)
            if (strcasecmp(value.name.c_str(), ("App" + std::to_string(i + 1)).c_str()) == 0)
                view->entries[size_t(i)] = hostce::registry::StringData(value.data);
}

uint32_t SetsSoFar() {
    auto event = hostce::kernel::FindEvent(kReloadEvent);
    return event ? event->sets : 0;
}

// Each entry's label: "App1: <entry>", or "App1: (none)" for an entry without a value.
void ShowEntries() {
    for (int i = 0; i < home_screen::kEntries; ++i) {
        const auto& entry = g_view.entries[size_t(i)];
        std::u16string label = u"App" + std::u16string(1, char16_t(u'1' + i)) + u": " + (entry ? *entry : u"(none)");
        SetDlgItemTextW(g_window, kFirstEntryId + i, label.c_str());
    }
}

void Reload() {
    g_view.sets_seen = SetsSoFar();
    ++g_view.reloads;
    ReadEntries(&g_view);
    ShowEntries();
    home_screen::Publish(g_view);
}

LRESULT CALLBACK HomeProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == kReloadMessage) {
        Reload();
        return 0;
    }
    if (msg == WM_SETTINGCHANGE && wparam == SETTINGCHANGE_RESET) {
        // The screen turned: the home screen fills it again, its rows as wide as it.
        int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        int top = hostce::window::kTaskbarHeight;
        MoveWindow(hwnd, 0, top, width, height - top, TRUE);
        for (int i = 0; i < home_screen::kEntries; ++i)
            MoveWindow(GetDlgItem(hwnd, kFirstEntryId + i), kMargin, kMargin + i * kRowHeight, width - 2 * kMargin,
                       kRowHeight - 8, TRUE);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Waits for the reload signals on a thread of its own, so that the window's thread keeps
// taking its messages.
DWORD WINAPI WatchReloads(LPVOID) {
    for (;;) {
        if (WaitForSingleObject(g_reload, INFINITE) != WAIT_OBJECT_0) return 1;
        PostMessageW(g_window, kReloadMessage, 0, 0);
    }
}

bool MakeWindow(HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HomeProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc)) return false;
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    int top = hostce::window::kTaskbarHeight;
    g_window = CreateWindowExW(0, kClassName, kTitle, WS_VISIBLE, 0, top, width, height - top, nullptr, nullptr,
                               instance, nullptr);
    if (!g_window) return false;
    for (int i = 0; i < home_screen::kEntries; ++i)
        CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_LEFT, kMargin, kMargin + i * kRowHeight,
                        width - 2 * kMargin, kRowHeight - 8, g_window, reinterpret_cast<HMENU>(uintptr_t(kFirstEntryId + i)),
                        instance, nullptr);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    g_reload = CreateEventW(NULL, FALSE, FALSE, kReloadEvent);
    if (!g_reload) return 1;
    g_view.pid = int(getpid());
    g_view.start_time = hostce::ProcessStartTime(g_view.pid).value_or(0);
    g_view.sets_at_start = g_view.sets_seen = SetsSoFar();
    ReadEntries(&g_view);
    if (!MakeWindow(instance)) return 1;
    ShowEntries();
    home_screen::Publish(g_view);
    HANDLE watcher = CreateThread(nullptr, 0, WatchReloads, nullptr, 0, nullptr);
    if (!watcher) return 1;
    CloseHandle(watcher);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}
