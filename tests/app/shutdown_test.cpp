// Shutdown: its order, the worker threads ended before the hardware is given back (also while a
// scan holds the module in a message box, while a power transition waits for the module, and
// while the scan trigger thread waits for the test page), and threads that never started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <pm.h>

#include "app/app_fixture.h"
#include "hostce/instruments.h"
#include "hostce/faults.h"
#include "hostce/kernel.h"
#include "hostce/power_manager.h"
#include "hostce/registry_tools.h"

namespace {

using namespace app_test;
using namespace std::chrono_literals;

bool EventSignalled(const char16_t* name) {
    auto event = hostce::kernel::FindEvent(name);
    return event && event->signalled;
}

Lines Sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

size_t IndexOf(const Lines& calls, const std::string& call, size_t from = 0) {
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i] == call) return i;
    return calls.size();
}

const Lines kThreadsEnded = Sorted({"ScanThread exiting\r\n", "RFID Power Thread exiting\r\n"});
const Lines kModulePoweredDown = {"SkyeTek_FreeReader(rdr1)", "SkyeTek_FreeDevice(dev1)", "CVSetGPIO(0, 1)",
                                  "CVSetGPIODirection(1, 1)"};

class ProgramShutdown : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        trigger_ = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    }
    void TearDown() override {
        CloseHandle(trigger_);
        AppFixture::TearDown();
    }
    void StartAndClearRecords() {
        ASSERT_TRUE(Start());
        // The workers are in their waits once both hold their kill events.
        ASSERT_TRUE(PollUntil([] {
            auto scan = hostce::kernel::FindEvent(u"KillScanThread");
            auto power = hostce::kernel::FindEvent(u"RFID_KillPowerWatchThread");
            return scan && power;
        }));
        hostce::debug::ClearRecordedLines();
        device::ClearLibraryCalls();
        hostce::registry::StartRecording();
    }
    HANDLE trigger_ = NULL;
};

TEST_F(ProgramShutdown, EndsTheThreadsThenGivesEverythingBackAndQuitsWithZero) {
    ASSERT_EQ(testing_support::PutDword(HKEY_LOCAL_MACHINE, kSettingsKey, u"ScanButton", 1), ERROR_SUCCESS);
    StartAndClearRecords();
    HWND dialog = g_hMainDialog;
    ASSERT_EQ(MappedButton(), std::optional<DWORD>(1));
    hostce::clock::ClearSleeps();

    EXPECT_EQ(Shutdown(), std::optional<WPARAM>(0));

    std::vector<uint32_t> ui_sleeps;
    for (const auto& sleep : hostce::clock::Sleeps())
        if (sleep.thread == GetCurrentThreadId()) ui_sleeps.push_back(sleep.milliseconds);
    EXPECT_EQ(ui_sleeps, std::vector<uint32_t>{2}) << "the 2 ms for the workers to take their kill events";

    EXPECT_LINES(Sorted(DebugLines()), kThreadsEnded, "both workers ended, nothing else printed");
    auto policy = hostce::power::PolicyCalls();
    ASSERT_EQ(policy.size(), 2u);
    EXPECT_EQ(policy[1].data, DWORD(FALSE));
    EXPECT_EQ(hostce::power::UnattendedModeCount(), 0);
    for (const auto& call : hostce::registry::RecordedCalls())
        EXPECT_TRUE(call.key.find("Keybd") != std::string::npos || call.key.find("Shell\\Keys") != std::string::npos)
            << "only the mapping is written back: " << hostce::registry::Describe(call);
    EXPECT_EQ(MappedButton(), std::nullopt);
    EXPECT_LINES(device::LibraryCalls(), kModulePoweredDown, "library calls");
    EXPECT_FALSE(device::rfid::Powered());
    EXPECT_EQ(g_hStringTable, nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(MainWindow(), nullptr);
    for (const auto& window : hostce::instruments::ListWindows())
        EXPECT_NE(window.kind, "menu bar") << "menu bars destroyed";
    // The kill events, the workers' events and queues: nothing is left open.
    EXPECT_EQ(hostce::kernel::LiveObjectCount(), 1u) << "only the test's own trigger event";
}

TEST_F(ProgramShutdown, RightAfterStartEndsWorkersThatMayNotHaveOpenedTheirKillEventsYet) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Shutdown(), std::optional<WPARAM>(0));
    EXPECT_LINES(Sorted(DebugLines()), Sorted({"RFID pod found\r\n", "ScanThread exiting\r\n",
                                               "RFID Power Thread exiting\r\n"}),
                 "debug");
    EXPECT_EQ(hostce::kernel::LiveObjectCount(), 1u) << "only the test's own trigger event";
}

// A scan's read error box holds the module lock until it is answered; a suspend transition
// delivered meanwhile waits for the lock in the power watch. The shutdown must not power the
// module down or delete the lock before both workers are done.
TEST_F(ProgramShutdown, WaitsForAScanHeldInItsMessageBoxAndForAWaitingPowerTransition) {
    for (bool with_transition : {false, true}) {
        SCOPED_TRACE(with_transition ? "scan and power transition" : "scan");
        testing_support::TempDevice device;
        SetUp();
        StartAndClearRecords();
        hostce::window::SetMessageBoxPolicy({});
        hostce::InjectFault("SkyeTek_GetTags", 0, hostce::kFailAlways);
        HWND box = nullptr;
        ASSERT_TRUE(PollUntil([&] {
            SetEvent(trigger_);
            box = hostce::instruments::OpenMessageBox();
            return box != nullptr;
        }));
        if (with_transition) {
            ASSERT_EQ(hostce::power::DeliverTransition(POWER_STATE_UNATTENDED, u"unattended"), 1u);
        }

        // Looks while the shutdown waits: the kill is set, the box still open.
        std::atomic<bool> powered_while_waiting{false}, still_mapped_while_waiting{false};
        size_t calls_while_waiting = 0;
        std::thread answerer([&] {
            PollUntil([] { return EventSignalled(u"KillScanThread"); });
            // The user-interface thread waits for each worker 10 ms of device time at a time, and
            // the manual clock moves with each timed wait: once device time has passed the 2 ms
            // pause after the kill and one such wait, it is waiting for the scan trigger thread
            // (or it has passed the workers and powered the module down).
            DWORD killed_at = GetTickCount();
            PollUntil([&] { return GetTickCount() - killed_at >= 12 || !device::rfid::Powered(); });
            powered_while_waiting = device::rfid::Powered();
            still_mapped_while_waiting = MappedButton().has_value();
            calls_while_waiting = device::LibraryCalls().size();
            hostce::instruments::AnswerMessageBox(IDOK, box);
        });
        EXPECT_EQ(Shutdown(), std::optional<WPARAM>(0));
        answerer.join();

        EXPECT_TRUE(powered_while_waiting);
        EXPECT_TRUE(still_mapped_while_waiting);
        Lines calls = device::LibraryCalls();
        // The scan's read error ends with the module put to sleep; only then is it powered down.
        size_t scan_sleep = IndexOf(calls, "CVSetLEDStatusEx(0, 4)");
        size_t power_down = IndexOf(calls, "CVSetGPIO(0, 1)");
        ASSERT_LT(scan_sleep, calls.size());
        EXPECT_LT(scan_sleep, power_down);
        EXPECT_LE(calls_while_waiting, scan_sleep) << "nothing after the box before it was answered";
        EXPECT_FALSE(device::rfid::Powered());
        EXPECT_EQ(MappedButton(), std::nullopt);

        Lines lines = DebugLines();
        EXPECT_EQ(IndexOf(lines, "g_bSuspended: 1\r\n") < lines.size(), with_transition);
        // Unattended mode: taken at start, given back once, by the power watch or the shutdown.
        auto policy = hostce::power::PolicyCalls();
        ASSERT_EQ(policy.size(), 2u);
        EXPECT_EQ(policy[1].data, DWORD(FALSE));
        EXPECT_EQ(hostce::power::UnattendedModeCount(), 0);
        EXPECT_EQ(device::rfid::Holdings().misuses, 0);
        TearDown();
    }
}

// The test page, shown on the user-interface thread: counts the Scan commands it is sent.
std::atomic<int> g_scanCommands{0};
LRESULT CALLBACK TestPageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_TEST_SCAN) ++g_scanCommands;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(ProgramShutdown, HandlesTheTestPagesScanCommandThatTheTriggerThreadWaitsOn) {
    StartAndClearRecords();
    WNDCLASSW wc{};
    wc.lpfnWndProc = TestPageProc;
    wc.lpszClassName = u"TESTPAGE";
    ASSERT_NE(RegisterClassW(&wc), 0);
    g_scanCommands = 0;
    g_hTestPageWindow = CreateWindowExW(0, u"TESTPAGE", u"", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_NE(g_hTestPageWindow, nullptr);

    // This thread handles no message until the shutdown: the trigger, set once the thread
    // waits for it and taken, leaves the thread waiting in SendMessage.
    ASSERT_TRUE(PollUntil([] { return hostce::kernel::FindEvent(u"TagTriggerEvent")->untimed_waiters > 0; }));
    unsigned takes = hostce::kernel::FindEvent(u"TagTriggerEvent")->takes;
    SetEvent(trigger_);
    ASSERT_TRUE(PollUntil([&] { return hostce::kernel::FindEvent(u"TagTriggerEvent")->takes > takes; }));

    EXPECT_EQ(Shutdown(), std::optional<WPARAM>(0));

    EXPECT_EQ(g_scanCommands, 1) << "sent once, handled while the shutdown waited";
    EXPECT_LINES(Sorted(DebugLines()), kThreadsEnded, "debug");
    EXPECT_FALSE(device::rfid::Powered());
    DestroyWindow(g_hTestPageWindow);
}

TEST_F(ProgramShutdown, AWorkerThatNeverStartedIsNotWaitedFor) {
    // CreateThread calls: the loader, the scan trigger thread, the power watch thread.
    const struct {
        int skip;
        Lines lines;
    } rows[] = {{1, {"RFID Power Thread exiting\r\n"}}, {2, {"ScanThread exiting\r\n"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.skip);
        testing_support::TempDevice device;
        SetUp();
        hostce::InjectFault("CreateThread", 0, 1, row.skip);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(PollUntil([] { return hostce::kernel::PriorityChanges().size() == 2; }));
        hostce::debug::ClearRecordedLines();

        EXPECT_EQ(Shutdown(), std::optional<WPARAM>(0));

        EXPECT_LINES(DebugLines(), row.lines, "debug");
        EXPECT_FALSE(device::rfid::Powered());
        TearDown();
    }
}

TEST_F(ProgramShutdown, AWorkerWhoseKillEventCannotBeSetIsNotWaitedFor) {
    // CreateEventW calls of the shutdown: "KillScanThread", then "RFID_KillPowerWatchThread".
    const struct {
        int skip;
        const char16_t* left_running;
        std::string ended, ended_later;
    } rows[] = {
        {0, u"KillScanThread", "RFID Power Thread exiting\r\n", "ScanThread exiting\r\n"},
        {1, u"RFID_KillPowerWatchThread", "ScanThread exiting\r\n", "RFID Power Thread exiting\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.skip);
        testing_support::TempDevice device;
        SetUp();
        StartAndClearRecords();
        hostce::InjectFault("CreateEventW", 0, 1, row.skip);

        EXPECT_EQ(Shutdown(), std::optional<WPARAM>(0));

        EXPECT_LINES(DebugLines(), (Lines{row.ended}), "debug");
        EXPECT_FALSE(device::rfid::Powered());
        // The worker left running ends once its kill event is set after all.
        HANDLE kill = CreateEventW(NULL, FALSE, FALSE, reinterpret_cast<LPCWSTR>(row.left_running));
        SetEvent(kill);
        EXPECT_TRUE(PollUntil([&] { return DebugLines().size() == 2; }));
        EXPECT_LINES(DebugLines(), (Lines{row.ended, row.ended_later}), "debug");
        CloseHandle(kill);
        TearDown();
    }
}

}  // namespace
