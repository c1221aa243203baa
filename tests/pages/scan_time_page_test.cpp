// The scan time page: the two lists and their selection rule for stored values, the scan time
// stored at once, and a new read power stored and sent to the module under the module lock,
// with its three message boxes.
#include "pages/sheet_fixture.h"

#include "device/library_calls.h"
#include "pages/scan_time_page.h"

namespace {

using namespace pages_test;

constexpr uint32_t kPowerLevelParameter = 18;

// The texts of the boxes shown since the first `from`.
std::vector<std::string> Boxes(size_t from = 0) {
    std::vector<std::string> texts;
    auto boxes = hostce::window::MessageBoxes();
    for (size_t i = from; i < boxes.size(); ++i) {
        const auto& box = boxes[i];
        EXPECT_EQ(box.caption, u"");
        EXPECT_EQ(box.style, UINT(MB_SETFOREGROUND));
        EXPECT_EQ(box.owner, nullptr);
        texts.push_back(hostce::ToUtf8(box.text));
    }
    return texts;
}

// The module lock is free when another thread can take it at once.
bool ModuleLockFree() {
    return std::async(std::launch::async, [] {
               if (!TryEnterCriticalSection(&g_csModule)) return false;
               LeaveCriticalSection(&g_csModule);
               return true;
           }).get();
}

class ScanTimePage : public SheetFixture {
protected:
    void OpenPage() {
        OpenSheet();
        ShowTab(kScanTimeTab);
    }
};

TEST_F(ScanTimePage, ListsShowTheTwentyThreeScanTimesAndEighteenPowerLevels) {
    StartProgram();
    OpenPage();
    const std::vector<std::string> times = {"0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.2", "1.4",
                                            "1.6", "1.8", "2.0", "2.3", "2.6", "3.0", "3.5", "4.0",
                                            "4.5", "5.0", "6.0", "7.0", "8.0", "9.0", "9.9"};
    EXPECT_EQ(Info(Control(IDC_SCAN_TIME_LIST)).entries, times);
    std::vector<std::string> levels;
    for (int level = 10; level <= 27; ++level) levels.push_back(std::to_string(level));
    EXPECT_EQ(Info(Control(IDC_READ_POWER_LIST)).entries, levels);
}

// A stored value that the list does not offer selects the last entry not above it.
TEST_F(ScanTimePage, SelectsTheLastEntryNotAboveTheStoredValue) {
    // stored ScanTime, entry selected; stored ReadPower, entry selected
    const struct {
        uint32_t scan_time;
        int time_entry;
        uint32_t read_power;
        int power_entry;
    } rows[] = {
        {10, 5, 21, 11}, {11, 5, 27, 17}, {99, 22, 10, 0}, {5, 0, 11, 1}, {98, 21, 26, 16}, {25, 11, 15, 5},
    };
    StartProgram();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.scan_time) + " / " + std::to_string(row.read_power));
        SetSetting(&ScanTime, row.scan_time);
        SetSetting(&ReadPower, row.read_power);
        OpenPage();
        EXPECT_EQ(Selection(IDC_SCAN_TIME_LIST), row.time_entry);
        EXPECT_EQ(Selection(IDC_READ_POWER_LIST), row.power_entry);
        CloseSheet();
    }
}

TEST_F(ScanTimePage, PickedScanTimeIsStoredAndTheOneInForceWritesNothing) {
    StoreSetting(u"ScanTime", 11);
    StartProgram();
    OpenPage();
    hostce::registry::StartRecording();
    ASSERT_TRUE(Pick(IDC_SCAN_TIME_LIST, 5));
    EXPECT_EQ(ScanTime, 10u) << "1.0 is stored as 10";
    EXPECT_EQ(StoredSetting(u"ScanTime"), 10u);
    EXPECT_EQ(SettingWrites(), Lines{"ScanTime"});

    hostce::registry::StartRecording();
    device::ClearLibraryCalls();
    ASSERT_TRUE(Pick(IDC_SCAN_TIME_LIST, 5));
    ASSERT_TRUE(Pick(IDC_READ_POWER_LIST, Selection(IDC_READ_POWER_LIST)));
    EXPECT_TRUE(SettingWrites().empty());
    EXPECT_TRUE(device::LibraryCalls().empty()) << "the module is not touched";
}

TEST_F(ScanTimePage, TheFocusComingToAndLeavingTheListsKeepsAStoredValueTheyDoNotOffer) {
    // The page shown gives its first tab stop, the scan time list, the focus; the focus then
    // moves on to the read power list. Neither is a choice: 11 stays 11 (the list shows 1.0).
    StoreSetting(u"ScanTime", 11);
    StartProgram();
    hostce::registry::StartRecording();
    device::ClearLibraryCalls();
    OpenPage();
    ASSERT_TRUE(Pick(IDC_READ_POWER_LIST, Selection(IDC_READ_POWER_LIST)));
    EXPECT_EQ(ScanTime, 11u);
    EXPECT_EQ(StoredSetting(u"ScanTime"), 11u);
    EXPECT_TRUE(SettingWrites().empty());
    EXPECT_TRUE(device::LibraryCalls().empty()) << "the module is not touched";
}

TEST_F(ScanTimePage, PickedReadPowerReachesTheSleepingModuleAtOnce) {
    // entry picked, level byte the module gets
    const struct {
        int entry;
        uint32_t read_power;
        uint8_t level;
    } rows[] = {{0, 10, 50}, {17, 27, 220}, {11, 21, 160}, {5, 15, 100}};
    StoreSetting(u"ReadPower", 20);
    StartProgram();
    OpenPage();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.read_power);
        device::ClearLibraryCalls();
        ASSERT_TRUE(Pick(IDC_READ_POWER_LIST, row.entry));
        EXPECT_EQ(ReadPower, row.read_power);
        EXPECT_EQ(StoredSetting(u"ReadPower"), row.read_power);
        EXPECT_EQ(device::rfid::Parameter(kPowerLevelParameter), std::vector<uint8_t>{row.level});
        EXPECT_TRUE(device::rfid::Asleep());
        char level[32];
        std::snprintf(level, sizeof level, ", 18, [%02X])", row.level);
        Lines sets = CallsNamed("SkyeTek_SetSystemParameter");
        ASSERT_EQ(sets.size(), 2u) << testing_support::Joined(device::LibraryCalls());
        EXPECT_NE(sets[0].find(level), std::string::npos) << sets[0];
        EXPECT_NE(sets[1].find(", 12, [01])"), std::string::npos) << "then asleep again: " << sets[1];
        EXPECT_EQ(CallsNamed("SkyeTek_WakeReader").size(), 1u);
    }
    EXPECT_TRUE(Boxes().empty());
}

// Each failure shows its box once; the level stays stored, and the lock is free afterwards.
TEST_F(ScanTimePage, ReadPowerFailuresShowTheirBoxAndLeaveTheLockFree) {
    // fault, box, whether the module is put back to sleep
    const struct {
        const char* name;
        void (*arm)();
        const char* box;
        bool slept;
    } rows[] = {
        {"wake refused", [] { hostce::InjectFault("SkyeTek_WakeReader"); }, "ERROR waking RFID module", false},
        {"no record", [] { hostce::InjectFault("SkyeTek_AllocateData"); }, "ERROR, Out of memory", true},
        {"level refused", [] { hostce::InjectFault("SkyeTek_SetSystemParameter"); },
         "ERROR configuring power level of module", true},
        {"sleep refused", [] { hostce::InjectFault("SkyeTek_SetSystemParameter", 0, 1, 1); },
         "ERROR putting RFID module to sleep", true},
    };
    StartProgram();
    OpenPage();
    int entry = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        size_t shown = hostce::window::MessageBoxes().size();
        device::ClearLibraryCalls();
        row.arm();
        ASSERT_TRUE(Pick(IDC_READ_POWER_LIST, entry));
        EXPECT_EQ(Boxes(shown), std::vector<std::string>{row.box});
        EXPECT_EQ(ReadPower, uint32_t(10 + entry));
        EXPECT_EQ(StoredSetting(u"ReadPower"), uint32_t(10 + entry));
        Lines sets = CallsNamed("SkyeTek_SetSystemParameter");
        bool slept = std::any_of(sets.begin(), sets.end(), [](const std::string& c) { return c.find(", 12, [01])") != std::string::npos; });
        EXPECT_EQ(slept, row.slept) << testing_support::Joined(device::LibraryCalls());
        EXPECT_TRUE(ModuleLockFree());
        hostce::ClearFaults();
        entry += 2;
    }
}

// A scan holds the module lock from its wake to its sleep; the page's change waits for it.
TEST_F(ScanTimePage, ReadPowerChangeWaitsForTheModuleLock) {
    StartProgram();
    OpenPage();
    device::ClearLibraryCalls();
    EnterCriticalSection(&g_csModule);
    auto pick = std::async(std::launch::async, [this] { return Pick(IDC_READ_POWER_LIST, 17); });
    ASSERT_TRUE(PollUntil([&] {
        return hostce::kernel::CriticalSectionWaiters(&g_csModule) == 1 ||
               pick.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(hostce::kernel::CriticalSectionWaiters(&g_csModule), 1u) << "the change did not wait for the lock";
    EXPECT_TRUE(device::LibraryCalls().empty()) << "the module was used while the lock was held";
    LeaveCriticalSection(&g_csModule);
    EXPECT_TRUE(pick.get());
    EXPECT_EQ(device::rfid::Parameter(kPowerLevelParameter), std::vector<uint8_t>{220});
}

}  // namespace
