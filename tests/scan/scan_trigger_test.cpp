// The scan trigger thread: one scan per press, the held button sampled every 25 ms, discarded
// triggers, the test page hand-off, its end on the kill event, its start failures, and one
// whole scan started by the TagTrigger program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/resource.h"
#include "device/buttons.h"
#include "hostce/instruments.h"
#include "hostce/ce_paths.h"
#include "hostce/faults.h"
#include "scan/scan_fixture.h"
#include "scan/scan_trigger.h"
#include "support/poll_until.h"

namespace {

using namespace scan_test;
using namespace std::chrono_literals;

// The number of scans that reached the module so far.
size_t Scans() { return CallsNamed("SkyeTek_WakeReader").size(); }

// The thread is idle when it waits for a trigger without a time limit: while it follows a
// held button it waits 25 ms at a time, and while it scans it does not wait at all.
bool BecomesIdle() {
    return testing_support::PollUntil([] { return hostce::kernel::FindEvent(u"TagTriggerEvent")->untimed_waiters > 0; });
}

class ScanTrigger : public ScanFixture {
protected:
    void SetUp() override {
        ScanFixture::SetUp();
        device::buttons::ReleaseButton();
        device::rfid::PlaceTag(kTag);
        BeepOnBad = BeepOnGood = FALSE;
        trigger_ = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
        kill_ = CreateEventW(NULL, FALSE, FALSE, TEXT("KillScanThread"));
        end_ = CreateEventW(NULL, FALSE, FALSE, TEXT("RfidEndScan"));
    }
    void TearDown() override {
        if (thread_) Stop();
        CloseHandle(trigger_);
        CloseHandle(kill_);
        CloseHandle(end_);
        ScanFixture::TearDown();
    }
    void Start() {
        thread_ = CreateThread(NULL, 0, ScanTriggerThread, NULL, 0, NULL);
        ASSERT_NE(thread_, nullptr);
    }
    // Ends the thread through its kill event; its exit code.
    DWORD Stop() {
        SetEvent(kill_);
        DWORD code = 0xdead;
        WaitForSingleObject(thread_, INFINITE);
        GetExitCodeThread(thread_, &code);
        CloseHandle(thread_);
        thread_ = NULL;
        return code;
    }
    // Presses once the thread waits for the press, and waits for the scan's end event. A
    // trigger set earlier would be discarded by the reset before the thread's wait.
    void TriggerAndWaitForScan() {
        ASSERT_TRUE(BecomesIdle());
        SetEvent(trigger_);
        ASSERT_EQ(WaitForSingleObject(end_, INFINITE), WAIT_OBJECT_0);
    }
    HANDLE thread_ = NULL, trigger_ = NULL, kill_ = NULL, end_ = NULL;
};

TEST_F(ScanTrigger, AShortPressGivesOneScanAndTheThreadStaysIdle) {
    Start();
    TriggerAndWaitForScan();
    ASSERT_TRUE(BecomesIdle());
    EXPECT_EQ(Scans(), 1u);
    EXPECT_EQ(TypedText(), kTag);
    // Idle: the next press scans again at once.
    TriggerAndWaitForScan();
    EXPECT_EQ(Scans(), 2u);
    EXPECT_EQ(Stop(), 0u);
    EXPECT_LINES(DebugLines(), (Lines{"Found tag: E200\r\n", "Found tag: E200\r\n", "ScanThread exiting\r\n"}), "debug");
}

TEST_F(ScanTrigger, AHeldPressGivesOneScanAndIsSampledEvery25msUntilRelease) {
    ScanButton = 2;
    device::buttons::HoldButton(2);
    Start();
    DWORD start = GetTickCount();
    TriggerAndWaitForScan();
    // Held for two seconds after the scan, with more triggers arriving meanwhile.
    for (int i = 0; i < 5; ++i) SetEvent(trigger_);
    ASSERT_TRUE(testing_support::PollUntil([&] { return GetTickCount() - start >= 2000; }));
    for (int i = 0; i < 5; ++i) SetEvent(trigger_);
    EXPECT_EQ(Scans(), 1u);
    device::buttons::ReleaseButton();
    ASSERT_TRUE(BecomesIdle());
    DWORD sampled = GetTickCount() - start;
    EXPECT_GE(sampled, 2000u);
    EXPECT_EQ(sampled % 25, 0u) << "device time moved other than by 25 ms samples: " << sampled;
    EXPECT_EQ(Scans(), 1u);
    // Released: the next press scans.
    TriggerAndWaitForScan();
    EXPECT_EQ(Scans(), 2u);
    EXPECT_EQ(TypedText(), u"E200E200");
}

TEST_F(ScanTrigger, ScanButtonChangedWhileHeldIsComparedAfresh) {
    ScanButton = 3;
    device::buttons::HoldButton(3);
    Start();
    TriggerAndWaitForScan();
    SetSetting(&ScanButton, 1);  // the register still shows button 3, while the thread samples it
    ASSERT_TRUE(BecomesIdle()) << "still sampling against the old scan button";
    TriggerAndWaitForScan();
    EXPECT_EQ(Scans(), 2u);
}

TEST_F(ScanTrigger, TriggersDuringAScanAreDiscarded) {
    hostce::window::SetMessageBoxPolicy({});  // the read error's box holds the scan open
    hostce::InjectFault("SkyeTek_GetTags");
    Start();
    ASSERT_TRUE(BecomesIdle());
    SetEvent(trigger_);
    HWND box = hostce::instruments::WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    SetEvent(trigger_);
    SetEvent(trigger_);
    SetEvent(kill_);  // a stale trigger would be found before the kill, the lower index
    ASSERT_TRUE(hostce::instruments::AnswerMessageBox(IDOK, box));
    WaitForSingleObject(thread_, INFINITE);
    DWORD code = 0xdead;
    GetExitCodeThread(thread_, &code);
    CloseHandle(thread_);
    thread_ = NULL;
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(Scans(), 1u);
    EXPECT_EQ(hostce::window::MessageBoxes().size(), 1u);
}

// A stand-in for the test page: a window on its own thread whose command 1303 runs the page's
// scan with its edit box.
struct TestPage {
    HWND page = nullptr, edit = nullptr;
    DWORD thread = 0;
    std::atomic<int> commands{0};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD scanThread = 0;
};
TestPage* g_page = nullptr;

LRESULT CALLBACK TestPageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_TEST_SCAN && g_page) {
        g_page->wParam = wParam, g_page->lParam = lParam, g_page->scanThread = GetCurrentThreadId();
        // Counted before the scan: its end event, the test's cue, is the scan's last step.
        ++g_page->commands;
        RunScan(hwnd, g_page->edit);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(ScanTrigger, WithTheTestPageShownTheScanRunsOnThePagesThread) {
    TestPage page;
    g_page = &page;
    std::atomic<bool> ready{false}, quit{false};
    std::thread ui([&] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = TestPageProc;
        wc.lpszClassName = TEXT("TestPageStandIn");
        RegisterClassW(&wc);
        page.page = CreateWindowExW(0, TEXT("TestPageStandIn"), TEXT(""), WS_POPUP, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
        page.edit = CreateWindowExW(0, TEXT("Edit"), TEXT(""), WS_CHILD, 0, 0, 90, 90, page.page, NULL, NULL, NULL);
        page.thread = GetCurrentThreadId();
        ready = true;
        MSG msg;
        while (!quit) {
            if (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            else std::this_thread::sleep_for(1ms);
        }
        DestroyWindow(page.page);
    });
    ASSERT_TRUE(testing_support::PollUntil([&] { return ready.load(); }));
    SetTestPageWindow(page.page);
    Start();
    TriggerAndWaitForScan();
    EXPECT_EQ(page.commands, 1);
    EXPECT_EQ(page.wParam, WPARAM(IDC_TEST_SCAN));
    EXPECT_EQ(page.lParam, 0);
    EXPECT_EQ(page.scanThread, page.thread);
    WCHAR text[64] = {};
    GetWindowTextW(page.edit, text, 64);
    EXPECT_EQ(std::u16string(text), kTag);
    EXPECT_TRUE(device::ReadInputEvents().empty()) << "typed as well";
    // The page hidden again: the next press types.
    SetTestPageWindow(NULL);
    TriggerAndWaitForScan();
    EXPECT_EQ(page.commands, 1);
    EXPECT_EQ(TypedText(), kTag);
    Stop();
    quit = true;
    ui.join();
    g_page = nullptr;
}

TEST_F(ScanTrigger, TheKillEventEndsTheThreadAndReleasesEverything) {
    Start();
    ASSERT_TRUE(testing_support::PollUntil([] { return device::buttons::MappedButtonRegisters() == 1; }));
    EXPECT_EQ(Stop(), 0u);
    EXPECT_EQ(device::buttons::MappedButtonRegisters(), 0);
    EXPECT_EQ(hostce::kernel::FindEvent(u"TagTriggerEvent")->handles, 1u) << "the thread kept its trigger handle";
    EXPECT_EQ(hostce::kernel::FindEvent(u"KillScanThread")->handles, 1u) << "the thread kept its kill handle";
    EXPECT_LINES(DebugLines(), Lines{"ScanThread exiting\r\n"}, "debug");
    EXPECT_EQ(Scans(), 0u);
    bool raised = false;
    for (const auto& change : hostce::kernel::PriorityChanges())
        raised |= change.call == "SetThreadPriority" && change.value == THREAD_PRIORITY_ABOVE_NORMAL;
    EXPECT_TRUE(raised);
}

TEST_F(ScanTrigger, WithoutItsEventsOrItsRegisterTheThreadEndsAtOnce) {
    // Each row: the call made to fail and how many of its calls go through first.
    const struct {
        const char* call;
        int skip;
    } rows[] = {{"CreateEventW", 0}, {"CreateEventW", 1}, {"MmMapIoSpace", 0}};
    for (const auto& row : rows) {
        hostce::debug::ClearRecordedLines();
        hostce::InjectFault(row.call, 0, 1, row.skip);
        HANDLE thread = CreateThread(NULL, 0, ScanTriggerThread, NULL, 0, NULL);
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(thread, INFINITE);
        DWORD code = 0;
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        std::string name = std::string(row.call) + " after " + std::to_string(row.skip);
        EXPECT_EQ(code, 1u) << name;
        EXPECT_LINES(DebugLines(), Lines{"ERROR starting ScanThread\r\n"}, name);
        EXPECT_EQ(device::buttons::MappedButtonRegisters(), 0) << name;
        EXPECT_EQ(hostce::kernel::FindEvent(u"TagTriggerEvent")->handles, 1u) << name;
        EXPECT_EQ(hostce::kernel::FindEvent(u"KillScanThread")->handles, 1u) << name;
        hostce::ClearFaults();
    }
    EXPECT_EQ(Scans(), 0u);
}

// The whole road on the host: the TagTrigger program, as its own process, sets the trigger;
// the thread in this process scans and types the tag into the device's input stream.
class EndToEnd : public ScanFixture {
protected:
    void SetUp() override { SetUpScan(false); }
};

TEST_F(EndToEnd, TagTriggerMakesTheThreadTypeTheRecord) {
    auto host = *hostce::CePathToHost(u"\\Windows\\TagTrigger.exe");
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::create_symlink(TAGTRIGGER, host);
    device::buttons::ReleaseButton();
    device::rfid::PlaceTag(kTag);
    BeepOnGood = FALSE;
    DataFormat = 1;
    DataSuffix1 = ELEMENT_CARRIAGE_RETURN;
    HANDLE end = CreateEventW(NULL, FALSE, FALSE, TEXT("RfidEndScan"));
    HANDLE kill = CreateEventW(NULL, FALSE, FALSE, TEXT("KillScanThread"));
    HANDLE thread = CreateThread(NULL, 0, ScanTriggerThread, NULL, 0, NULL);
    ASSERT_TRUE(testing_support::PollUntil([] { return hostce::kernel::FindEvent(u"TagTriggerEvent").has_value(); }));

    // The thread discards a trigger that comes before it first waits: run TagTrigger, as a
    // user presses again, until a scan has begun.
    for (int run = 0; run < 100 && Scans() == 0; ++run) {
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(u"\\Windows\\TagTrigger.exe", NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
        WaitForSingleObject(pi.hProcess, 20000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        if (WaitForSingleObject(end, 50) == WAIT_OBJECT_0) break;
    }
    ASSERT_EQ(Scans(), 1u);

    ASSERT_TRUE(testing_support::PollUntil([] { return hostce::kernel::FindEvent(u"RfidEndScan")->data == 1; }));
    auto decoded = device::DecodeUsLayout(device::ReadInputEvents());
    EXPECT_EQ(hostce::ToUtf8(decoded.text), "E200\r");
    EXPECT_TRUE(decoded.anomalies.empty());
    SetEvent(kill);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(kill);
    CloseHandle(end);
}

}  // namespace
