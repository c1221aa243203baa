// The focused application of a Wine run: a window that records every key message it receives,
// one line per message in <Windows folder>\keys.log: "down VK", "up VK" or "char CODE".
#include <windows.h>

#include <cstdio>

namespace {

FILE* g_log = nullptr;

void Record(const char* kind, WPARAM value) {
    std::fprintf(g_log, "%s %u\n", kind, unsigned(value));
    std::fflush(g_log);
}

LRESULT CALLBACK RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        Record("down", wParam);
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        Record("up", wParam);
        return 0;
    case WM_CHAR:
        Record("char", wParam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    wchar_t path[MAX_PATH];
    GetWindowsDirectoryW(path, MAX_PATH);
    wcscat(path, L"\\keys.log");
    g_log = _wfopen(path, L"w");
    if (!g_log) return 1;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecorderProc;
    wc.hInstance = instance;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = L"KeyRecorder";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"KeyRecorder", L"Key recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 26, 480,
                                  588, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    SetForegroundWindow(window);
    SetFocus(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
