// The data format page: lists and selections as stored, the format's enable table, element
// picks with their codes and flags, the nine flags written on every command, and the GPS
// device following the GPS flags.
#include "pages/sheet_fixture.h"

#include "pages/data_format_page.h"
#include "scan/scan_cycle.h"

namespace {

using namespace pages_test;

// Drives the data format page through its controls and compares what it shows with the settings in
// memory, the stored settings and the GPS device. Most tests store settings first, start the
// program, open the page and then pick entries, because stored values are what start-up and page
// creation work from. A format decides which of the three slots are on, a slot's element decides
// its flag, and the GPS flags decide whether the device is open. The arrays here follow the slot
// order prefix, suffix 1, suffix 2, which the flag lists share.
constexpr int kLists[] = {IDC_PREFIX_LIST, IDC_SUFFIX1_LIST, IDC_SUFFIX2_LIST};
constexpr int kLabels[] = {IDC_PREFIX_LABEL, IDC_SUFFIX1_LABEL, IDC_SUFFIX2_LABEL};
// Positions in an element list, not codes. The codes stored for them are 71, 68 and 84.
constexpr int kGpsEntry = 6, kDateEntry = 7, kTimeEntry = 8;

// The order in which the page writes the flags: three per slot, GPS, date and time within each. A
// flag's index is therefore slot * 3 + kind, so DateSuffix1 is 1 * 3 + 1 = 4.
const Lines kNineFlags = {"GPSLatLongPrefix",  "DatePrefix",  "TimePrefix",  "GPSLatLongSuffix1", "DateSuffix1",
                          "TimeSuffix1",       "GPSLatLongSuffix2", "DateSuffix2", "TimeSuffix2"};

std::string TableString(UINT id) {
    // Zeroed, so an id without a string yields an empty text.
    WCHAR text[260] = {};
    LoadStringW(g_hStringTable, id, text, 260);
    return hostce::ToUtf8(text);
}

// The nine flags in memory, in their write order.
std::vector<int> Flags() {
    return {GetSetting(&GPSLatLongPrefix),  GetSetting(&DatePrefix),  GetSetting(&TimePrefix),
            GetSetting(&GPSLatLongSuffix1), GetSetting(&DateSuffix1), GetSetting(&TimeSuffix1),
            GetSetting(&GPSLatLongSuffix2), GetSetting(&DateSuffix2), GetSetting(&TimeSuffix2)};
}

std::vector<int> StoredFlags() {
    std::vector<int> flags;
    // 99 stands in for a setting that is not stored, so a missing flag cannot pass for a cleared
    // one.
    for (const auto& name : kNineFlags) flags.push_back(int(StoredSetting(hostce::ToUtf16(name)).value_or(99)));
    return flags;
}

class DataFormatPage : public SheetFixture {
protected:
    void OpenPage() {
        OpenSheet();
        ShowTab(kFormatTab);
    }
    // Per slot (prefix, suffix 1, suffix 2): label enabled and list shown.
    std::vector<std::pair<bool, bool>> SlotStates() const {
        std::vector<std::pair<bool, bool>> states;
        // Label and list are read separately because they change in different ways: the label is
        // enabled or disabled, while the list is shown or hidden.
        for (int i = 0; i < 3; ++i) states.emplace_back(Info(Control(kLabels[i])).enabled, Info(Control(kLists[i])).visible);
        return states;
    }
};

TEST_F(DataFormatPage, ListsHoldTheFormatsAndTheNineElementsInTableOrder) {
    StartProgram();
    OpenPage();
    std::vector<std::string> formats;
    // Eight strings for the formats 0 to 7, so an entry's position is also the format's number.
    for (UINT id = 4099; id <= 4106; ++id) formats.push_back(TableString(id));
    EXPECT_EQ(Info(Control(IDC_FORMAT_LIST)).entries, formats);
    // The position matters, since the lists are picked by index. Elements 1 to 4 are spelled out
    // here, while the others take their names from the string table.
    const std::vector<std::string> elements = {TableString(4107), "<LF>", "<CR>", "#", "$",
                                               TableString(4108), TableString(4109), TableString(4110),
                                               TableString(4111)};
    for (int list : kLists) EXPECT_EQ(Info(Control(list)).entries, elements) << list;
    const struct {
        int id;
        UINT string;
    } labels[] = {{IDC_FORMAT_LABEL, 4095}, {IDC_PREFIX_LABEL, 4096}, {IDC_SUFFIX1_LABEL, 4097}, {IDC_SUFFIX2_LABEL, 4098}};
    for (const auto& label : labels) EXPECT_EQ(Info(Control(label.id)).text, TableString(label.string)) << label.id;
}

// Stored codes select their entries; a code the table lacks selects nothing.
TEST_F(DataFormatPage, OpensWithTheStoredFormatAndElementsSelected) {
    StoreSetting(u"DataFormat", 7);
    StoreSetting(u"DataPrefix", 36);
    StoreSetting(u"DataSuffix1", 9);
    // 9 selects entry 5: the codes do not run in entry order, so the selection comes from a
    // look-up and not from the number itself.
    StoreSetting(u"DataSuffix2", 65);
    StartProgram();
    // Recording starts after the program does, so that only writes made by opening the page can
    // show up.
    hostce::registry::StartRecording();
    OpenPage();
    EXPECT_EQ(Selection(IDC_FORMAT_LIST), 7);
    EXPECT_EQ(Selection(IDC_PREFIX_LIST), 4);
    EXPECT_EQ(Selection(IDC_SUFFIX1_LIST), 5);
    EXPECT_EQ(Selection(IDC_SUFFIX2_LIST), -1);
    EXPECT_TRUE(SettingWrites().empty()) << "opening writes nothing";
}

TEST_F(DataFormatPage, EachFormatEnablesAndShowsItsSlotsAndClearsTheFlagsOfTheOthers) {
    // format, then per slot (prefix, suffix 1, suffix 2) whether it is on
    const struct {
        uint32_t format;
        // The rows follow a bit pattern: 4 turns on the prefix, 1 suffix 1 and 2 suffix 2. Format
        // 5 is 4 + 1, so the prefix and suffix 1 are on.
        std::vector<bool> on;
    } rows[] = {
        {0, {false, false, false}}, {1, {false, true, false}}, {2, {false, false, true}}, {3, {false, true, true}},
        {4, {true, false, false}},  {5, {true, true, false}},  {6, {true, false, true}},  {7, {true, true, true}},
    };
    StoreSetting(u"DataFormat", 7);  // so that the first pick is a change
    // GPS in the prefix, the date in suffix 1 and the time in suffix 2, so each slot has a
    // different kind of flag and a mix-up between slots would show.
    StoreSetting(u"DataPrefix", 71);
    StoreSetting(u"DataSuffix1", 68);
    StoreSetting(u"DataSuffix2", 84);
    StartProgram();
    OpenPage();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        // Each slot holds an element with a flag; only the slots that are on keep theirs.
        ASSERT_TRUE(Pick(IDC_FORMAT_LIST, int(row.format)));
        EXPECT_EQ(DataFormat, row.format);
        EXPECT_EQ(StoredSetting(u"DataFormat"), row.format);
        std::vector<std::pair<bool, bool>> states;
        std::vector<int> flags;
        // Label and list must agree, so one value serves for both halves of the pair.
        for (bool on : row.on) states.emplace_back(on, on);
        for (int slot = 0; slot < 3; ++slot)
            for (int flag = 0; flag < 3; ++flag) flags.push_back(row.on[size_t(slot)] && flag == slot);
        // With slot n holding flag kind n, only the diagonal can be set. Format 3 gives 0,0,0 for
        // the prefix, 0,1,0 for suffix 1 and 0,0,1 for suffix 2.
        EXPECT_EQ(SlotStates(), states);
        EXPECT_EQ(Flags(), flags);
        EXPECT_EQ(StoredFlags(), flags);
        EXPECT_TRUE(Info(Control(IDC_FORMAT_LIST)).visible && Info(Control(IDC_FORMAT_LABEL)).enabled);
        // The prefix is the only slot that holds GPS here, so the device has to follow it alone.
        EXPECT_EQ(device::gps::OpenGpsHandles(), row.on[0] ? 1 : 0) << "GPS open exactly while the prefix is on";
    }
    EXPECT_EQ(DataPrefix, 71u) << "codes are never cleared";
}

TEST_F(DataFormatPage, GpsPrefixTurnedOffAndOnAgainClosesAndReopensTheDevice) {
    StoreSetting(u"DataFormat", 4);
    StoreSetting(u"DataPrefix", 71);
    StoreSetting(u"GPSLatLongPrefix", 1);
    StartProgram();
    ASSERT_EQ(device::gps::OpenGpsHandles(), 1) << "start-up opened it";
    OpenPage();
    ASSERT_TRUE(Pick(IDC_FORMAT_LIST, 0));
    EXPECT_EQ(GPSLatLongPrefix, FALSE);
    EXPECT_EQ(StoredSetting(u"GPSLatLongPrefix"), 0u);
    EXPECT_EQ(device::gps::OpenGpsHandles(), 0);
    // The global must be cleared along with the close, as it is what tells the program whether
    // there is a device to use.
    EXPECT_EQ(g_hGpsDevice, nullptr);
    EXPECT_EQ(DataPrefix, 71u);
    EXPECT_FALSE(Info(Control(IDC_PREFIX_LIST)).visible);
    EXPECT_EQ(Selection(IDC_PREFIX_LIST), kGpsEntry) << "the hidden list keeps its entry";

    // Only the format is picked. The flag and the device come back because the prefix kept its
    // element while it was hidden.
    ASSERT_TRUE(Pick(IDC_FORMAT_LIST, 4));
    EXPECT_TRUE(Info(Control(IDC_PREFIX_LIST)).visible);
    EXPECT_EQ(GPSLatLongPrefix, TRUE);
    EXPECT_EQ(StoredSetting(u"GPSLatLongPrefix"), 1u);
    EXPECT_EQ(device::gps::OpenGpsHandles(), 1);
    EXPECT_NE(g_hGpsDevice, nullptr);
}

TEST_F(DataFormatPage, FormatFiveToOneClearsOnlyThePrefixFlags) {
    StoreSetting(u"DataFormat", 5);
    StoreSetting(u"DataPrefix", 71);
    StoreSetting(u"DataSuffix1", 68);
    // Flags are stored to match their elements, so the program starts as if the page had set them
    // earlier.
    StoreSetting(u"GPSLatLongPrefix", 1);
    StoreSetting(u"DateSuffix1", 1);
    StartProgram();
    OpenPage();
    ASSERT_TRUE(Pick(IDC_FORMAT_LIST, 1));
    // Only index 4, DateSuffix1, is left: suffix 1 is on in both formats, while the prefix goes
    // off and takes the GPS flag and the device with it.
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(StoredFlags(), Flags());
    EXPECT_EQ(device::gps::OpenGpsHandles(), 0);
}

// Each pick stores the entry's code and sets exactly the slot's flag that the entry asks for.
TEST_F(DataFormatPage, PickingAnElementStoresItsCodeAndFlag) {
    // slot list, entry index, code stored, the nine flags afterwards
    const struct {
        int list;
        int entry;
        const char16_t* code_name;
        uint32_t code;
        // The rows build on one another, since the page stays open throughout. The time flag of
        // the prefix, set in the third row, remains in every later one, and picking entry 0 in the
        // last row clears the GPS flag that suffix 1 gained earlier.
        std::vector<int> flags;
    } rows[] = {
        {IDC_PREFIX_LIST, 1, u"DataPrefix", 10, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {IDC_PREFIX_LIST, kDateEntry, u"DataPrefix", 68, {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {IDC_PREFIX_LIST, kTimeEntry, u"DataPrefix", 84, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {IDC_SUFFIX1_LIST, 2, u"DataSuffix1", 13, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {IDC_SUFFIX1_LIST, kGpsEntry, u"DataSuffix1", 71, {0, 0, 1, 1, 0, 0, 0, 0, 0}},
        {IDC_SUFFIX2_LIST, 3, u"DataSuffix2", 35, {0, 0, 1, 1, 0, 0, 0, 0, 0}},
        {IDC_SUFFIX2_LIST, 4, u"DataSuffix2", 36, {0, 0, 1, 1, 0, 0, 0, 0, 0}},
        {IDC_SUFFIX2_LIST, 5, u"DataSuffix2", 9, {0, 0, 1, 1, 0, 0, 0, 0, 0}},
        {IDC_SUFFIX1_LIST, 0, u"DataSuffix1", 0, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
    };
    StoreSetting(u"DataFormat", 7);
    StartProgram();
    OpenPage();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.list) + " entry " + std::to_string(row.entry));
        // Restarted for each row, so the count below covers one pick only.
        hostce::registry::StartRecording();
        ASSERT_TRUE(Pick(row.list, row.entry));
        EXPECT_EQ(StoredSetting(row.code_name), row.code);
        EXPECT_EQ(Flags(), row.flags);
        EXPECT_EQ(StoredFlags(), row.flags);
        // A pick comes with several notifications; the code is written once, the flags with each.
        Lines writes = SettingWrites();
        EXPECT_EQ(std::count(writes.begin(), writes.end(), hostce::ToUtf8(row.code_name)), 1);
        // Index 3 is GPSLatLongSuffix1, the only GPS flag that these rows ever set.
        EXPECT_EQ(device::gps::OpenGpsHandles(), Flags()[3] ? 1 : 0);
    }
}

TEST_F(DataFormatPage, EveryCommandWritesTheNineFlagsInOrderAndPickingTheSameEntryWritesNoCode) {
    StoreSetting(u"DataFormat", 4);
    // 35 is the code of entry 3, which the second half of the test picks again.
    StoreSetting(u"DataPrefix", 35);
    StartProgram();
    OpenPage();
    hostce::registry::StartRecording();
    // Opening the list and closing it without a pick is a command too (drop-down, close-up).
    ASSERT_TRUE(Pick(IDC_PREFIX_LIST, -1));
    Lines writes = SettingWrites();
    // An empty list would pass the division by nine and skip the loop, so it is ruled out first.
    ASSERT_FALSE(writes.empty());
    // Only whole sets of nine may appear. A single extra write, such as an element code, would
    // break the division.
    ASSERT_EQ(writes.size() % 9, 0u) << testing_support::Joined(writes);
    for (size_t i = 0; i < writes.size(); i += 9)
        EXPECT_EQ(Lines(writes.begin() + long(i), writes.begin() + long(i + 9)), kNineFlags);

    hostce::registry::StartRecording();
    ASSERT_TRUE(Pick(IDC_PREFIX_LIST, 3));
    writes = SettingWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "DataPrefix"), 0);
    // TimeSuffix2 is the last of each set, so it must occur once per nine writes; 18 writes hold
    // it twice.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "TimeSuffix2"), long(writes.size() / 9));
}

TEST_F(DataFormatPage, UnknownCodeOpensWithoutSelectionAndIsStillTypedUntilAPickReplacesIt) {
    StoreSetting(u"DataFormat", 4);
    // 65 is the character A, which is not in the element table.
    StoreSetting(u"DataPrefix", 65);
    device::rfid::PlaceTag(hostce::ToUtf16(kTag));
    StartProgram();
    OpenPage();
    EXPECT_EQ(Selection(IDC_PREFIX_LIST), -1);
    ShowTab(kTestTab);
    ASSERT_TRUE(Tap(IDC_TEST_SCAN));
    // The scan takes the prefix from the stored code and not from the list, so the A appears in
    // front of the tag although nothing is selected.
    EXPECT_EQ(Info(Control(IDC_TEST_RESULT)).text, std::string("A") + kTag);
    ShowTab(kFormatTab);
    ASSERT_TRUE(Pick(IDC_PREFIX_LIST, 3));
    EXPECT_EQ(DataPrefix, 35u);
}

TEST_F(DataFormatPage, StoredFormatNineShowsEverythingUntilAFormatIsPicked) {
    StoreSetting(u"DataFormat", 9);
    StoreSetting(u"DataPrefix", 68);
    // This flag contradicts its element, the date, and the one for suffix 2 is set with no element
    // stored to match. Both must come through page creation as they are.
    StoreSetting(u"DatePrefix", 0);
    StoreSetting(u"TimeSuffix2", 1);
    StartProgram();
    OpenPage();
    EXPECT_EQ(Selection(IDC_FORMAT_LIST), -1);
    // A format outside the table hides nothing, so all three slots stay usable.
    EXPECT_EQ(SlotStates(), (std::vector<std::pair<bool, bool>>(3, {true, true})));
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1})) << "no flag changed while the page was made";
    ASSERT_TRUE(Pick(IDC_FORMAT_LIST, 4));
    EXPECT_EQ(SlotStates(), (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}, {false, false}}));
    // The first valid pick brings the flags into line: the prefix is on and holds the date, so
    // DatePrefix is set, and suffix 2 is off, so TimeSuffix2 is cleared.
    EXPECT_EQ(Flags(), (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

// The page is made hidden: flags of slots that are off are cleared, in memory only; a shown
// slot's flag comes only with the next command.
TEST_F(DataFormatPage, InitialisationClearsFlagsOfSlotsThatAreOffInMemoryOnly) {
    StoreSetting(u"DataFormat", 1);
    StoreSetting(u"DataPrefix", 71);
    // Start-up opens the GPS device for this flag even though format 1 leaves the prefix off.
    StoreSetting(u"GPSLatLongPrefix", 1);
    StoreSetting(u"DataSuffix1", 84);
    StartProgram();
    OpenPage();
    EXPECT_EQ(GPSLatLongPrefix, FALSE);
    EXPECT_EQ(TimeSuffix1, FALSE);
    // Memory and store differ until a command writes the flags, so this reads the store directly.
    EXPECT_EQ(StoredSetting(u"GPSLatLongPrefix"), 1u);
    EXPECT_EQ(device::gps::OpenGpsHandles(), 1) << "the page left the device alone";
    // Any command will do. It writes the nine flags from memory, which brings the store up to
    // date, and closes the device that no flag asks for any more.
    ASSERT_TRUE(Pick(IDC_SUFFIX1_LIST, -1));
    EXPECT_EQ(StoredSetting(u"GPSLatLongPrefix"), 0u);
    EXPECT_EQ(TimeSuffix1, FALSE) << "a list that is only opened and closed sets no flag";
    EXPECT_EQ(device::gps::OpenGpsHandles(), 0);
}

TEST_F(DataFormatPage, GpsInAllThreeSlotsOpensTheDeviceOnce) {
    StoreSetting(u"DataFormat", 7);
    StartProgram();
    OpenPage();
    std::vector<HANDLE> handles;
    for (int list : kLists) {
        ASSERT_TRUE(Pick(list, kGpsEntry));
        // Noted after every pick, so a close and reopen in between would show as a different
        // handle.
        handles.push_back(g_hGpsDevice);
    }
    EXPECT_EQ(Flags(), (std::vector<int>{1, 0, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_NE(handles[0], nullptr);
    EXPECT_EQ(handles, std::vector<HANDLE>(3, handles[0])) << "opened by the first pick only";
    EXPECT_EQ(device::gps::OpenGpsHandles(), 1);
}

TEST_F(DataFormatPage, GpsThatCannotBeOpenedIsTriedAgainWithTheNextCommand) {
    StoreSetting(u"DataFormat", 4);
    StartProgram();
    OpenPage();
    hostce::debug::ClearRecordedLines();
    // Fails every attempt, because one pick brings several commands and each may try to open the
    // device again.
    hostce::InjectFault("GPSOpenDevice", 0, hostce::kFailAlways);
    ASSERT_TRUE(Pick(IDC_PREFIX_LIST, kGpsEntry));
    // The flag records what was chosen and stays set when the device fails, which is what makes a
    // later command try again.
    EXPECT_EQ(GPSLatLongPrefix, TRUE);
    EXPECT_EQ(g_hGpsDevice, nullptr);
    Lines lines = DebugLines();
    ASSERT_FALSE(lines.empty());
    // The number of attempts is left open; what matters is that each line reports the same
    // failure.
    for (const auto& line : lines) EXPECT_EQ(line, "Tagwright: ERROR opening GPS\r\n");
    hostce::ClearFault("GPSOpenDevice");
    // Nothing new is chosen here. The command alone is enough to open the device, as the flag is
    // still set.
    ASSERT_TRUE(Pick(IDC_PREFIX_LIST, -1));
    EXPECT_NE(g_hGpsDevice, nullptr);
    EXPECT_EQ(device::gps::OpenGpsHandles(), 1);
}

// A scan uses the GPS handle under the GPS lock; closing it waits for that lock.
TEST_F(DataFormatPage, ClosingTheGpsDeviceWaitsWhileAScanUsesIt) {
    StoreSetting(u"DataFormat", 4);
    StoreSetting(u"DataPrefix", 71);
    StoreSetting(u"GPSLatLongPrefix", 1);
    StartProgram();
    OpenPage();
    EnterCriticalSection(&g_csGps);  // as FormatGpsPosition holds it
    // Runs on its own thread, leaving this one free to watch the lock and then release it for the
    // pick.
    auto pick = std::async(std::launch::async, [this] { return Pick(IDC_FORMAT_LIST, 0); });
    // Ends as soon as the pick either waits for the lock or has finished, so a close that does not
    // wait is noticed at once.
    ASSERT_TRUE(PollUntil([&] {
        return hostce::kernel::CriticalSectionWaiters(&g_csGps) == 1 ||
               pick.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    // Checked with EXPECT, as is the next one, so that the test goes on to release the lock that
    // the pick needs in order to finish.
    EXPECT_EQ(hostce::kernel::CriticalSectionWaiters(&g_csGps), 1u) << "closing did not wait for the lock";
    EXPECT_EQ(device::gps::OpenGpsHandles(), 1) << "closed while in use";
    LeaveCriticalSection(&g_csGps);
    // Waits for the pick to end, so the handle count below is read after the close.
    EXPECT_TRUE(pick.get());
    EXPECT_EQ(device::gps::OpenGpsHandles(), 0);
}

}  // namespace
