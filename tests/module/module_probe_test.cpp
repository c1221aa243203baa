// The module probe against the simulated handheld: region code, pod detection, version texts,
// the region's parameters, the GPS display format, and every failure with its box or line.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "app/program_state.h"
#include "app/settings.h"
#include "device/factory_registry.h"
#include "device/library_calls.h"
#include "device/rfid.h"
#include "device/support.h"
#include "hostce/clock.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "module/module_probe.h"
#include "module/reader_connection.h"
#include "module_records.h"
#include <skyetek.h>
#include "support/registry_values.h"
#include "support/temp_device.h"

namespace {

using module_test::BoxTexts;
using module_test::DebugLines;
using module_test::Head;
using module_test::Lines;

// The registry rows below use this path under HKEY_LOCAL_MACHINE, either deleting the key or
// replacing its values before a probe.
constexpr char16_t kGpsKey[] = u"ControlPanel\\GPS Settings";
// Compared with the shown text character by character, so the two spaces after the first sentence
// count.
constexpr char kRegionBox[] = "RFID Region is not set.  The RFID region must be set during manufacturing.";

// The calls of a whole probe on region 1 with a module that holds region 1's values already.
const Lines kProbeCalls = {
    "KernelIoControl(0x01013FA4, [72], 1)",
    "CVGetI2CRegister([20 00 00], 3)",
    "CVGetGPIO(1)",
    "SkyeTek_CreateDevice(\"COM3:\")",
    "SkyeTek_SetSerialOptions(dev1, 38400, 8, 1, 0)",
    "CVSetGPIO(1, 1)",
    "CVSetGPIODirection(1, 1)",
    "SkyeTek_CreateReader(dev1)",
    "SkyeTek_AllocateData(1)",
    "SkyeTek_SetSystemParameter(rdr1, 18, [A0])",
    "SkyeTek_FreeData(data1)",
    "SkyeTek_GetSystemParameter(rdr1, 1)",
    "SkyeTek_GetStringFromData(data2)",
    "SkyeTek_FreeData(data2)",
    "SkyeTek_FreeString(text1)",
    "SkyeTek_GetSystemParameter(rdr1, 2)",
    "SkyeTek_GetStringFromData(data3)",
    "SkyeTek_FreeData(data3)",
    "SkyeTek_FreeString(text2)",
    "SkyeTek_GetSystemParameter(rdr1, 55)",
    "SkyeTek_FreeData(data4)",
    "SkyeTek_GetSystemParameter(rdr1, 49)",
    "SkyeTek_FreeData(data5)",
    "SkyeTek_GetSystemParameter(rdr1, 50)",
    "SkyeTek_FreeData(data6)",
    "SkyeTek_GetSystemParameter(rdr1, 52)",
    "SkyeTek_FreeData(data7)",
    "SkyeTek_GetSystemParameter(rdr1, 53)",
    "SkyeTek_FreeData(data8)",
    "SkyeTek_AllocateData(1)",
    "SkyeTek_SetSystemParameter(rdr1, 12, [01])",
    "SkyeTek_FreeData(data9)",
    "CVSetLEDStatusEx(0, 4)",
};

// rfind with start position 0 can match nowhere but at the front, so this is a starts-with test
// that does not scan the rest of the call. The matches keep the order in which they were made,
// which lets callers check write order as well as content.
Lines CallsStartingWith(const std::string& prefix) {
    Lines matching;
    for (const auto& call : device::LibraryCalls())
        if (call.rfind(prefix, 0) == 0) matching.push_back(call);
    return matching;
}

// Manual time, no link time, boxes answered at once, the factory registry, program state as at
// start-up, and the module lock deleted again after each probe.
class ModuleProbe : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device::ApplyFactoryImage());
        Fresh();
    }
    // Runs whether or not the test powered the module, and after Probe has already deleted the
    // module lock.
    void TearDown() override { PowerDownModule(); }

    // A new process on the device; the module's power is cut unless a killed run left it on.
    void Fresh(bool power_cut = true) {
        // The host reset comes first so that the clock, link and message box settings below are
        // applied on top of it. It also restarts the object names: a second probe in the same test
        // gets dev1 and rdr1 again, which is why kProbeCalls fits it.
        hostce::ResetHostState();
        // With false, the module stays powered and asleep from the earlier probe while the
        // program's own state below is lost, as after a kill.
        if (power_cut) device::support::DriveModulePower(false);
        hostce::clock::SetManual(true);
        device::rfid::SetLinkModel(false);
        hostce::window::AnswerMessageBoxesWith(IDOK);
        // The handles are dropped, not freed, as a new process would know nothing of them. A
        // caller that wants them released has to call PowerDownModule before Fresh; see Restart.
        g_hSkyeTekDevice = NULL;
        g_hSkyeTekReader = NULL;
        g_dwLastSleepTick = 0;
        ReadPower = 21;
        ScanButton = 0;
        g_bRegionCode = 0;
        // Deliberately not the factory's value of 1: a result of 1 shows that the probe read the
        // registry, and a result of 2 that it left the variable alone.
        g_dwGpsDisplayFormat = 2;
        // Terminating the first character is enough to make the texts empty; the rest of each
        // buffer keeps what it held.
        g_szPodRevision[0] = g_szFirmwareVersion[0] = g_szHardwareVersion[0] = 0;
    }

    // Runs the probe; the lock it creates must be usable, and is deleted for the next probe.
    BOOL Probe() {
        // The lock is expected after a probe that returns FALSE too, even one stopped at the
        // region check, since the failure tests also come through here. Deleting it lets the next
        // ProbeModule in the same test initialize it again.
        BOOL result = ProbeModule(NULL);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // returns a BOOL.
        EXPECT_TRUE(TryEnterCriticalSection(&g_csModule)) << "the probe creates the module lock, unheld";
        LeaveCriticalSection(&g_csModule);
        DeleteCriticalSection(&g_csModule);
        return result;
    }

    // A new start of the program on the same device: the module's power cut, records cleared.
    void Restart() {
        // The power-down must precede Fresh, which sets the reader and device handles to NULL;
        // afterwards there would be nothing left to free them by. The registry and the defaults
        // stored in the module outlive this, unlike with a new TempDevice.
        PowerDownModule();
        Fresh();
    }

    // Looks at records, which go back through SkyeTek_FreeData, at texts, which go back through
    // SkyeTek_FreeString, and at misuses. The device and reader that a good probe leaves open are
    // not part of it, so this can be called while the module is still connected.
    static void ExpectNothingLeaked(const char* what) {
        auto held = device::rfid::Holdings();
        EXPECT_EQ(held.records, 0) << what;
        EXPECT_EQ(held.texts, 0) << what;
        EXPECT_EQ(held.misuses, 0) << what;
    }

    // An empty result means that no four-byte mapping is stored, which tests keep apart from a
    // stored mapping to button 0.
    static std::optional<DWORD> MappedButton() {
        auto value = testing_support::GetValue(HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressRelease",
                                               u"CurrentScanKey");
        if (!value || value->data.size() != 4) return std::nullopt;
        // The value is stored low byte first: 02 00 00 00 gives 2.
        return DWORD(value->data[0] | value->data[1] << 8 | value->data[2] << 16 | value->data[3] << 24);
    }
};

TEST_F(ModuleProbe, ProbeOfAConfiguredModuleFillsTheStateAndLeavesTheModuleAsleep) {
    device::rfid::SetVersionTexts("FW 0x4100", "HW 2.6");
    // Differs from the fixture's 0, so the mapping checked below must come from this setting.
    ScanButton = 2;

    EXPECT_TRUE(Probe());

    EXPECT_LINES(device::LibraryCalls(), kProbeCalls, "calls");
    EXPECT_LINES(DebugLines(), Lines{"RFID pod found\r\n"}, "debug lines");
    EXPECT_LINES(BoxTexts(), Lines{}, "message boxes");
    EXPECT_EQ(g_bRegionCode, 1);
    EXPECT_EQ(std::u16string(g_szPodRevision), u"3.1");
    EXPECT_EQ(std::u16string(g_szFirmwareVersion), u"FW 0x4100");
    EXPECT_EQ(std::u16string(g_szHardwareVersion), u"HW 2.6");
    EXPECT_EQ(g_dwGpsDisplayFormat, 1u) << "the factory's DisplayFormat";
    EXPECT_EQ(MappedButton(), std::optional<DWORD>(2));
    EXPECT_TRUE(device::rfid::Powered());
    // Power and connection stay on after a good probe; sleep is the module's resting state,
    // entered by the write of 01 to parameter 12 near the end of kProbeCalls.
    EXPECT_TRUE(device::rfid::Asleep());
    ExpectNothingLeaked("probe");
}

// A run killed after its probe leaves the module powered and asleep; the next start powers it
// down and lets it settle first, and comes up without a box. A start after a clean shutdown
// (the probe above) only reads the line.
TEST_F(ModuleProbe, AStartAfterAKilledRunPowersTheLeftOverModuleDownFirst) {
    ASSERT_TRUE(Probe());
    ASSERT_TRUE(device::rfid::Powered() && device::rfid::Asleep());
    // Handles are now NULL while the module still has power, so the probe can learn of the earlier
    // run from the power line alone. That is why no SkyeTek_FreeReader or SkyeTek_FreeDevice is
    // expected below.
    Fresh(false);

    EXPECT_TRUE(Probe());

    // The expected record is a normal probe with two calls slipped in right after the power line
    // is read: the line is driven low before SkyeTek_CreateDevice begins the usual power-up.
    Lines calls = kProbeCalls;
    auto read = std::find(calls.begin(), calls.end(), "CVGetGPIO(1)");
    // Must be fatal: read + 1 on an end iterator would be undefined.
    ASSERT_NE(read, calls.end());
    calls.insert(read + 1, {"CVSetGPIO(0, 1)", "CVSetGPIODirection(1, 1)"});
    EXPECT_LINES(device::LibraryCalls(), calls, "calls");
    EXPECT_LINES(DebugLines(),
                 (Lines{"RFID pod found\r\n", "RFID module still powered by an earlier run: powering it down first\r\n"}),
                 "debug lines");
    EXPECT_LINES(BoxTexts(), Lines{}, "message boxes");
    std::vector<uint32_t> sleeps;
    for (const auto& sleep : hostce::clock::Sleeps()) sleeps.push_back(sleep.milliseconds);
    // Parentheses make this 21 entries of 20, not the two entries 21 and 20. The first becomes the
    // 400 ms settling time, and the remaining 20 entries of 20 ms add up to the 400 ms of the
    // power-up.
    std::vector<uint32_t> expected_sleeps(21, 20);
    expected_sleeps[0] = 400;
    EXPECT_EQ(sleeps, expected_sleeps) << "the power line settles low before the power-up's 400 ms";
    // 160 is the A0 byte that kProbeCalls shows being written to parameter 18, so the level was
    // set again after the power cut.
    EXPECT_EQ(device::rfid::Parameter(SKYETEK_PARAM_POWER_LEVEL), std::vector<uint8_t>{160});
    EXPECT_TRUE(device::rfid::Asleep());
}

TEST_F(ModuleProbe, RegionFromTheFlashArguments) {
    // flash byte (none: key not stored), region code kept, whether the probe goes on
    const struct {
        std::optional<uint8_t> flash;
        BYTE region;
        bool accepted;
    } rows[] = {
        {std::nullopt, 0, false}, {0, 0, false}, {1, 1, true}, {2, 2, true},
        {3, 3, true},             {4, 0, false}, {5, 0, false}, {255, 0, false},
    };
    for (const auto& row : rows) {
        std::string name = row.flash ? "flash byte " + std::to_string(*row.flash) : "no flash key";
        SCOPED_TRACE(name);
        // The variable does not get in the way of the calls below: in front of :: the compiler
        // looks for namespaces and types, so device:: still means the namespace. Without a new
        // device, an accepted row's button mapping would still be in the registry when a later
        // rejected row expects none.
        testing_support::TempDevice device;  // no mapping left from an earlier row
        ASSERT_TRUE(device::ApplyFactoryImage());
        Fresh();
        device::support::SetFlashRegion(row.flash);

        // ReadRegionCode is tried alone first. The Fresh after it clears its flash query and any
        // debug line, so the checks below see those of the probe alone.
        EXPECT_EQ(ReadRegionCode(), row.region);
        Fresh();
        EXPECT_EQ(Probe(), row.accepted);

        EXPECT_EQ(g_bRegionCode, row.region);
        // A missing key and a bad value end in the same box, but the debug line belongs to the
        // missing key: flash byte 4 gives the box and no line.
        Lines noKey = {"ERROR calling IOCTL_QUERY_FLASH_ARGS for 'r' key\r\n"};
        if (row.accepted) {
            EXPECT_LINES(BoxTexts(), Lines{}, "message boxes");
            // Accepted rows leave the module powered and connected, so they release it here,
            // before the row's device goes away and the next Fresh forgets the handles. Rejected
            // rows have not got as far as the power-up.
            PowerDownModule();
            continue;
        }
        EXPECT_LINES(device::LibraryCalls(), Head(kProbeCalls, 1), "calls: nothing after the flash query");
        EXPECT_LINES(DebugLines(), row.flash ? Lines{} : noKey, "debug lines");
        EXPECT_LINES(BoxTexts(), Lines{kRegionBox}, "message boxes");
        EXPECT_EQ(MappedButton(), std::nullopt) << "no button mapped before the region is known";
    }
}

// The pod rows run from 0x60 to 0x7F, that is, the top three bits are 011. The revision fits the
// low five bits, three for the major and two for the minor number: 0x6D has 01101 there, so 011
// and 01 give 3.1, and 0x74 has 10100, giving 5.0. The values 0x5F and 0x80 sit just outside the
// range.
TEST_F(ModuleProbe, PodRegisterDecidesWhetherThereIsAPodAndItsRevision) {
    // register byte, revision text when a pod is there (null: no pod)
    const struct {
        uint8_t pod;
        const char16_t* revision;
    } rows[] = {
        {0x60, u"0.0"}, {0x6D, u"3.1"}, {0x7F, u"7.3"}, {0x62, u"0.2"}, {0x74, u"5.0"},
        {0x5F, nullptr}, {0x80, nullptr}, {0xE0, nullptr}, {0x00, nullptr}, {0xFF, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "pod register 0x" << std::hex << int(row.pod));
        Restart();
        // Set after Restart, so that the restart's reset comes before the row's value and not
        // after it.
        device::support::SetPodRegister(row.pod);

        EXPECT_EQ(Probe(), row.revision != nullptr);

        if (row.revision) {
            EXPECT_EQ(std::u16string(g_szPodRevision), row.revision);
            EXPECT_LINES(BoxTexts(), Lines{}, "message boxes");
            continue;
        }
        // The first two calls are the flash query and the register read.
        EXPECT_LINES(device::LibraryCalls(), Head(kProbeCalls, 2), "calls: no power-up without a pod");
        EXPECT_LINES(DebugLines(), Lines{}, "debug lines");
        EXPECT_LINES(BoxTexts(), Lines{"No RFID pod found"}, "message boxes");
        EXPECT_EQ(g_szPodRevision[0], 0);
        // Here the mapping is 0 and not empty: the button is mapped once the region is accepted,
        // before the missing pod stops the probe.
        EXPECT_EQ(MappedButton(), std::optional<DWORD>(0)) << "the mapping stays for the release to undo";
    }
}

// A read that fails is treated like a register value outside the pod range: the same box, and the
// module stays without power.
TEST_F(ModuleProbe, FailedPodRegisterReadMeansNoPod) {
    hostce::InjectFault("CVGetI2CRegister", 1);

    EXPECT_FALSE(Probe());

    EXPECT_LINES(BoxTexts(), Lines{"No RFID pod found"}, "message boxes");
    EXPECT_FALSE(device::rfid::Powered());
}

// The debug lines name parameters in hexadecimal while the calls use decimal: setting 37 is
// parameter 55 and setting 31 is parameter 49. Values travel high byte first, so 865700000 is
// written as 33 99 88 A0. Region 3 has three writes because its values for parameters 52 and 53,
// 500000 and 1, are the ones the module already holds.
TEST_F(ModuleProbe, EachRegionsParametersBecomeTheModulesDefaultsInTableOrderAndOnlyOnce) {
    // region, the stored defaults written (a module made with region 1's values), the lines
    const struct {
        uint8_t region;
        Lines writes;
        Lines lines;
    } rows[] = {
        {1, {}, {}},
        {2,
         {"SkyeTek_SetDefaultSystemParameter(rdr1, 55, [01])",
          "SkyeTek_SetDefaultSystemParameter(rdr1, 49, [33 99 88 A0])",
          "SkyeTek_SetDefaultSystemParameter(rdr1, 50, [33 B4 FF E0])",
          "SkyeTek_SetDefaultSystemParameter(rdr1, 52, [00 09 27 C0])",
          "SkyeTek_SetDefaultSystemParameter(rdr1, 53, [00])"},
         {"\r\n   Adjusting setting 37 from 0 to 1\r\n", "\r\n   Adjusting setting 31 from 902500000 to 865700000\r\n",
          "\r\n   Adjusting setting 32 from 927500000 to 867500000\r\n",
          "\r\n   Adjusting setting 34 from 500000 to 600000\r\n", "\r\n   Adjusting setting 35 from 1 to 0\r\n"}},
        {3,
         {"SkyeTek_SetDefaultSystemParameter(rdr1, 55, [FF])",
          "SkyeTek_SetDefaultSystemParameter(rdr1, 49, [36 D6 16 00])",
          "SkyeTek_SetDefaultSystemParameter(rdr1, 50, [37 31 A3 80])"},
         {"\r\n   Adjusting setting 37 from 0 to 255\r\n", "\r\n   Adjusting setting 31 from 902500000 to 920000000\r\n",
          "\r\n   Adjusting setting 32 from 927500000 to 926000000\r\n"}},
    };
    // One line per region, in the order of the numbers array below. Region 1 is at index 0, hence
    // the region - 1 in the check.
    const DWORD stored[][5] = {{0, 902500000, 927500000, 500000, 1},
                               {1, 865700000, 867500000, 600000, 0},
                               {255, 920000000, 926000000, 500000, 1}};
    const DWORD numbers[5] = {55, 49, 50, 52, 53};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "region " << int(row.region));
        // A fresh device for each region: the module's stored defaults live in the device.
        testing_support::TempDevice device;
        ASSERT_TRUE(device::ApplyFactoryImage());
        Fresh();
        device::support::SetFlashRegion(row.region);

        ASSERT_TRUE(Probe());

        EXPECT_LINES(CallsStartingWith("SkyeTek_SetDefault"), row.writes, "stored defaults");
        Lines expectedLines = {"RFID pod found\r\n"};
        expectedLines.insert(expectedLines.end(), row.lines.begin(), row.lines.end());
        EXPECT_LINES(DebugLines(), expectedLines, "debug lines");
        for (int i = 0; i < 5; ++i) {
            auto value = device::rfid::Parameter(numbers[i]);
            // Fatal, because the loop below dereferences the value.
            ASSERT_TRUE(value.has_value());
            DWORD current = 0;
            // Puts the bytes together high byte first, whatever the parameter's size: 00 09 27 C0
            // becomes 600000, and a single FF becomes 255.
            for (uint8_t byte : *value) current = current << 8 | byte;
            EXPECT_EQ(current, stored[row.region - 1][i]) << "parameter " << numbers[i];
        }

        // The next start finds everything in place: no write, no line.
        Restart();
        // The restart has to see the same region as the first start; with another one the probe
        // would have parameters to adjust, and the check for no writes would mean nothing.
        device::support::SetFlashRegion(row.region);
        ASSERT_TRUE(Probe());
        EXPECT_LINES(CallsStartingWith("SkyeTek_SetDefault"), Lines{}, "stored defaults on the next start");
        EXPECT_LINES(DebugLines(), Lines{"RFID pod found\r\n"}, "debug lines on the next start");
        PowerDownModule();
    }
}

// EnsureModuleParameter on an awake module.
class EnsureParameter : public ModuleProbe {
protected:
    // The module is powered up directly, without a probe, so no region parameters have been
    // applied and it still holds the values it was made with, such as 927500000 for parameter 50.
    void SetUp() override {
        ModuleProbe::SetUp();
        ASSERT_TRUE(PowerUpModule(NULL));
        // Drops the power-up's own calls from the record.
        device::ClearLibraryCalls();
    }
};

// The comparison and the write both use the size of the record read, not the size of the wanted
// value. With one byte, 865700000 (hexadecimal 339988A0) shrinks to A0, which equals the current
// 0xA0, so nothing is written; 920000000 (36D61600) shrinks to 00, which differs from 7 and is
// written as one zero byte.
TEST_F(EnsureParameter, WritesOnlyWhatDiffersWithTheSizeTheModuleReports) {
    // parameter, size reported, its current value, value wanted, stored default written
    // (empty: none), the adjusting line (empty: none)
    const struct {
        DWORD number;
        uint32_t size;
        DWORD current;
        DWORD wanted;
        std::string written;
        std::string line;
    } rows[] = {
        {49, 4, 902500000, 902500000, "", ""},
        {49, 4, 902500000, 865700000, "[33 99 88 A0]", "\r\n   Adjusting setting 31 from 902500000 to 865700000\r\n"},
        {52, 4, 0, 0xFFFFFFFF, "[FF FF FF FF]", "\r\n   Adjusting setting 34 from 0 to 4294967295\r\n"},
        {55, 1, 7, 7, "", ""},
        {55, 1, 0, 255, "[FF]", "\r\n   Adjusting setting 37 from 0 to 255\r\n"},
        // Of a 1-byte parameter only the low byte counts, but the line names the whole value.
        {49, 1, 0xA0, 865700000, "", ""},
        {49, 1, 7, 920000000, "[00]", "\r\n   Adjusting setting 31 from 7 to 920000000\r\n"},
        {53, 4, 1, 0, "[00 00 00 00]", "\r\n   Adjusting setting 35 from 1 to 0\r\n"},
    };
    for (const auto& row : rows) {
        std::string name = "parameter " + std::to_string(row.number) + " of " + std::to_string(row.size) +
                           " bytes, " + std::to_string(row.current) + " -> " + std::to_string(row.wanted);
        SCOPED_TRACE(name);
        // The rows share one running module, so a size or value set for a parameter by an earlier
        // row would carry over. Setting both here makes the rows independent of their order.
        device::rfid::SetParameterSize(row.number, row.size);
        device::rfid::SetParameterValue(row.number, row.current);
        device::ClearLibraryCalls();
        hostce::debug::ClearRecordedLines();

        EXPECT_TRUE(EnsureModuleParameter(row.number, row.wanted));

        Lines writes;
        if (!row.written.empty())
            writes.push_back("SkyeTek_SetDefaultSystemParameter(rdr1, " + std::to_string(row.number) + ", " +
                             row.written + ")");
        EXPECT_LINES(CallsStartingWith("SkyeTek_SetDefault"), writes, "stored defaults");
        EXPECT_LINES(DebugLines(), row.line.empty() ? Lines{} : Lines{row.line}, "debug lines");
        EXPECT_LINES(BoxTexts(), Lines{}, "message boxes");
        ExpectNothingLeaked(name.c_str());
        // Rows without a write skip this check, as an earlier row may have stored a default for
        // the same parameter: the second row does so for 49, which comes up again later.
        if (!row.written.empty()) {
            // What is stored is cut to the parameter's size: 920000000 with the mask 0xFF leaves
            // 0.
            DWORD mask = row.size == 4 ? 0xFFFFFFFF : 0xFF;
            EXPECT_EQ(device::rfid::StoredDefault(row.number), std::optional<uint32_t>(row.wanted & mask));
        }
    }
}

// Two kinds of outcome: a read that yields no data shows a box and no line, while a record of a
// size other than 1 or 4 writes a line and shows no box. The line gives the parameter in
// hexadecimal, so 50 appears as 32. When the write itself is refused, the adjusting line is
// already out, since it comes before the write.
TEST_F(EnsureParameter, Failures) {
    using device::rfid::Misreply;
    // how it fails, debug lines, message boxes
    const struct {
        const char* name;
        void (*arrange)();
        Lines debug;
        Lines boxes;
    } rows[] = {
        {"read refused", [] { hostce::InjectFault("SkyeTek_GetSystemParameter", SKYETEK_TIMEOUT); }, {},
         {"ERROR reading from RFID module"}},
        {"no record", [] { device::rfid::InjectMisreply("SkyeTek_GetSystemParameter", Misreply::kNoOutput); }, {},
         {"ERROR reading from RFID module"}},
        {"empty record", [] { device::rfid::InjectParameterAnswer(50, {}); }, {}, {"ERROR reading from RFID module"}},
        {"2-byte record", [] { device::rfid::InjectParameterAnswer(50, {0x12, 0x34}); },
         {"ERROR: unexpected size (2) in reading param 32\r\n"}, {}},
        {"8-byte record", [] { device::rfid::InjectParameterAnswer(50, {1, 2, 3, 4, 5, 6, 7, 8}); },
         {"ERROR: unexpected size (8) in reading param 32\r\n"}, {}},
        {"default refused", [] { hostce::InjectFault("SkyeTek_SetDefaultSystemParameter", SKYETEK_INVALID_ARGUMENT); },
         {"\r\n   Adjusting setting 32 from 927500000 to 867500000\r\n"}, {"ERROR configuring RFID module"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Restart();
        ASSERT_TRUE(PowerUpModule(NULL));
        // Arranged after the power-up, so that the fault meets the call made by
        // EnsureModuleParameter.
        row.arrange();

        // The wanted value differs from the module's 927500000, so without the fault this call
        // would store a default; the check below that nothing is stored depends on that.
        EXPECT_FALSE(EnsureModuleParameter(50, 867500000));

        EXPECT_LINES(DebugLines(), row.debug, "debug lines");
        EXPECT_LINES(BoxTexts(), row.boxes, "message boxes");
        ExpectNothingLeaked(row.name);
        EXPECT_EQ(device::rfid::StoredDefault(50), std::nullopt) << "nothing stored";
    }
}

TEST_F(ModuleProbe, FailuresAfterThePodStopTheProbeWithTheirLineOrBox) {
    using device::rfid::Misreply;
    // how it fails, the calls made (a prefix of a whole probe), debug lines after
    // "RFID pod found", message boxes
    const struct {
        const char* name;
        void (*arrange)();
        // Counts entries of kProbeCalls: 12 ends with the read of parameter 1, and 23 with the
        // free of the record for parameter 49. Adding, removing or moving a call in that list
        // means counting these again. The refused sleep has all 33, because the LED call is still
        // made although the probe returns FALSE.
        size_t calls;
        Lines debug;
        Lines boxes;
        // Needed when a call is skipped: an empty version record is freed without
        // SkyeTek_GetStringFromData, which comes between the two in kProbeCalls, so no plain
        // prefix fits.
        const char* lastCall = nullptr;  // a call after the prefix: the free of an empty record
    } rows[] = {
        {"power-up failed", [] { hostce::InjectFault("SkyeTek_CreateDevice", SKYETEK_PORT_ERROR); }, 4,
         {"ERROR creating SkyeTek Device.  st = 7\r\n"}, {"ERROR setting up RFID pod"}},
        {"firmware version refused", [] { hostce::InjectFault("SkyeTek_GetSystemParameter", SKYETEK_TIMEOUT); }, 12,
         {"ERROR getting RFID firmware version. st = 5\r\n"}, {"ERROR reading from RFID module"}},
        {"firmware version without a record",
         [] { device::rfid::InjectMisreply("SkyeTek_GetSystemParameter", Misreply::kNoOutput); }, 12,
         {"ERROR getting RFID firmware version. st = 1\r\n"}, {"ERROR reading from RFID module"}},
        {"firmware version empty", [] { device::rfid::InjectParameterAnswer(1, {}); }, 12,
         {"ERROR getting RFID firmware version. st = 1\r\n"}, {"ERROR reading from RFID module"},
         "SkyeTek_FreeData(data2)"},
        {"firmware version without text", [] { hostce::InjectFault("SkyeTek_GetStringFromData"); }, 14, {},
         {"ERROR, Out of memory"}},
        {"hardware version refused",
         [] { hostce::InjectFault("SkyeTek_GetSystemParameter", SKYETEK_FAILURE, 1, 1); }, 16,
         {"ERROR getting RFID hardware version. st = 2\r\n"}, {"ERROR reading from RFID module"}},
        {"hardware version without text", [] { hostce::InjectFault("SkyeTek_GetStringFromData", 0, 1, 1); }, 18, {},
         {"ERROR, Out of memory"}},
        {"region parameter refused",
         [] { hostce::InjectFault("SkyeTek_GetSystemParameter", SKYETEK_TIMEOUT, 1, 2); }, 20, {},
         {"ERROR reading from RFID module"}},
        {"region parameter of 2 bytes", [] { device::rfid::InjectParameterAnswer(49, {0x35, 0xCB}); }, 23,
         {"ERROR: unexpected size (2) in reading param 31\r\n"}, {}},
        {"sleep refused", [] { hostce::InjectFault("SkyeTek_SetSystemParameter", SKYETEK_FAILURE, 1, 1); }, 33,
         {"ERROR Setting module to sleep\r\n", "ERROR setting to low power state\r\n"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Restart();
        row.arrange();

        EXPECT_FALSE(Probe());

        // A record that the module handed back is freed: its free call is in the prefix.
        Lines calls = Head(kProbeCalls, row.calls);
        if (row.lastCall) calls.push_back(row.lastCall);
        EXPECT_LINES(device::LibraryCalls(), calls, "calls");
        Lines expected = {"RFID pod found\r\n"};
        expected.insert(expected.end(), row.debug.begin(), row.debug.end());
        EXPECT_LINES(DebugLines(), expected, "debug lines");
        EXPECT_LINES(BoxTexts(), row.boxes, "message boxes");
        ExpectNothingLeaked(row.name);
        EXPECT_EQ(MappedButton(), std::optional<DWORD>(0)) << "the mapping stays for the release to undo";
    }
}

// Region 2 has a new value for each of the five parameters, and they are handled in the order 55,
// 49, 50, 52, 53. The bad answer for 50 therefore comes after two writes, and these stay in the
// module: a failure does not undo them.
TEST_F(ModuleProbe, RegionParameterFailureInTheMiddleLeavesTheRestUntouched) {
    device::support::SetFlashRegion(2);
    device::rfid::InjectParameterAnswer(50, {1, 2});

    EXPECT_FALSE(Probe());

    EXPECT_LINES(CallsStartingWith("SkyeTek_SetDefault"),
                 (Lines{"SkyeTek_SetDefaultSystemParameter(rdr1, 55, [01])",
                        "SkyeTek_SetDefaultSystemParameter(rdr1, 49, [33 99 88 A0])"}),
                 "stored defaults before the failure");
    // The prefix ends in the digit 5 to pick out 50, 52, 53 and 55. Parameter 49 is read as well
    // but does not match, so it is absent from the expected list.
    EXPECT_LINES(CallsStartingWith("SkyeTek_GetSystemParameter(rdr1, 5"),
                 (Lines{"SkyeTek_GetSystemParameter(rdr1, 55)", "SkyeTek_GetSystemParameter(rdr1, 50)"}),
                 "parameters read: none after the failure");
    // The failed probe leaves the module awake, and TearDown powers it down.
    EXPECT_FALSE(device::rfid::Asleep()) << "no sleep after a failed parameter";
}

// The buffers keep 31 characters and the terminator. The rows with 31 and 32 letters lie on either
// side of that limit and end up the same, and the last row is cut right after a space, which is
// kept.
TEST_F(ModuleProbe, VersionTextsAreCutToWhatTheirBuffersHold) {
    // firmware text from the module, text kept
    const struct {
        std::string module;
        std::u16string kept;
    } rows[] = {
        {"1", u"1"},
        {std::string(31, 'F'), std::u16string(31, u'F')},
        {std::string(32, 'F'), std::u16string(31, u'F')},
        {"SkyeTek M9 firmware 0x00010203 build 2009-11-04", u"SkyeTek M9 firmware 0x00010203 "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.module);
        Restart();
        device::rfid::SetVersionTexts(row.module, row.module);
        // Fresh has just put a terminator at the front, so the buffers are filled to the last
        // element afterwards. A copy that did not terminate its text would leave # characters
        // showing in the comparison.
        for (auto* text : {g_szFirmwareVersion, g_szHardwareVersion})
            for (int i = 0; i < VERSION_TEXT_CHARS; ++i) text[i] = u'#';

        EXPECT_TRUE(Probe());

        EXPECT_EQ(std::u16string(g_szFirmwareVersion), row.kept);
        EXPECT_EQ(std::u16string(g_szHardwareVersion), row.kept);
        ExpectNothingLeaked("versions");
    }
}

// Wherever 2 is expected, the variable has kept the value from Fresh. A missing key passes
// silently, while an existing key whose value is missing or too long for the format adds the
// failure line; the probe succeeds in all rows. For the short value, one zero byte copied straight
// over the stored 2 would have turned it into 0, so the expected 2 shows that no part was taken
// over.
TEST_F(ModuleProbe, GpsDisplayFormatIsReadWhenThereAndNeverFailsTheProbe) {
    // what the GPS settings hold, the format afterwards, whether the failure line appears
    const struct {
        const char* name;
        void (*arrange)();
        DWORD format;
        bool failureLine;
    } rows[] = {
        {"factory value", [] {}, 1, false},
        {"format 0", [] { testing_support::PutDword(HKEY_LOCAL_MACHINE, kGpsKey, u"DisplayFormat", 0); }, 0, false},
        {"no key", [] { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kGpsKey); }, 2, false},
        {"no value",
         [] {
             // Deleting the key and then storing another value brings the key back without
             // DisplayFormat, which sets this row apart from the one with no key.
             RegDeleteKeyW(HKEY_LOCAL_MACHINE, kGpsKey);
             testing_support::PutDword(HKEY_LOCAL_MACHINE, kGpsKey, u"Other", 0);
         },
         2, true},
        {"value too long",
         [] {
             testing_support::PutValue(HKEY_LOCAL_MACHINE, kGpsKey, u"DisplayFormat", REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0});
         },
         2, true},
        // A shorter value must not leave part of the format written.
        {"value too short",
         [] { testing_support::PutValue(HKEY_LOCAL_MACHINE, kGpsKey, u"DisplayFormat", REG_BINARY, {0}); }, 2, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows delete or overwrite the GPS key, so each one starts from its own factory registry.
        testing_support::TempDevice device;
        ASSERT_TRUE(device::ApplyFactoryImage());
        Fresh();
        row.arrange();

        EXPECT_TRUE(Probe());

        EXPECT_EQ(g_dwGpsDisplayFormat, row.format);
        Lines expected = {"RFID pod found\r\n"};
        if (row.failureLine) {
            // The line reports the thread's last error as it stood after the failed query.
            expected.push_back("Querying DisplayFormat Failed.  Error = " + std::to_string(int(GetLastError())) +
                               "\r\n");
        }
        EXPECT_LINES(DebugLines(), expected, "debug lines");
        EXPECT_LINES(BoxTexts(), Lines{}, "message boxes");
        // Releases the module while this row's device still exists.
        PowerDownModule();
    }
}

}  // namespace
