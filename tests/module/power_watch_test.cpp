// The power watch thread against the host's power manager: suspend and resume of the module,
// the ignored messages, recovery after a bad message, set-up failures and the kill event.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <pm.h>
#include <windows.h>

#include "app/program_state.h"
#include "app/settings.h"
#include "device/library_calls.h"
#include "device/rfid.h"
#include "hostce/clock.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/kernel.h"
#include "hostce/power_manager.h"
#include "module/power_watch.h"
#include "module/reader_connection.h"
#include "module_records.h"
#include "support/poll_until.h"

namespace {

using module_test::BoxTexts;
using module_test::DebugLines;
using module_test::Lines;

constexpr char16_t kKillEventName[] = u"RFID_KillPowerWatchThread";
constexpr char kExitLine[] = "RFID Power Thread exiting\r\n";

// Worker threads need real time to run, the device clock does not: waits poll in real time.
using testing_support::PollUntil;

// The device keeps its power policy record across host resets: tests look at what came after
// a mark.
size_t g_policyMark = 0;

void MarkPolicyCalls() { g_policyMark = hostce::power::PolicyCalls().size(); }

Lines UnattendedModeCalls() {
    Lines calls;
    auto all = hostce::power::PolicyCalls();
    for (size_t i = g_policyMark; i < all.size(); ++i)
        if (all[i].message == PPN_UNATTENDEDMODE) calls.push_back(all[i].data ? "take" : "give back");
    return calls;
}

// Calls of a power-down from a connection that is up, and of a restore (power-up with no
// progress bar, then sleep). Names count per process: the fixture's power-up made dev1, rdr1,
// data1 and data2.
Lines PowerDownCalls(int reader, int device) {
    return {"SkyeTek_FreeReader(rdr" + std::to_string(reader) + ")",
            "SkyeTek_FreeDevice(dev" + std::to_string(device) + ")", "CVSetGPIO(0, 1)", "CVSetGPIODirection(1, 1)"};
}
const Lines kPowerLineOffCalls = {"CVSetGPIO(0, 1)", "CVSetGPIODirection(1, 1)"};
Lines RestoreCalls(int n, int data) {
    std::string dev = "dev" + std::to_string(n), rdr = "rdr" + std::to_string(n);
    std::string levelData = "data" + std::to_string(data), sleepData = "data" + std::to_string(data + 1);
    return {"SkyeTek_CreateDevice(\"COM3:\")",
            "SkyeTek_SetSerialOptions(" + dev + ", 38400, 8, 1, 0)",
            "CVSetGPIO(1, 1)",
            "CVSetGPIODirection(1, 1)",
            "SkyeTek_CreateReader(" + dev + ")",
            "SkyeTek_AllocateData(1)",
            "SkyeTek_SetSystemParameter(" + rdr + ", 18, [A0])",
            "SkyeTek_FreeData(" + levelData + ")",
            "SkyeTek_AllocateData(1)",
            "SkyeTek_SetSystemParameter(" + rdr + ", 12, [01])",
            "SkyeTek_FreeData(" + sleepData + ")",
            "CVSetLEDStatusEx(0, 4)"};
}

Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The program as the power watch finds it: module lock created, module powered and asleep,
// PowerDownInSuspend on, the unattended mode held; manual device time, no link time.
class PowerWatch : public testing::Test {
protected:
    void SetUp() override {
        hostce::clock::SetManual(true);
        device::rfid::SetLinkModel(false);
        hostce::window::AnswerMessageBoxesWith(IDOK);
        InitializeCriticalSection(&g_csModule);
        g_hSkyeTekDevice = NULL;
        g_hSkyeTekReader = NULL;
        g_bSuspended = FALSE;
        g_bUnattended = TRUE;
        PowerDownInSuspend = TRUE;
        ReadPower = 21;
        ASSERT_TRUE(PowerUpModule(NULL));
        ASSERT_TRUE(SleepModule());
        device::ClearLibraryCalls();
        hostce::debug::ClearRecordedLines();
        hostce::clock::ClearSleeps();
        MarkPolicyCalls();
    }

    void TearDown() override {
        if (thread_ != NULL) Stop();
        PowerDownModule();
        DeleteCriticalSection(&g_csModule);
    }

    // Starts the thread and waits until it listens (registered with the power manager).
    void Start() {
        unsigned before = hostce::power::RegistrationsMade();
        StartOnly();
        ASSERT_TRUE(PollUntil([&] { return hostce::power::RegistrationsMade() > before; }))
            << "the power watch never registered";
        killEvent_ = CreateEventW(NULL, FALSE, FALSE, kKillEventName);
        ASSERT_NE(killEvent_, nullptr);
    }

    void StartOnly() {
        thread_ = CreateThread(NULL, 0, PowerWatchThread, NULL, 0, NULL);
        ASSERT_NE(thread_, nullptr);
    }

    // Waits for the thread to end on its own; its exit code.
    DWORD Join() {
        DWORD code = STILL_ACTIVE;
        EXPECT_TRUE(PollUntil([&] { return GetExitCodeThread(thread_, &code) && code != STILL_ACTIVE; }))
            << "the power watch did not end";
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = NULL;
        if (killEvent_ != NULL) CloseHandle(killEvent_);
        killEvent_ = NULL;
        return code;
    }

    // Sets the kill event and waits for the thread to end: every message delivered before is
    // handled first, since the wait names the queue before the kill event.
    DWORD Stop() {
        EXPECT_TRUE(SetEvent(killEvent_));
        return Join();
    }

    HANDLE thread_ = NULL;
    HANDLE killEvent_ = NULL;
};

TEST_F(PowerWatch, TransitionsInOrder) {
    // the Flags of the transitions delivered in order; PowerDownInSuspend; what the module
    // calls, debug lines and unattended mode calls are afterwards; the flags and whether the
    // module is powered at the end
    const struct {
        const char* name;
        std::vector<DWORD> flags;
        BOOL setting;
        Lines calls;
        Lines lines;
        Lines unattended;
        BOOL suspended;
        BOOL unattendedFlag;
        bool powered;
    } rows[] = {
        {"unattended", {POWER_STATE_UNATTENDED}, TRUE, PowerDownCalls(1, 1), {"g_bSuspended: 1\r\n"},
         {"give back"}, TRUE, FALSE, false},
        {"unattended, then on", {POWER_STATE_UNATTENDED, POWER_STATE_ON}, TRUE,
         Concat({PowerDownCalls(1, 1), RestoreCalls(2, 3)}), {"g_bSuspended: 1\r\n"}, {"give back", "take"}, FALSE,
         TRUE, true},
        {"both flags at once", {POWER_STATE_UNATTENDED | POWER_STATE_ON}, TRUE, PowerDownCalls(1, 1),
         {"g_bSuspended: 1\r\n"}, {"give back"}, TRUE, FALSE, false},
        {"on without a suspend", {POWER_STATE_ON, POWER_STATE_ON | POWER_STATE_BACKLIGHTON}, TRUE, {}, {}, {}, FALSE,
         TRUE, true},
        {"two unattended", {POWER_STATE_UNATTENDED, POWER_STATE_UNATTENDED}, TRUE,
         Concat({PowerDownCalls(1, 1), kPowerLineOffCalls}), {"g_bSuspended: 1\r\n", "g_bSuspended: 1\r\n"},
         {"give back", "give back"}, TRUE, FALSE, false},
        {"other states", {POWER_STATE_IDLE, POWER_STATE_SUSPEND, POWER_STATE_USERIDLE, 0}, TRUE, {}, {}, {}, FALSE,
         TRUE, true},
        {"two cycles", {POWER_STATE_UNATTENDED, POWER_STATE_ON, POWER_STATE_UNATTENDED, POWER_STATE_ON}, TRUE,
         Concat({PowerDownCalls(1, 1), RestoreCalls(2, 3), PowerDownCalls(2, 2), RestoreCalls(3, 5)}),
         {"g_bSuspended: 1\r\n", "g_bSuspended: 1\r\n"}, {"give back", "take", "give back", "take"}, FALSE, TRUE,
         true},
        {"setting off", {POWER_STATE_UNATTENDED, POWER_STATE_ON, POWER_STATE_UNATTENDED}, FALSE, {}, {}, {}, FALSE,
         TRUE, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        hostce::ResetHostState();
        SetUp();
        PowerDownInSuspend = row.setting;
        Start();

        for (DWORD flags : row.flags) ASSERT_EQ(hostce::power::DeliverTransition(flags, u"state"), 1u);
        EXPECT_EQ(Stop(), 0u);

        EXPECT_LINES(device::LibraryCalls(), row.calls, "calls");
        Lines lines = row.lines;
        lines.push_back(kExitLine);
        EXPECT_LINES(DebugLines(), lines, "debug lines");
        EXPECT_LINES(UnattendedModeCalls(), row.unattended, "unattended mode");
        EXPECT_LINES(BoxTexts(), Lines{}, "message boxes");
        EXPECT_EQ(g_bSuspended, row.suspended);
        EXPECT_EQ(g_bUnattended, row.unattendedFlag);
        EXPECT_EQ(device::rfid::Powered(), row.powered);
        if (row.powered) {
            EXPECT_TRUE(device::rfid::Asleep());
        }
        auto held = device::rfid::Holdings();
        EXPECT_EQ(held.records + held.misuses, 0);
    }
}

TEST_F(PowerWatch, FailedRestoreStillEndsTheSuspendAndTakesTheUnattendedMode) {
    Start();
    ASSERT_EQ(hostce::power::DeliverTransition(POWER_STATE_UNATTENDED, u"unattended"), 1u);
    ASSERT_TRUE(PollUntil([] { return UnattendedModeCalls().size() == 1; }));
    hostce::InjectFault("SkyeTek_CreateDevice", SKYETEK_PORT_ERROR);

    ASSERT_EQ(hostce::power::DeliverTransition(POWER_STATE_ON, u"on"), 1u);
    EXPECT_EQ(Stop(), 0u);

    EXPECT_LINES(DebugLines(),
                 (Lines{"g_bSuspended: 1\r\n", "ERROR creating SkyeTek Device.  st = 7\r\n",
                        "ERROR powering up Tagwright\r\n", "ERROR Setting module to sleep\r\n",
                        "ERROR setting to low power state\r\n", kExitLine}),
                 "debug lines");
    EXPECT_LINES(BoxTexts(), Lines{"ERROR setting up RFID pod"}, "message boxes: the power-up's own");
    EXPECT_LINES(UnattendedModeCalls(), (Lines{"give back", "take"}), "unattended mode");
    EXPECT_EQ(g_bSuspended, FALSE);
    EXPECT_EQ(g_bUnattended, TRUE);
}

TEST_F(PowerWatch, SettingReadAfreshForEveryMessage) {
    Start();
    ASSERT_EQ(hostce::power::DeliverTransition(POWER_STATE_UNATTENDED, u"unattended"), 1u);
    ASSERT_TRUE(PollUntil([] { return UnattendedModeCalls().size() == 1; }));
    EnterCriticalSection(&g_csModule);  // the suspend is complete once its lock is free
    LeaveCriticalSection(&g_csModule);

    // Switched off while suspended: the resume is ignored and the module stays down.
    PowerDownInSuspend = FALSE;
    ASSERT_EQ(hostce::power::DeliverTransition(POWER_STATE_ON, u"on"), 1u);
    EXPECT_EQ(Stop(), 0u);

    EXPECT_LINES(UnattendedModeCalls(), Lines{"give back"}, "unattended mode");
    EXPECT_EQ(g_bSuspended, TRUE);
    EXPECT_FALSE(device::rfid::Powered());
}

TEST_F(PowerWatch, BadMessageGetsANewQueueAndTheWatchGoesOn) {
    // how the read goes wrong, the size reported
    const struct {
        const char* name;
        std::function<void()> deliver;
        unsigned size;
    } rows[] = {
        {"12-byte message",
         [] {
             const DWORD shortMessage[3] = {PBT_TRANSITION, POWER_STATE_UNATTENDED, 0};
             ASSERT_EQ(hostce::power::DeliverRaw(shortMessage, sizeof(shortMessage)), 1u);
         },
         12},
        {"empty message", [] { ASSERT_EQ(hostce::power::DeliverRaw("", 0), 1u); }, 0},
        {"failed read",
         [] {
             hostce::InjectFault("ReadMsgQueue");
             ASSERT_EQ(hostce::power::DeliverTransition(POWER_STATE_UNATTENDED, u"unattended"), 1u);
         },
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        hostce::ResetHostState();
        SetUp();
        Start();
        unsigned registrations = hostce::power::RegistrationsMade();

        row.deliver();
        ASSERT_TRUE(PollUntil([&] { return hostce::power::RegistrationsMade() == registrations + 1; }))
            << "no new registration";
        EXPECT_EQ(hostce::power::RegisteredQueueCount(), 1u) << "the old registration has ended";
        ASSERT_EQ(hostce::power::DeliverTransition(POWER_STATE_UNATTENDED, u"unattended"), 1u);
        EXPECT_EQ(Stop(), 0u);

        EXPECT_LINES(DebugLines(),
                     (Lines{"ERROR in Power watch thread: Size of message = " + std::to_string(row.size) + "\r\n",
                            "g_bSuspended: 1\r\n", kExitLine}),
                     "debug lines");
        std::vector<uint32_t> sleeps;
        for (const auto& sleep : hostce::clock::Sleeps()) sleeps.push_back(sleep.milliseconds);
        EXPECT_EQ(sleeps, std::vector<uint32_t>{10}) << "a 10 ms pause before the new queue";
        EXPECT_EQ(g_bSuspended, TRUE) << "the transition after the recovery was handled";
        EXPECT_EQ(hostce::power::RegisteredQueueCount(), 0u);
    }
}

TEST_F(PowerWatch, FailedRecoveryEndsTheThread) {
    // the call that fails on the new queue, the lines
    const struct {
        const char* call;
        Lines lines;
    } rows[] = {
        {"CreateMsgQueue", {"ERROR in Power watch thread: Size of message = 12\r\n"}},
        {"RequestPowerNotifications",
         {"ERROR in Power watch thread: Size of message = 12\r\n", "ERROR requesting power noticiations in RFID\r\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        TearDown();
        hostce::ResetHostState();
        SetUp();
        Start();
        hostce::InjectFault(row.call);
        const DWORD shortMessage[3] = {PBT_TRANSITION, POWER_STATE_UNATTENDED, 0};
        ASSERT_EQ(hostce::power::DeliverRaw(shortMessage, sizeof(shortMessage)), 1u);

        EXPECT_EQ(Join(), 0u);

        EXPECT_LINES(DebugLines(), row.lines, "debug lines");
        EXPECT_EQ(hostce::power::RegisteredQueueCount(), 0u);
        EXPECT_EQ(hostce::kernel::LiveObjectCount(), 0u) << "queue and kill event closed";
    }
}

TEST_F(PowerWatch, SetUpFailuresEndTheThreadWithTheirLineAndCloseWhatWasOpen) {
    // the call that fails, its line
    const struct {
        const char* call;
        const char* line;
    } rows[] = {
        {"CreateMsgQueue", "ERROR creating Message Q for power notificaitons\r\n"},
        {"CreateEventW", "ERROR creating kill event for RFID power notifications\r\n"},
        {"RequestPowerNotifications", "ERROR requesting power noticiations in RFID\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        hostce::ResetHostState();
        hostce::InjectFault(row.call);
        StartOnly();

        EXPECT_EQ(Join(), 0u);

        EXPECT_LINES(DebugLines(), Lines{row.line}, "debug lines");
        EXPECT_EQ(hostce::power::RegisteredQueueCount(), 0u);
        EXPECT_EQ(hostce::kernel::LiveObjectCount(), 0u) << "nothing left open";
        EXPECT_TRUE(hostce::kernel::PriorityChanges().empty()) << "no priority change before the set-up is done";
    }
}

TEST_F(PowerWatch, RunsAboveNormalAndTheKillEventEndsIt) {
    Start();
    DWORD threadId = hostce::kernel::ThreadIdOf(thread_);

    EXPECT_EQ(Stop(), 0u);

    auto changes = hostce::kernel::PriorityChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].thread, threadId);
    EXPECT_EQ(changes[0].call, "SetThreadPriority");
    EXPECT_EQ(changes[0].value, THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_LINES(DebugLines(), Lines{kExitLine}, "debug lines");
    EXPECT_LINES(device::LibraryCalls(), Lines{}, "calls");
    EXPECT_EQ(hostce::power::RegisteredQueueCount(), 0u);
    EXPECT_EQ(hostce::kernel::LiveObjectCount(), 0u) << "queue and kill event closed";
}

// A scan-like user of the module runs beside the watch while the device suspends and resumes
// again and again. Every wake-sleep done while not suspended must succeed, and the call record
// must split into whole blocks (scan, power-down, restore): a transition inside a scan would
// cut one apart. Run under the thread sanitizer build for the lock's data-race check.
TEST_F(PowerWatch, TransitionsNeverInterleaveWithAScanHoldingTheModuleLock) {
    Start();
    std::atomic<bool> stop{false};
    std::atomic<int> scans{0}, failures{0}, refused{0};
    std::thread scanner([&] {
        while (!stop) {
            EnterCriticalSection(&g_csModule);
            if (g_bSuspended) {
                ++refused;
            } else {
                if (!WakeModule() || !SleepModule()) ++failures;
                ++scans;
            }
            LeaveCriticalSection(&g_csModule);
            std::this_thread::yield();
        }
    });

    const int cycles = 20;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        ASSERT_EQ(hostce::power::DeliverTransition(POWER_STATE_UNATTENDED, u"unattended"), 1u);
        ASSERT_EQ(hostce::power::DeliverTransition(POWER_STATE_ON, u"on"), 1u);
        ASSERT_TRUE(PollUntil([&] { return UnattendedModeCalls().size() == size_t(2 * cycle); }));
    }
    ASSERT_TRUE(PollUntil([&] { return scans > 0; }));
    stop = true;
    scanner.join();
    EXPECT_EQ(Stop(), 0u);

    EXPECT_EQ(failures, 0) << "a scan found the module taken away under it";
    // The calls as blocks: each begins with its first call and has its length.
    const struct {
        const char* first;
        size_t length;
    } blocks[] = {{"CVSetLEDStatusEx(4, 4)", 8}, {"SkyeTek_FreeReader(", 4}, {"SkyeTek_CreateDevice(", 12}};
    auto calls = device::LibraryCalls();
    size_t powerDowns = 0;
    for (size_t i = 0; i < calls.size();) {
        size_t length = 0;
        for (const auto& block : blocks)
            if (calls[i].rfind(block.first, 0) == 0) length = block.length;
        ASSERT_NE(length, 0u) << "call " << i << " starts no block: " << calls[i];
        ASSERT_LE(i + length, calls.size()) << "block at call " << i << " cut short";
        if (calls[i].rfind("SkyeTek_FreeReader(", 0) == 0) ++powerDowns;
        const std::string& last = calls[i + length - 1];
        EXPECT_TRUE(last == "CVSetLEDStatusEx(0, 4)" || last == "CVSetGPIODirection(1, 1)")
            << "block at call " << i << " ends with " << last;
        i += length;
    }
    EXPECT_EQ(powerDowns, size_t(cycles));
    EXPECT_EQ(g_bSuspended, FALSE);
}

}  // namespace
