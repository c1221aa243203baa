// The reader connection against the simulated module: the calls of power-up, sleep, wake and
// power-down in order, each failure's debug line and message box, and the fixed waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <commctrl.h>
#include <windows.h>

#include "app/settings.h"
#include "device/library_calls.h"
#include "device/rfid.h"
#include "device/support.h"
#include "hostce/clock.h"
#include "hostce/debug_record.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "module/reader_connection.h"
#include "module_records.h"
#include <cvapi.h>

namespace {

using module_test::BoxTexts;
using module_test::DebugLines;
using module_test::Head;
using module_test::Lines;

// Checks the reader connection by running its power-up, sleep, wake and power-down against a
// simulated module and comparing what each one leaves behind. The host layer records library
// calls, debug lines, message boxes and sleeps as text or numbers, and each test compares them
// whole, so order and repetition count as well as content. Table-driven tests bring the connection
// into a known state, arrange one failure, make one call and then check the globals and the
// library's count of held objects. Time is manual, so waits show up as exact tick arithmetic.
std::vector<uint32_t> SleepsMs() {
    std::vector<uint32_t> ms;
    for (const auto& sleep : hostce::clock::Sleeps()) ms.push_back(sleep.milliseconds);
    return ms;
}

// A whole successful power-up from a fresh start. Failure tests compare against a prefix of it, so
// the positions matter: the power line is driven by the third call, and the level is sent by the
// seventh. The [A0] belongs to the ReadPower of 21 that Fresh sets, and the names dev1, rdr1 and
// data1 hold only while handle naming starts anew.
const Lines kPowerUpCalls = {
    "SkyeTek_CreateDevice(\"COM3:\")",
    "SkyeTek_SetSerialOptions(dev1, 38400, 8, 1, 0)",
    "CVSetGPIO(1, 1)",
    "CVSetGPIODirection(1, 1)",
    "SkyeTek_CreateReader(dev1)",
    "SkyeTek_AllocateData(1)",
    "SkyeTek_SetSystemParameter(rdr1, 18, [A0])",
    "SkyeTek_FreeData(data1)",
};

// The first `n` calls of a sequence.

// Manual time, no link time, message boxes answered at once, a fresh connection.
class ReaderConnection : public testing::Test {
protected:
    void SetUp() override { Fresh(); }

    // A fresh start within the same device: host records, knobs and handle names reset, the
    // connection closed, the module unpowered with its usual boot time.
    void Fresh() {
        // Comes before the settings below, which then put this fixture's own values on top of the
        // reset host state.
        hostce::ResetHostState();
        device::support::DriveModulePower(false);
        // Shorter than the 400 ms that a power-up waits, so the module answers by the time the
        // reader is created.
        device::rfid::SetBootTime(300);
        hostce::clock::SetManual(true);
        hostce::clock::SetTickNow(50000);
        device::rfid::SetLinkModel(false);
        hostce::window::AnswerMessageBoxesWith(IDOK);
        // The connection's globals outlive a test, so they are cleared by hand. Handles left from
        // an earlier round would otherwise look like an open connection to the next one.
        g_hSkyeTekDevice = NULL;
        g_hSkyeTekReader = NULL;
        g_dwLastSleepTick = 0;
        // 21 is the value behind the level byte A0 in the expected power-up calls; changing one
        // means changing the other.
        ReadPower = 21;
    }

    // Starts the recording over without touching the connection. Handle numbering goes on, which
    // is why expectations after a clear can name rdr2 or data3 instead of starting at 1 again.
    void ClearRecords() {
        device::ClearLibraryCalls();
        hostce::debug::ClearRecordedLines();
        hostce::clock::ClearSleeps();
    }

    // Powered up and asleep, records cleared.
    void PowerUpAsleep() {
        // Uses up the names dev1, rdr1 and data1, and the sleep that follows takes data2. The next
        // data record a test sees is therefore data3.
        ASSERT_TRUE(PowerUpModule(NULL));
        ASSERT_TRUE(SleepModule());
        ClearRecords();
    }

    // For the successful paths: neither a debug line nor a message box may have appeared. The text
    // passed in only labels the failure output.
    void ExpectNothingElse(const char* what) {
        EXPECT_LINES(DebugLines(), Lines{}, what);
        EXPECT_LINES(BoxTexts(), Lines{}, what);
    }
};

// A stand-in progress bar that notes each message it gets with the tick it came at.
struct ProgressMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Taken inside the window procedure, so it shows when the message arrived in relation to the
    // sleeps.
    DWORD tick;
};
// At namespace scope because the window procedure is a plain callback and cannot reach the
// fixture.
std::vector<ProgressMessage> g_progress;

LRESULT CALLBACK RecordingProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Creating and destroying a window sends system messages below WM_USER. Control messages such
    // as PBM_STEPIT lie above it, so this filter keeps just what the code under test sends.
    if (message >= WM_USER) g_progress.push_back({message, wParam, lParam, GetTickCount()});
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Any window will do as the progress bar, since the steps arrive as ordinary messages. The list is
// emptied here so that each new bar starts with no steps.
HWND CreateRecordingProgressBar() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecordingProgressProc;
    wc.lpszClassName = u"RecordingProgress";
    RegisterClassW(&wc);
    g_progress.clear();
    return CreateWindowExW(0, u"RecordingProgress", u"", WS_POPUP, 0, 0, 100, 10, NULL, NULL, NULL, NULL);
}

TEST_F(ReaderConnection, PowerUpCallsInOrderAndSettles400MsWithOrWithoutAProgressBar) {
    for (bool withBar : {true, false}) {
        SCOPED_TRACE(withBar ? "with a progress bar" : "without a progress bar");
        HWND bar = withBar ? CreateRecordingProgressBar() : NULL;
        g_progress.clear();
        ClearRecords();
        // Read before the call so that the expected tick of every step can be counted from it.
        DWORD start = GetTickCount();

        EXPECT_TRUE(PowerUpModule(bar));

        EXPECT_LINES(device::LibraryCalls(), kPowerUpCalls, "calls");
        // The settling time is twenty sleeps of 20 ms, 400 ms together, and it is the same without
        // a bar. Splitting it differently would fail here even if the total stayed the same.
        EXPECT_EQ(SleepsMs(), std::vector<uint32_t>(20, 20));
        ASSERT_EQ(g_progress.size(), withBar ? 20u : 0u);
        for (size_t i = 0; i < g_progress.size(); ++i) {
            EXPECT_EQ(g_progress[i].message, UINT(PBM_STEPIT)) << "step " << i;
            EXPECT_EQ(g_progress[i].wParam, 0u) << "step " << i;
            EXPECT_EQ(g_progress[i].lParam, 0) << "step " << i;
            // With a start of 50000, the first step is due at 50020 and the twentieth at 50400.
            EXPECT_EQ(g_progress[i].tick, start + 20 * (i + 1)) << "each step comes after its 20 ms";
        }
        ExpectNothingElse("power-up");
        EXPECT_NE(g_hSkyeTekDevice, nullptr);
        EXPECT_NE(g_hSkyeTekReader, nullptr);
        // 160 is the A0 of the recorded call, read back from the module, so the byte was stored
        // there and not merely sent.
        EXPECT_EQ(device::rfid::Parameter(SKYETEK_PARAM_POWER_LEVEL), std::vector<uint8_t>{160});
        if (bar) DestroyWindow(bar);
        PowerDownModule();
        Fresh();  // handles are named afresh for the next round
    }
}

TEST_F(ReaderConnection, PowerUpFailuresReportThemselvesAndUndoNothing) {
    using device::rfid::Misreply;
    // how the step fails, calls made (a prefix of a whole power-up), debug lines, message boxes
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the rows capture nothing and reach the
        // simulation through its free functions.
        void (*arrange)();
        // Counts the failing call itself. A refused serial setting gives 2, so the module is never
        // switched on. A refused power level gives 8, because the data record is freed after the
        // refusal too.
        size_t calls;
        Lines debug;
        Lines boxes;
    } rows[] = {
        {"device refused", [] { hostce::InjectFault("SkyeTek_CreateDevice", SKYETEK_PORT_ERROR); }, 1,
         {"ERROR creating SkyeTek Device.  st = 7\r\n"}, {"ERROR setting up RFID pod"}},
        {"no device", [] { device::rfid::InjectMisreply("SkyeTek_CreateDevice", Misreply::kNoOutput); }, 1,
         {"ERROR creating SkyeTek Device.  st = 1\r\n"}, {"ERROR setting up RFID pod"}},
        {"serial settings refused", [] { hostce::InjectFault("SkyeTek_SetSerialOptions", SKYETEK_INVALID_ARGUMENT); },
         2, {"ERROR setting serial settings.  st = 4\r\n"}, {"ERROR setting up RFID pod"}},
        {"reader refused", [] { hostce::InjectFault("SkyeTek_CreateReader", SKYETEK_TIMEOUT); }, 5,
         {"ERROR creating SkyeTek Reader. st = 5\r\n"}, {"ERROR setting up RFID pod"}},
        {"no reader", [] { device::rfid::InjectMisreply("SkyeTek_CreateReader", Misreply::kNoOutput); }, 5,
         {"ERROR creating SkyeTek Reader. st = 1\r\n"}, {"ERROR setting up RFID pod"}},
        {"module never boots", [] { device::rfid::SetBootTime(401); }, 5,
         {"ERROR creating SkyeTek Reader. st = 5\r\n"}, {"ERROR setting up RFID pod"}},
        {"no data record", [] { hostce::InjectFault("SkyeTek_AllocateData"); }, 6, {}, {"ERROR, Out of memory"}},
        {"power level refused", [] { hostce::InjectFault("SkyeTek_SetSystemParameter"); }, 8, {},
         {"ERROR configuring power level of module"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        // Must follow Fresh, which would set the boot time back to 300. With 401 the module is
        // still starting when the 400 ms are over, and creating the reader times out.
        row.arrange();

        EXPECT_FALSE(PowerUpModule(NULL));

        EXPECT_LINES(device::LibraryCalls(), Head(kPowerUpCalls, row.calls), "calls");
        EXPECT_LINES(DebugLines(), row.debug, "debug lines");
        EXPECT_LINES(BoxTexts(), row.boxes, "message boxes");
        // Nothing undone: what was opened stays open, the power stays on once switched on.
        auto held = device::rfid::Holdings();
        // Ties the globals to the library's own count: a handle is set exactly when the library
        // still holds its object, so a later power-down can find and free it.
        EXPECT_EQ(held.devices, g_hSkyeTekDevice ? 1 : 0);
        EXPECT_EQ(held.readers, g_hSkyeTekReader ? 1 : 0);
        EXPECT_EQ(held.records, 0);
        // The third call drives the power line, so the rows that stop after one or two calls leave
        // it low, and the others leave it high.
        EXPECT_EQ(device::support::Gpio(1).level, row.calls >= 3 ? 1u : 0u);
    }
}

// A record that comes back without its byte buffer is given back and counts as no memory.
TEST_F(ReaderConnection, APowerLevelRecordWithoutBytesIsGivenBackAndReportedAsNoMemory) {
    device::rfid::InjectMisreply("SkyeTek_AllocateData", device::rfid::Misreply::kNoBuffer);

    EXPECT_FALSE(PowerUpModule(NULL));

    // The six calls up to and including the allocation, then the free. The parameter call is
    // missing because there are no bytes to put the level into.
    Lines expected = Head(kPowerUpCalls, 6);
    expected.push_back("SkyeTek_FreeData(data1)");
    EXPECT_LINES(device::LibraryCalls(), expected, "calls");
    EXPECT_LINES(BoxTexts(), Lines{"ERROR, Out of memory"}, "message boxes");
    EXPECT_EQ(device::rfid::Holdings().records, 0);
}

TEST_F(ReaderConnection, ReadPowerMapsOntoTheModulesPowerLevels) {
    // ReadPower, level byte sent
    const struct {
        DWORD readPower;
        // The expected bytes fit ten times ReadPower less 50, with ReadPower held between 10 and
        // 27. For 21 that is 210 - 50 = 160, or A0; 5 is raised to 10 and gives 50, or 32; 30 is
        // lowered to 27 and gives 220, or DC. The largest DWORD also ends at DC, so it counts as a
        // big number and not as -1.
        const char* level;
    } rows[] = {{10, "[32]"}, {21, "[A0]"}, {27, "[DC]"}, {0, "[32]"}, {5, "[32]"}, {30, "[DC]"}, {0xFFFFFFFF, "[DC]"}};
    for (const auto& row : rows) {
        ReadPower = row.readPower;
        // Each row starts from an unpowered module. Fresh is not called between rows, as it would
        // put ReadPower back to 21.
        device::support::DriveModulePower(false);
        ClearRecords();
        EXPECT_TRUE(PowerUpModule(NULL)) << "ReadPower " << row.readPower;
        auto calls = device::LibraryCalls();
        // Guards the index used below, which is the place of the parameter call in the full
        // sequence.
        ASSERT_EQ(calls.size(), kPowerUpCalls.size());
        // Matches from the parameter number on, because the reader's name in front of it changes
        // from row to row.
        EXPECT_NE(calls[6].find(std::string(", 18, ") + row.level), std::string::npos)
            << "ReadPower " << row.readPower << ": " << calls[6];
        PowerDownModule();
    }
}

TEST_F(ReaderConnection, SleepWritesParameter12ThenSwitchesTheLedOffAndTakesTheTick) {
    PowerUpAsleep();
    // The sleep under test has to start from an awake module. This wake also hands out a new
    // reader and a data record, hence rdr2 and data4 below: data1 went to the power-up, data2 to
    // the first sleep and data3 to the wake's check.
    ASSERT_TRUE(WakeModule());
    ClearRecords();
    hostce::clock::SetTickNow(123456);

    EXPECT_TRUE(SleepModule());

    EXPECT_LINES(device::LibraryCalls(),
                 (Lines{"SkyeTek_AllocateData(1)", "SkyeTek_SetSystemParameter(rdr2, 12, [01])",
                        "SkyeTek_FreeData(data4)", "CVSetLEDStatusEx(0, 4)"}),
                 "calls");
    ExpectNothingElse("sleep");
    // The tick set just before the call. Nothing in a sleep waits, so the manual clock has not
    // moved.
    EXPECT_EQ(g_dwLastSleepTick, 123456u);
    EXPECT_TRUE(device::rfid::Asleep());
    EXPECT_EQ(device::support::LedStatus(CV_LED_RFID), 0u);
}

TEST_F(ReaderConnection, SleepFailures) {
    // how it fails, calls, debug line, whether the last-sleep tick is taken
    const struct {
        const char* name;
        void (*arrange)();
        Lines calls;
        Lines debug;
        // False where no usable data record was available, so the old tick stays. A refusal, or a
        // missing reader, still takes the tick although the module did not go to sleep.
        bool tickTaken;
    } rows[] = {
        {"no data record", [] { hostce::InjectFault("SkyeTek_AllocateData"); },
         {"SkyeTek_AllocateData(1)", "CVSetLEDStatusEx(0, 4)"}, {"ERROR, Out of memory\r\n"}, false},
        {"record without bytes",
         [] { device::rfid::InjectMisreply("SkyeTek_AllocateData", device::rfid::Misreply::kNoBuffer); },
         {"SkyeTek_AllocateData(1)", "SkyeTek_FreeData(data2)", "CVSetLEDStatusEx(0, 4)"},
         {"ERROR, Out of memory\r\n"}, false},
        {"sleep refused", [] { hostce::InjectFault("SkyeTek_SetSystemParameter"); },
         {"SkyeTek_AllocateData(1)", "SkyeTek_SetSystemParameter(rdr1, 12, [01])", "SkyeTek_FreeData(data2)",
          "CVSetLEDStatusEx(0, 4)"},
         {"ERROR Setting module to sleep\r\n"}, true},
        {"no reader open", [] { g_hSkyeTekReader = NULL; }, {"CVSetLEDStatusEx(0, 4)"},
         {"ERROR Setting module to sleep\r\n"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        // A marker that the simulated clock cannot show here, so an untouched tick can be told
        // from one that was taken.
        g_dwLastSleepTick = 11;
        ASSERT_TRUE(PowerUpModule(NULL));
        // Lights the LED by hand so that its going off can be seen. This comes before the records
        // are cleared, so the call is not part of the expected list.
        CVSetLEDStatusEx(CV_LED_RFID_ACTIVE, CV_LED_RFID);
        ClearRecords();
        // Arranged only after the power-up, which allocates a record and sets a parameter itself
        // and would otherwise meet the fault first.
        row.arrange();

        EXPECT_FALSE(SleepModule());

        EXPECT_LINES(device::LibraryCalls(), row.calls, "calls");
        EXPECT_LINES(DebugLines(), row.debug, "debug lines");
        EXPECT_LINES(BoxTexts(), Lines{}, "message boxes");
        EXPECT_EQ(g_dwLastSleepTick, row.tickTaken ? GetTickCount() : 11u);
        EXPECT_EQ(device::support::LedStatus(CV_LED_RFID), 0u) << "the LED goes off whatever happened";
        EXPECT_FALSE(device::rfid::Asleep());
    }
}

TEST_F(ReaderConnection, WakeSwitchesTheLedOnWakesChecksAndTakesTheNewReader) {
    PowerUpAsleep();
    // Makes the 300 ms of sleep complete, so the wake goes ahead without a wait of its own.
    hostce::clock::Advance(300);
    // Waking yields a new reader that replaces the global one. The check of parameter 12 already
    // goes to rdr2, so the replacement happens before the check and not after it.
    SKYETEK_READER before = g_hSkyeTekReader;

    EXPECT_TRUE(WakeModule());

    EXPECT_LINES(device::LibraryCalls(),
                 (Lines{"CVSetLEDStatusEx(4, 4)", "SkyeTek_WakeReader(dev1, rdr1)",
                        "SkyeTek_GetSystemParameter(rdr2, 12)", "SkyeTek_FreeData(data3)"}),
                 "calls");
    ExpectNothingElse("wake");
    EXPECT_NE(g_hSkyeTekReader, before);
    EXPECT_FALSE(device::rfid::Asleep());
    EXPECT_EQ(device::support::LedStatus(CV_LED_RFID), 4u);
    EXPECT_EQ(device::rfid::Holdings().records, 0);
}

TEST_F(ReaderConnection, WakeWaitsUntilTheModuleHasSlept300Ms) {
    // tick at the sleep, tick at the wake, wait expected before the wake
    const struct {
        DWORD sleptAt;
        DWORD wokenAt;
        // The wait is whatever is missing from 300 ms. Asleep at 1000 and woken at 1120 makes 120
        // ms, so 180 remain; at 1299 a single millisecond remains, and at 1300 none. The
        // subtraction is unsigned, so 0x14 less 0xFFFFFF9C is still 120 after the tick count has
        // wrapped.
        std::vector<uint32_t> waits;
    } rows[] = {
        {1000, 1120, {180}},
        {1000, 1000, {300}},
        {1000, 1299, {1}},
        {1000, 1300, {}},
        {1000, 90000, {}},
        {0xFFFFFF9C, 0x00000014, {180}},  // 120 ms across the wrap
        {0xFFFFFF00, 0x00000100, {}},     // 512 ms across the wrap
    };
    ASSERT_TRUE(PowerUpModule(NULL));
    for (const auto& row : rows) {
        std::string name = std::to_string(row.sleptAt) + " -> " + std::to_string(row.wokenAt);
        // Sets the tick that the sleep stores as its start. One connection serves all rows, so
        // each row simply sleeps and wakes it again.
        hostce::clock::SetTickNow(row.sleptAt);
        ASSERT_TRUE(SleepModule()) << name;
        hostce::clock::SetTickNow(row.wokenAt);
        // Drops the sleep's LED call, so the first recorded call below belongs to the wake.
        ClearRecords();

        EXPECT_TRUE(WakeModule()) << name;

        EXPECT_EQ(SleepsMs(), row.waits) << name;
        DWORD waited = row.waits.empty() ? 0 : row.waits[0];
        // The cast keeps the sum in 32 bits, like the tick count itself.
        EXPECT_EQ(GetTickCount(), DWORD(row.wokenAt + waited)) << name << ": the wake comes after the wait";
        auto calls = device::LibraryCalls();
        // Only the first call is compared in full, since the reader names move on with every wake.
        ASSERT_GE(calls.size(), 2u) << name;
        EXPECT_EQ(calls[0], "CVSetLEDStatusEx(4, 4)") << name << ": the LED comes on before the wait";
    }
}

TEST_F(ReaderConnection, WakeFailures) {
    using device::rfid::Misreply;
    // how it fails, calls, debug line
    const struct {
        const char* name;
        void (*arrange)();
        Lines calls;
        // A module that answers the check with 1, or with an empty record, gets the same line as
        // one that does not answer. In those two cases a record did arrive, so the free is
        // expected as well.
        Lines debug;
    } rows[] = {
        {"wake refused", [] { hostce::InjectFault("SkyeTek_WakeReader", SKYETEK_TIMEOUT); },
         {"CVSetLEDStatusEx(4, 4)", "SkyeTek_WakeReader(dev1, rdr1)"}, {"ERROR waking module from sleep, st = 5\r\n"}},
        {"check refused", [] { hostce::InjectFault("SkyeTek_GetSystemParameter"); },
         {"CVSetLEDStatusEx(4, 4)", "SkyeTek_WakeReader(dev1, rdr1)", "SkyeTek_GetSystemParameter(rdr2, 12)"},
         {"ERROR reading from module after waking\r\n"}},
        {"check without a record",
         [] { device::rfid::InjectMisreply("SkyeTek_GetSystemParameter", Misreply::kNoOutput); },
         {"CVSetLEDStatusEx(4, 4)", "SkyeTek_WakeReader(dev1, rdr1)", "SkyeTek_GetSystemParameter(rdr2, 12)"},
         {"ERROR reading from module after waking\r\n"}},
        {"still asleep", [] { device::rfid::InjectParameterAnswer(SKYETEK_PARAM_SLEEP, {1}); },
         {"CVSetLEDStatusEx(4, 4)", "SkyeTek_WakeReader(dev1, rdr1)", "SkyeTek_GetSystemParameter(rdr2, 12)",
          "SkyeTek_FreeData(data3)"},
         {"ERROR reading from module after waking\r\n"}},
        {"empty record", [] { device::rfid::InjectParameterAnswer(SKYETEK_PARAM_SLEEP, {}); },
         {"CVSetLEDStatusEx(4, 4)", "SkyeTek_WakeReader(dev1, rdr1)", "SkyeTek_GetSystemParameter(rdr2, 12)",
          "SkyeTek_FreeData(data3)"},
         {"ERROR reading from module after waking\r\n"}},
        {"no reader open", [] { g_hSkyeTekReader = NULL; }, {}, {"ERROR waking module from sleep, st = 3\r\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        PowerUpAsleep();
        hostce::clock::Advance(300);
        row.arrange();

        EXPECT_FALSE(WakeModule());

        EXPECT_LINES(device::LibraryCalls(), row.calls, "calls");
        EXPECT_LINES(DebugLines(), row.debug, "debug lines");
        EXPECT_LINES(BoxTexts(), Lines{}, "message boxes");
        // Without an open reader the wake stops before the LED, so it stays off as the sleep left
        // it. In the other rows it was lit first and stays lit.
        EXPECT_EQ(device::support::LedStatus(CV_LED_RFID), row.calls.empty() ? 0u : 4u)
            << "a failed wake leaves the LED on";
        EXPECT_EQ(device::rfid::Holdings().records, 0);
    }
}

TEST_F(ReaderConnection, PowerDownClosesWhatIsOpenAndAlwaysCutsThePower) {
    // whether the connection is up first, calls
    const struct {
        bool up;
        Lines calls;
    } rows[] = {
        {true, {"SkyeTek_FreeReader(rdr1)", "SkyeTek_FreeDevice(dev1)", "CVSetGPIO(0, 1)", "CVSetGPIODirection(1, 1)"}},
        {false, {"CVSetGPIO(0, 1)", "CVSetGPIODirection(1, 1)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.up ? "connection up" : "nothing open");
        Fresh();
        // Gives the row with nothing open a powered module too; otherwise the check that power was
        // cut would hold from the start.
        device::support::DriveModulePower(true);
        if (row.up) {
            ASSERT_TRUE(PowerUpModule(NULL));
            ASSERT_TRUE(SleepModule());
        }
        DWORD lastSleep = g_dwLastSleepTick;
        ClearRecords();

        PowerDownModule();

        EXPECT_LINES(device::LibraryCalls(), row.calls, "calls");
        ExpectNothingElse("power-down");
        EXPECT_EQ(g_hSkyeTekDevice, nullptr);
        EXPECT_EQ(g_hSkyeTekReader, nullptr);
        EXPECT_FALSE(device::rfid::Powered());
        EXPECT_EQ(g_dwLastSleepTick, lastSleep) << "the last-sleep tick survives";
        auto held = device::rfid::Holdings();
        // Misuses are summed in with the held objects, so the zero also rules out handles used
        // wrongly on the way down.
        EXPECT_EQ(held.devices + held.readers + held.misuses, 0);
    }
}

TEST_F(ReaderConnection, ScanLikeCyclesAcrossAPowerCycleReadTagsAndLeakNothing) {
    device::rfid::PlaceTag(u"E2003412");
    // The second round shows that a power-down leaves the globals fit for another power-up.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first power-up" : "after a power cycle");
        ASSERT_TRUE(PowerUpModule(NULL));
        ASSERT_TRUE(SleepModule());
        for (int scan = 0; scan < 3; ++scan) {
            // No time is advanced by hand here; the wake does its own waiting on the manual clock.
            ASSERT_TRUE(WakeModule());
            SKYETEK_TAG** tags = NULL;
            USHORT count = 0;
            ASSERT_EQ(SkyeTek_GetTags(g_hSkyeTekReader, SKYETEK_ANY_TAG, &tags, &count), SKYETEK_SUCCESS);
            ASSERT_EQ(count, 1);
            EXPECT_EQ(std::u16string(tags[0]->id), u"E2003412");
            ASSERT_TRUE(SleepModule());
            // Sleeping keeps the reader and only a wake replaces it, so the global is still the
            // reader that returned these tags.
            SkyeTek_FreeTags(g_hSkyeTekReader, tags, count);  // after the lock, as a scan does
        }
        PowerDownModule();
    }
    auto held = device::rfid::Holdings();
    // One sum over every kind of held object. Tags, their texts and the records of each sleep and
    // wake must all have been returned across six scans.
    EXPECT_EQ(held.devices + held.readers + held.records + held.texts + held.tagLists + held.misuses, 0);
    EXPECT_LINES(DebugLines(), Lines{}, "debug lines");
}

}  // namespace
