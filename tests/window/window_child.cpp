// A windowed device program for the cross-process automation tests:
//   serve   prints "window child serve", shows its main window "Child Title" (class TwChild)
//           with buttons 1001 "Press" (shows an OK/Cancel box "Pressed") and 1002 "Quit" (ends
//           with exit code 7), and an owned popup "Popup"; the main window is in front. Ends
//           by itself after a minute, so a failed test leaves no process behind for long.
#include <windows.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "hostce/utf.h"

namespace {

constexpr int kPressId = 1001;
constexpr int kQuitId = 1002;
constexpr int kQuitCode = 7;

LRESULT CALLBACK ChildWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wparam) == kPressId) MessageBoxW(hwnd, u"Pressed", u"Child", MB_OKCANCEL);
        if (LOWORD(wparam) == kQuitId) PostQuitMessage(kQuitCode);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

HWND Button(HWND parent, const char16_t* text, int id, int y) {
    return CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, y, 100, 30, parent,
                           reinterpret_cast<HMENU>(uintptr_t(id)), NULL, NULL);
}

int Serve() {
    std::printf("window child serve\n");
    std::fflush(stdout);
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        _exit(9);
    }).detach();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ChildWindowProc;
    wc.lpszClassName = u"TwChild";
    if (!RegisterClassW(&wc)) return 2;
    HWND main = CreateWindowExW(0, u"TwChild", u"Child Title", WS_POPUP | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, NULL, NULL);
    if (!main || !Button(main, u"Press", kPressId, 10) || !Button(main, u"Quit", kQuitId, 50)) return 3;
    if (!CreateWindowExW(0, u"TwChild", u"Popup", WS_POPUP | WS_VISIBLE, 20, 100, 200, 100, main, NULL, NULL, NULL))
        return 4;
    SetForegroundWindow(main);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int) {
    if (hostce::ToUtf8(lpCmdLine) == "serve") return Serve();
    return 1;
}
