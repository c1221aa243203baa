// Benchmarks: the cost of sending a message on the same thread and to another thread (the scan
// trigger thread's path to the test page), and of posting and retrieving one.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <thread>

#include "support/temp_device.h"

namespace {

// The answer differs from its input, so each benchmark can feed a result into the next send and no
// call can be dropped or reused.
LRESULT CALLBACK Echo(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_USER) return LRESULT(wparam + 1);
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND MakeEchoWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Echo;
    wc.lpszClassName = u"Echo";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"Echo", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

void BM_SendSameThread(benchmark::State& state) {
    testing_support::TempDevice device;
    HWND w = MakeEchoWindow();
    WPARAM n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = WPARAM(SendMessageW(w, WM_USER, n, 0)));
}
BENCHMARK(BM_SendSameThread);

void BM_SendAcrossThreads(benchmark::State& state) {
    testing_support::TempDevice device;
    HWND w = nullptr;
    std::atomic<bool> ready{false};
    // A window belongs to the thread that makes it, so it is created here and every send has to be
    // served by this thread's message loop.
    std::thread ui([&] {
        w = MakeEchoWindow();
        // Set after the handle is stored; the atomic flag makes the handle visible to the waiting
        // thread.
        ready = true;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    while (!ready) std::this_thread::yield();
    WPARAM n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = WPARAM(SendMessageW(w, WM_USER, n, 0)));
    // PostQuitMessage would reach only the calling thread, so the quit message is posted to the
    // window's thread, where GetMessageW returns 0 and ends the loop.
    PostMessageW(w, WM_QUIT, 0, 0);
    ui.join();
}
// Part of the work runs on the other thread, which this thread's CPU time would miss.
BENCHMARK(BM_SendAcrossThreads)->UseRealTime();

void BM_PostAndRetrieve(benchmark::State& state) {
    testing_support::TempDevice device;
    HWND w = MakeEchoWindow();
    MSG msg;
    for (auto _ : state) {
        // One message in and one out per round, so the queue does not grow.
        PostMessageW(w, WM_USER, 0, 0);
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        DispatchMessageW(&msg);
    }
}
BENCHMARK(BM_PostAndRetrieve);

}  // namespace
