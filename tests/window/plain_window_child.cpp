// A program of the device with a window and no automation: it links the window system alone
// (no server can start in it). Its window "PlainChild"/"Across" counts the characters it gets
// in event "PlainKeys"'s data; "q" closes it and ends the program. Set event "PlainReady" once
// the window is up. Ends by itself after a minute, so a failed test leaves nothing behind long.
#include <windows.h>

namespace {

HANDLE keys;

LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CHAR:
        SetEventData(keys, GetEventData(keys) + 1);
        if (wParam == 'q') DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

DWORD WINAPI CloseLater(LPVOID window) {
    Sleep(60000);
    PostMessageW(static_cast<HWND>(window), WM_CLOSE, 0, 0);
    return 0;
}

}  // namespace

int main() {
    keys = CreateEventW(NULL, TRUE, FALSE, u"PlainKeys");
    WNDCLASSW cls{};
    cls.lpfnWndProc = Procedure;
    cls.lpszClassName = u"PlainChild";
    if (!keys || !RegisterClassW(&cls)) return 2;
    HWND window = CreateWindowExW(0, u"PlainChild", u"Across", WS_VISIBLE, 0, 26, 480, 588, NULL, NULL, NULL, NULL);
    if (!window) return 3;
    CloseHandle(CreateThread(NULL, 0, CloseLater, window, 0, NULL));
    HANDLE ready = CreateEventW(NULL, FALSE, FALSE, u"PlainReady");
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CloseHandle(ready);
    CloseHandle(keys);
    return 0;
}
