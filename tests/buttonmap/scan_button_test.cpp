// The scan button mapping on the simulated handheld's factory registry: the mapped state, the
// exact order of registry calls, map-and-restore cycles, the copy rule's limits, the debug
// lines of failed writes, and what happens without a recorded mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <windows.h>

#include "buttonmap/scan_button.h"
#include "device/factory_registry.h"
#include "hostce/debug_record.h"
#include "hostce/faults.h"
#include "hostce/registry_tools.h"
#include "support/registry_values.h"

namespace {

using hostce::registry::KeySnapshot;
using hostce::registry::RegCall;
using hostce::registry::ValueSnapshot;
using testing_support::Bytes;
using testing_support::DescribeCalls;
using testing_support::DwordBytes;
using testing_support::GetValue;
using testing_support::KeyExists;
using testing_support::PutValue;
using testing_support::WideBytes;

using Snapshot = std::optional<std::vector<KeySnapshot>>;

// Paths in this form are relative to a root key and go to the registry calls and helpers. The PR,
// RS and similar strings further down name the same keys with the root in front, as recorded calls
// show them.
const std::u16string kPressRelease = u"ControlPanel\\Keybd\\PressRelease";
const std::u16string kRestoreScan = u"ControlPanel\\Keybd\\RestoreScan";

// The numbered subkey is the button number itself, counted from 0: button 1 gives
// ControlPanel\Keybd\PressRelease\1.
std::u16string ReleaseKey(int n) { return kPressRelease + u"\\" + hostce::ToUtf16(std::to_string(n)); }
std::u16string HoldKey(int n) { return u"ControlPanel\\Keybd\\PressHold\\" + hostce::ToUtf16(std::to_string(n)); }
// Shell keys count from 1 while buttons count from 0, so button 0 is 40c1 and button 3 is 40c4.
// The number is appended as decimal text, which works because buttons stop at 3.
std::u16string ShellKey(int n) { return u"Software\\Microsoft\\Shell\\Keys\\40c" + hostce::ToUtf16(std::to_string(n + 1)); }

// A key tree with each key's values ordered by name: the order values are enumerated in is
// not part of what the mapping keeps.
Snapshot Take(HKEY root, const std::u16string& path) {
    // The helper wants a UTF-8 path, whereas the tests keep their paths in UTF-16 for the registry
    // calls.
    auto snapshot = hostce::registry::Snapshot(root, hostce::ToUtf8(path));
    // A key that does not exist stays nullopt, so it never compares equal to a key that exists
    // without values.
    if (snapshot)
        for (auto& key : *snapshot)
            std::sort(key.values.begin(), key.values.end(),
                      [](const ValueSnapshot& a, const ValueSnapshot& b) { return a.name < b.name; });
    return snapshot;
}

// The three keys of button n.
struct ButtonKeys {
    // Each snapshot is nullopt when its key is missing. That matters for hold and shell, which
    // mapping deletes and restoring makes again.
    Snapshot release, hold, shell;
    bool operator==(const ButtonKeys&) const = default;
};

ButtonKeys TakeButton(int n) {
    // The two keyboard keys live under HKEY_CURRENT_USER and the shell key under
    // HKEY_LOCAL_MACHINE. Mixing up the roots would compare missing keys with missing keys and
    // prove nothing.
    return {Take(HKEY_CURRENT_USER, ReleaseKey(n)), Take(HKEY_CURRENT_USER, HoldKey(n)), Take(HKEY_LOCAL_MACHINE, ShellKey(n))};
}

std::string Print(const ButtonKeys& keys) {
    return "PressRelease:\n" + hostce::registry::Print(keys.release) + "PressHold:\n" + hostce::registry::Print(keys.hold) +
           "Shell:\n" + hostce::registry::Print(keys.shell);
}

// Everything the mapping may touch: the keyboard driver's keys and the shell's.
struct Registry {
    // The keyboard snapshot covers the whole ControlPanel tree of the current user, so a stray
    // write outside Keybd shows up too. The shell snapshot covers the keys of all buttons.
    Snapshot keyboard, shell;
    bool operator==(const Registry&) const = default;
};
Registry TakeRegistry() {
    // Key paths in a snapshot are relative to the key it was taken from, so the backup key appears
    // in the first one as Keybd\RestoreScan.
    return {Take(HKEY_CURRENT_USER, u"ControlPanel"), Take(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys")};
}

// What a map-and-restore cycle is documented to change in a button's keys: the keyboard
// strings come back as REG_SZ, and a press-and-hold key that did not exist comes back empty.
ButtonKeys AfterCycle(ButtonKeys keys) {
    // The pointers refer to the by-value parameter, so the caller's factory snapshot is left
    // alone. The shell snapshot is not in the list because shell values keep their types through a
    // cycle.
    for (Snapshot* keyboard : {&keys.release, &keys.hold}) {
        if (!*keyboard) {
            *keyboard = std::vector<KeySnapshot>{KeySnapshot{"", {}}};
            continue;
        }
        // Element 0 is the key itself, with an empty relative path. REG_EXPAND_SZ becomes REG_SZ
        // here because the keyboard strings are written as REG_SZ into the backup; the data bytes
        // must still match exactly.
        for (auto& value : (**keyboard)[0].values)
            if (value.type == REG_EXPAND_SZ) value.type = REG_SZ;
    }
    return keys;
}

std::vector<std::u16string> DebugLines() { return hostce::debug::RecordedLines(); }

std::string Describe(const std::vector<std::u16string>& lines) {
    std::string text;
    // Each line is quoted because it carries its own \r\n; the quotes show where one recorded line
    // ends and the next begins.
    for (const auto& line : lines) text += "  \"" + hostce::ToUtf8(line) + "\"\n";
    return text;
}

// Compares the complete list in order, so an empty list asserts that nothing was printed since the
// last clear. A mismatch is not fatal, and the rest of the test still runs.
void ExpectDebugLines(const std::vector<std::u16string>& expected) {
    auto recorded = DebugLines();
    EXPECT_EQ(recorded, expected) << "expected:\n" << Describe(expected) << "recorded:\n" << Describe(recorded);
}

// Compares function, key, value name and result of each recorded call, in order. Tests stop
// recording before they check, so that registry reads made by the checks do not count as calls of
// the mapping.
void ExpectCalls(const std::vector<RegCall>& expected) {
    auto recorded = hostce::registry::RecordedCalls();
    EXPECT_EQ(recorded, expected) << "expected:\n" << DescribeCalls(expected) << "recorded:\n" << DescribeCalls(recorded);
}

class ScanButton : public testing::Test {
protected:
    // ApplyFactoryImage leaves an image that is already there as it stands, as the FactoryImage
    // test shows. It is therefore not a reset: the tests count on a registry that no earlier test
    // has changed.
    void SetUp() override {
        // A fatal failure here makes googletest skip the test body, so no test runs against a
        // registry without its factory keys.
        ASSERT_TRUE(device::ApplyFactoryImage());
        hostce::debug::ClearRecordedLines();
    }
};

TEST_F(ScanButton, OutOfRangeButtonsPrintTheRangeMessageAndTouchNoKey) {
    // 4 is the first number past the valid 0 to 3, and 0xFFFFFFFF is what -1 becomes as a DWORD. A
    // check done on a signed value would let the second one through as too small rather than too
    // large.
    for (DWORD button : {4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(button);
        // Needed on the second pass, where the message from button 4 would otherwise still be in
        // the list.
        hostce::debug::ClearRecordedLines();
        hostce::registry::StartRecording();
        ChangeScanButton(button);
        hostce::registry::StopRecording();
        // Not even a read is allowed: the range check has to come before the current mapping is
        // looked up.
        ExpectCalls({});
        ExpectDebugLines({u"ERROR: newScanButton is not in range [0-3]\r\n"});
    }
}

// Registry paths as the call record writes them.
const std::string PR = "HKCU\\ControlPanel\\Keybd\\PressRelease";
const std::string PR1 = PR + "\\1";
const std::string PH1 = "HKCU\\ControlPanel\\Keybd\\PressHold\\1";
const std::string RS = "HKCU\\ControlPanel\\Keybd\\RestoreScan";
// Button 1 has shell key 40c2, one higher than its number, matching ShellKey(1).
const std::string SH2 = "HKLM\\Software\\Microsoft\\Shell\\Keys\\40c2";
constexpr long OK = ERROR_SUCCESS;
constexpr long MISSING = ERROR_FILE_NOT_FOUND;

// The order protects the button's values: the number is recorded first, then everything is copied
// to the backup, and only after that are keys and values deleted. A value the button lacks shows
// as a query with MISSING and no write after it, as for CmdLine in PressRelease\1. The restore at
// the start runs even with nothing mapped, which also clears away a leftover backup key before a
// new one is filled.
TEST_F(ScanButton, MappingButtonOneMakesItsCallsInOrder) {
    // Button 1 of the factory image: PressRelease\1 has ScanCode and AppName only, PressHold\1
    // has all but HoldUpEventName, 40C2 has all six shell values.
    const std::vector<RegCall> expected = {
        // ChangeScanButton: nothing is mapped yet.
        {"RegOpenKeyExW", PR, "", OK}, {"RegQueryValueExW", PR, "CurrentScanKey", MISSING}, {"RegCloseKey", PR, "", OK},
        // RestoreScanButton: no mapping recorded.
        {"RegOpenKeyExW", PR, "", OK}, {"RegQueryValueExW", PR, "CurrentScanKey", MISSING},
        {"RegDeleteValueW", PR, "CurrentScanKey", MISSING}, {"RegCloseKey", PR, "", OK},
        {"RegDeleteKeyW", RS, "", MISSING},
        // AssignScanButton 1: record the button.
        {"RegOpenKeyExW", PR, "", OK}, {"RegSetValueExW", PR, "CurrentScanKey", OK}, {"RegCloseKey", PR, "", OK},
        // 2, 3: the backup key and the press-and-release values.
        {"RegCreateKeyExW", RS, "", OK}, {"RegOpenKeyExW", PR1, "", OK},
        {"RegQueryValueExW", PR1, "ScanCode", OK}, {"RegSetValueExW", RS, "Release_ScanCode", OK},
        {"RegQueryValueExW", PR1, "AppName", OK}, {"RegSetValueExW", RS, "Release_AppName", OK},
        {"RegQueryValueExW", PR1, "CmdLine", MISSING}, {"RegQueryValueExW", PR1, "HoldUpEventName", MISSING},
        {"RegCloseKey", PR1, "", OK},
        // 4: the press-and-hold values.
        {"RegOpenKeyExW", PH1, "", OK},
        {"RegQueryValueExW", PH1, "ScanCode", OK}, {"RegSetValueExW", RS, "Hold_ScanCode", OK},
        {"RegQueryValueExW", PH1, "AppName", OK}, {"RegSetValueExW", RS, "Hold_AppName", OK},
        {"RegQueryValueExW", PH1, "CmdLine", OK}, {"RegSetValueExW", RS, "Hold_CmdLine", OK},
        {"RegQueryValueExW", PH1, "HoldUpEventName", MISSING},
        {"RegCloseKey", PH1, "", OK},
        // 5: the shell values.
        {"RegOpenKeyExW", SH2, "", OK},
        {"RegQueryValueExW", SH2, "default", OK}, {"RegSetValueExW", RS, "prog_default", OK},
        {"RegQueryValueExW", SH2, "Name", OK}, {"RegSetValueExW", RS, "prog_Name", OK},
        {"RegQueryValueExW", SH2, "Icon", OK}, {"RegSetValueExW", RS, "prog_Icon", OK},
        {"RegQueryValueExW", SH2, "ResetCmd", OK}, {"RegSetValueExW", RS, "prog_ResetCmd", OK},
        {"RegQueryValueExW", SH2, "Flags", OK}, {"RegSetValueExW", RS, "prog_Flags", OK},
        {"RegQueryValueExW", SH2, "ResetFlags", OK}, {"RegSetValueExW", RS, "prog_ResetFlags", OK},
        {"RegCloseKey", SH2, "", OK}, {"RegCloseKey", RS, "", OK},
        // 6 to 8: map.
        {"RegDeleteKeyW", SH2, "", OK}, {"RegDeleteKeyW", PH1, "", OK},
        {"RegCreateKeyExW", PR1, "", OK},
        {"RegDeleteValueW", PR1, "ScanCode", OK}, {"RegDeleteValueW", PR1, "CmdLine", MISSING},
        {"RegDeleteValueW", PR1, "HoldUpEventName", MISSING}, {"RegSetValueExW", PR1, "AppName", OK},
        {"RegCloseKey", PR1, "", OK},
    };
    hostce::registry::StartRecording();
    // One call from outside runs all three stages: the check of the current mapping,
    // RestoreScanButton and AssignScanButton.
    ChangeScanButton(1);
    hostce::registry::StopRecording();
    ExpectCalls(expected);
    ExpectDebugLines({});
}

// The keyboard keys have their four named values deleted before the copy, so that nothing the
// mapping wrote can outlive it. In PressRelease\1 only the AppName delete succeeds, since mapping
// left just that one of the four. The recorded number and the backup key go last, after the values
// have been copied back.
TEST_F(ScanButton, RestoringButtonOneMakesItsCallsInOrder) {
    // Done before recording starts, so that only the calls of the restore are compared.
    ChangeScanButton(1);
    const std::vector<RegCall> expected = {
        {"RegOpenKeyExW", PR, "", OK}, {"RegQueryValueExW", PR, "CurrentScanKey", OK}, {"RegOpenKeyExW", RS, "", OK},
        // 4: press and release, cleared and copied back.
        {"RegCreateKeyExW", PR1, "", OK},
        {"RegDeleteValueW", PR1, "ScanCode", MISSING}, {"RegDeleteValueW", PR1, "AppName", OK},
        {"RegDeleteValueW", PR1, "CmdLine", MISSING}, {"RegDeleteValueW", PR1, "HoldUpEventName", MISSING},
        {"RegQueryValueExW", RS, "Release_ScanCode", OK}, {"RegSetValueExW", PR1, "ScanCode", OK},
        {"RegQueryValueExW", RS, "Release_AppName", OK}, {"RegSetValueExW", PR1, "AppName", OK},
        {"RegQueryValueExW", RS, "Release_CmdLine", MISSING}, {"RegQueryValueExW", RS, "Release_HoldUpEventName", MISSING},
        {"RegCloseKey", PR1, "", OK},
        // 5: press and hold, made anew.
        {"RegCreateKeyExW", PH1, "", OK},
        {"RegDeleteValueW", PH1, "ScanCode", MISSING}, {"RegDeleteValueW", PH1, "AppName", MISSING},
        {"RegDeleteValueW", PH1, "CmdLine", MISSING}, {"RegDeleteValueW", PH1, "HoldUpEventName", MISSING},
        {"RegQueryValueExW", RS, "Hold_ScanCode", OK}, {"RegSetValueExW", PH1, "ScanCode", OK},
        {"RegQueryValueExW", RS, "Hold_AppName", OK}, {"RegSetValueExW", PH1, "AppName", OK},
        {"RegQueryValueExW", RS, "Hold_CmdLine", OK}, {"RegSetValueExW", PH1, "CmdLine", OK},
        {"RegQueryValueExW", RS, "Hold_HoldUpEventName", MISSING},
        {"RegCloseKey", PH1, "", OK},
        // 6: the shell key, values written without clearing.
        {"RegCreateKeyExW", SH2, "", OK},
        {"RegQueryValueExW", RS, "prog_default", OK}, {"RegSetValueExW", SH2, "default", OK},
        {"RegQueryValueExW", RS, "prog_Name", OK}, {"RegSetValueExW", SH2, "Name", OK},
        {"RegQueryValueExW", RS, "prog_Icon", OK}, {"RegSetValueExW", SH2, "Icon", OK},
        {"RegQueryValueExW", RS, "prog_ResetCmd", OK}, {"RegSetValueExW", SH2, "ResetCmd", OK},
        {"RegQueryValueExW", RS, "prog_Flags", OK}, {"RegSetValueExW", SH2, "Flags", OK},
        {"RegQueryValueExW", RS, "prog_ResetFlags", OK}, {"RegSetValueExW", SH2, "ResetFlags", OK},
        {"RegCloseKey", SH2, "", OK}, {"RegCloseKey", RS, "", OK},
        // 7, 8: forget the mapping.
        {"RegDeleteValueW", PR, "CurrentScanKey", OK}, {"RegCloseKey", PR, "", OK}, {"RegDeleteKeyW", RS, "", OK},
    };
    hostce::registry::StartRecording();
    RestoreScanButton();
    hostce::registry::StopRecording();
    ExpectCalls(expected);
    ExpectDebugLines({});
}

TEST_F(ScanButton, AMappedButtonStartsTheTriggerProgramAndItsValuesAreBackedUp) {
    // A value of the press-and-release key that the mapping does not name stays as it is.
    ASSERT_EQ(PutValue(HKEY_CURRENT_USER, ReleaseKey(1), u"Repeat", REG_DWORD, DwordBytes(3)), ERROR_SUCCESS);
    // Taken before the mapping, for the check at the end that the three other buttons keep their
    // keys.
    const ButtonKeys others[] = {TakeButton(0), TakeButton(2), TakeButton(3)};
    ChangeScanButton(1);

    auto release = Take(HKEY_CURRENT_USER, ReleaseKey(1));
    ASSERT_TRUE(release);
    // The lists are in the byte order that Take sorts by, and the comparison is of whole lists, so
    // an extra value fails the test as surely as a missing one. ScanCode is absent here because
    // mapping deletes it and only AppName is written back.
    const std::vector<ValueSnapshot> mapped = {{"AppName", REG_SZ, WideBytes(u"\\Windows\\TagTrigger.exe")},
                                               {"Repeat", REG_DWORD, DwordBytes(3)}};
    EXPECT_EQ((*release)[0].values, mapped) << hostce::registry::Print(release);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, HoldKey(1)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ShellKey(1)));
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, kPressRelease, u"CurrentScanKey"),
              (ValueSnapshot{"CurrentScanKey", REG_DWORD, DwordBytes(1)}));

    // The backup: keyboard strings as REG_SZ (AppName and Hold_CmdLine were REG_EXPAND_SZ),
    // shell values in their own types; nothing for values the button did not have.
    const std::vector<ValueSnapshot> backup = {
        {"Hold_AppName", REG_SZ, WideBytes(u"\\Windows\\ctlpnl.exe")},
        {"Hold_CmdLine", REG_SZ, WideBytes(u"cplmain.cpl,9")},
        {"Hold_ScanCode", REG_DWORD, DwordBytes(0xC2)},
        {"Release_AppName", REG_SZ, WideBytes(u"\\Windows\\calendar.exe")},
        {"Release_ScanCode", REG_DWORD, DwordBytes(0xC2)},
        {"prog_Flags", REG_DWORD, DwordBytes(1)},
        {"prog_Icon", REG_EXPAND_SZ, WideBytes(u"\\Windows\\calendar.exe,-1")},
        {"prog_Name", REG_SZ, WideBytes(u"Calendar")},
        {"prog_ResetCmd", REG_SZ, WideBytes(u"\\Windows\\calendar.exe")},
        {"prog_ResetFlags", REG_DWORD, DwordBytes(1)},
        {"prog_default", REG_SZ, WideBytes(u"Button 2")},
    };
    auto restore_scan = Take(HKEY_CURRENT_USER, kRestoreScan);
    ASSERT_TRUE(restore_scan);
    // In byte order capitals sort before small letters, which puts Hold_ and Release_ ahead of
    // prog_, and prog_default after prog_ResetFlags. A new entry in the list has to follow that
    // order.
    EXPECT_EQ(*restore_scan, (std::vector<KeySnapshot>{{"", backup}})) << hostce::registry::Print(restore_scan);

    for (int i = 0; i < 3; ++i) {
        // Turns the array index into a button number, skipping the mapped button 1: indexes 0, 1
        // and 2 stand for buttons 0, 2 and 3.
        int n = i == 0 ? 0 : i + 1;
        EXPECT_EQ(TakeButton(n), others[i]) << "button " << n << " changed:\n" << Print(TakeButton(n));
    }
}

// When the recorded number equals the requested one, the call ends after reading it. The three
// expected calls show that neither the restore nor a new backup is started.
TEST_F(ScanButton, TheMappedButtonAgainChangesNothing) {
    ChangeScanButton(2);
    const Registry before = TakeRegistry();
    hostce::debug::ClearRecordedLines();
    hostce::registry::StartRecording();
    ChangeScanButton(2);
    hostce::registry::StopRecording();
    EXPECT_EQ(TakeRegistry(), before);
    ExpectCalls({{"RegOpenKeyExW", PR, "", OK}, {"RegQueryValueExW", PR, "CurrentScanKey", OK}, {"RegCloseKey", PR, "", OK}});
    ExpectDebugLines({});
}

TEST_F(ScanButton, ChangingFromOneToThreeGivesOneBackAndMapsThree) {
    // Must be taken while button 1 still has its factory values; after the first change its hold
    // and shell keys are gone.
    const ButtonKeys factory_one = TakeButton(1);
    ChangeScanButton(1);
    // Starts only now, so the recorded calls belong to the switch from 1 to 3 and not to the first
    // mapping.
    hostce::registry::StartRecording();
    ChangeScanButton(3);
    hostce::registry::StopRecording();

    // The comparison is with AfterCycle and not with the plain factory keys, because button 1 has
    // been through a full map and restore and its expandable strings are now REG_SZ.
    EXPECT_EQ(TakeButton(1), AfterCycle(factory_one)) << Print(TakeButton(1));
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, kPressRelease, u"CurrentScanKey")->data, DwordBytes(3));
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, ReleaseKey(3), u"AppName")->data, WideBytes(u"\\Windows\\TagTrigger.exe"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, HoldKey(3)));
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, kRestoreScan, u"Release_CmdLine"),
              (ValueSnapshot{"Release_CmdLine", REG_SZ, WideBytes(u"/trigger")}));
    // The backup now holds button 3's values.
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, kRestoreScan, u"Release_ScanCode")->data, DwordBytes(0xC4));
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, kRestoreScan, u"prog_Name")->data, WideBytes(u"Scanner"));

    // Collects the distinct shell keys named in the calls. Only those of the old and the new
    // button may appear, 40c2 for button 1 and 40c4 for button 3; the keys of buttons 0 and 2 must
    // not even be opened.
    std::set<std::string> shell_keys;
    for (const auto& call : hostce::registry::RecordedCalls())
        if (call.key.starts_with("HKLM\\Software\\Microsoft\\Shell\\Keys\\")) shell_keys.insert(call.key);
    EXPECT_EQ(shell_keys, (std::set<std::string>{"HKLM\\Software\\Microsoft\\Shell\\Keys\\40c2",
                                                 "HKLM\\Software\\Microsoft\\Shell\\Keys\\40c4"}));
}

TEST_F(ScanButton, AMapAndRestoreCycleGivesEveryButtonBackAsTheFactoryHadIt) {
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE("button " + std::to_string(n));
        // Taken inside the loop, just before button n is mapped. Earlier rounds dealt only with
        // lower-numbered buttons, so these are still its factory values.
        const ButtonKeys factory = TakeButton(n);
        // The first entry is the PressRelease key's own values without its numbered subkeys. Those
        // are compared through TakeButton instead, where the change from REG_EXPAND_SZ to REG_SZ
        // is allowed for.
        const auto parent_values = Take(HKEY_CURRENT_USER, kPressRelease)->front();
        ChangeScanButton(DWORD(n));
        RestoreScanButton();
        EXPECT_EQ(TakeButton(n), AfterCycle(factory)) << "after:\n" << Print(TakeButton(n)) << "factory:\n" << Print(factory);
        EXPECT_EQ(Take(HKEY_CURRENT_USER, kPressRelease)->front(), parent_values) << "CurrentScanKey is gone again";
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kRestoreScan));
    }
    // Covers all four rounds together, since the list is not cleared between them.
    ExpectDebugLines({});
}

TEST_F(ScanButton, TypesAndAbsentValuesAfterACycle) {
    // button, key, value, then what the value is after map and restore (type 0: absent)
    struct Row {
        int button;
        std::u16string key;
        HKEY root;
        const char16_t* value;
        // 0 serves as the mark for an absent value, and the data of such a row is not looked at.
        // An expected value of type REG_NONE, which is also 0, could not be written in this table.
        DWORD type;
        Bytes data;
    } const rows[] = {
        {3, ReleaseKey(3), HKEY_CURRENT_USER, u"CmdLine", REG_SZ, WideBytes(u"/trigger")},  // was REG_EXPAND_SZ
        {1, ReleaseKey(1), HKEY_CURRENT_USER, u"AppName", REG_SZ, WideBytes(u"\\Windows\\calendar.exe")},
        {1, ReleaseKey(1), HKEY_CURRENT_USER, u"CmdLine", 0, {}},  // absent before, absent after
        {1, ReleaseKey(1), HKEY_CURRENT_USER, u"HoldUpEventName", 0, {}},
        {2, ReleaseKey(2), HKEY_CURRENT_USER, u"HoldUpEventName", REG_SZ, WideBytes(u"")},
        {3, ShellKey(3), HKEY_LOCAL_MACHINE, u"Flags", REG_DWORD, DwordBytes(0x10)},
        {3, ShellKey(3), HKEY_LOCAL_MACHINE, u"ResetFlags", REG_BINARY, DwordBytes(0)},
        {1, ShellKey(1), HKEY_LOCAL_MACHINE, u"Icon", REG_EXPAND_SZ, WideBytes(u"\\Windows\\calendar.exe,-1")},
        {2, ShellKey(2), HKEY_LOCAL_MACHINE, u"Icon", 0, {}},
        {3, HoldKey(3), HKEY_CURRENT_USER, u"ScanCode", REG_DWORD, DwordBytes(0xC4)},
    };
    // The rows share one registry, so buttons 1 and 3 go through four cycles each and button 2
    // through two. Later rows therefore also show that repeated cycles change nothing further.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.button) + " " + hostce::ToUtf8(row.key) + " " + hostce::ToUtf8(row.value));
        ChangeScanButton(DWORD(row.button));
        RestoreScanButton();
        auto value = GetValue(row.root, row.key, row.value);
        if (row.type == 0) {
            EXPECT_FALSE(value);
        } else {
            // Fatal, because the next two checks read through the optional.
            ASSERT_TRUE(value);
            EXPECT_EQ(value->type, row.type);
            EXPECT_EQ(value->data, row.data);
        }
    }
}

// Mapping writes the trigger program into AppName, but there was no AppName to back up, so the
// copy back has nothing to put over it. Only the delete that comes before the copy removes the
// trigger's entry.
TEST_F(ScanButton, AButtonWithoutAnAppNameDoesNotKeepTheTriggerAfterACycle) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ReleaseKey(2).c_str(), 0, 0, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, u"AppName"), ERROR_SUCCESS);
    RegCloseKey(key);
    // Taken after the delete, so that the expected state has no AppName either.
    const ButtonKeys before = TakeButton(2);
    ChangeScanButton(2);
    RestoreScanButton();
    EXPECT_FALSE(GetValue(HKEY_CURRENT_USER, ReleaseKey(2), u"AppName"));
    EXPECT_EQ(TakeButton(2), AfterCycle(before)) << Print(TakeButton(2));
}

// With the terminator, 519 characters make 520 units of 2 bytes, exactly 1040 bytes; 520
// characters make 1042 and no longer fit.
TEST_F(ScanButton, KeyboardStringsLongerThanTheCopyBufferAreLostInACycle) {
    // characters before the terminator, and whether the value survives (1040 bytes fit)
    struct Row {
        size_t characters;
        bool survives;
    } const rows[] = {{519, true}, {520, false}, {2000, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.characters) + " characters");
        const Bytes long_value = WideBytes(std::u16string(row.characters, u'x'));
        // Written anew for each row, because a row whose value does not survive leaves button 0
        // without a CmdLine.
        ASSERT_EQ(PutValue(HKEY_CURRENT_USER, ReleaseKey(0), u"CmdLine", REG_SZ, long_value), ERROR_SUCCESS);
        ChangeScanButton(0);
        // The loss happens on the way into the backup: the value that does not fit is not copied,
        // mapping then deletes the original, and the restore finds nothing to put back.
        EXPECT_EQ(GetValue(HKEY_CURRENT_USER, kRestoreScan, u"Release_CmdLine").has_value(), row.survives);
        RestoreScanButton();
        auto value = GetValue(HKEY_CURRENT_USER, ReleaseKey(0), u"CmdLine");
        EXPECT_EQ(value.has_value(), row.survives);
        if (value) {
            EXPECT_EQ(value->data, long_value);
        }
        // One value that is too long does not stop the copying of the others.
        EXPECT_TRUE(GetValue(HKEY_CURRENT_USER, ReleaseKey(0), u"AppName")) << "the other values came back";
    }
}

TEST_F(ScanButton, RestoreWithoutARecordedMappingOnlyRemovesTheBackupKey) {
    // Sets up a backup without a CurrentScanKey to go with it. The odd program name would show up
    // in the comparison below if the restore copied it to any button.
    ASSERT_EQ(PutValue(HKEY_CURRENT_USER, kRestoreScan, u"Release_AppName", REG_SZ, WideBytes(u"\\Windows\\x.exe")),
              ERROR_SUCCESS);
    const Registry before = TakeRegistry();
    RestoreScanButton();
    Registry after = TakeRegistry();
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kRestoreScan));
    // Apart from the backup key, nothing changed.
    ASSERT_TRUE(before.keyboard && after.keyboard);
    // A copy, because the snapshot taken before is const. Removing the backup key from it gives
    // the state expected after the restore.
    auto without_backup = *before.keyboard;
    // Matches by the start of the path, so keys below RestoreScan would be left out as well.
    std::erase_if(without_backup, [](const KeySnapshot& key) { return key.path.starts_with("Keybd\\RestoreScan"); });
    EXPECT_EQ(*after.keyboard, without_backup);
    EXPECT_EQ(after.shell, before.shell);
    ExpectDebugLines({});
}

TEST_F(ScanButton, WithoutTheKeyboardDriversKeyTheMappingIsNotRecordedAndNotGivenBack) {
    // The delete takes the numbered subkeys with it, so the key that holds CurrentScanKey is
    // missing when the mapping tries to open it.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kPressRelease.c_str()), ERROR_SUCCESS);
    ChangeScanButton(2);
    EXPECT_FALSE(GetValue(HKEY_CURRENT_USER, kPressRelease, u"CurrentScanKey"));
    // Creating PressRelease\2 also creates its missing parent, but CurrentScanKey had its turn
    // earlier in the sequence and is not tried again.
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, ReleaseKey(2), u"AppName")->data, WideBytes(u"\\Windows\\TagTrigger.exe"));
    EXPECT_TRUE(GetValue(HKEY_CURRENT_USER, kRestoreScan, u"prog_Name")) << "the backup was still made";

    RestoreScanButton();
    // The recorded number is what tells the restore which button the backup belongs to. Without it
    // the backup is discarded and nothing is copied.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kRestoreScan));
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, ReleaseKey(2), u"AppName")->data, WideBytes(u"\\Windows\\TagTrigger.exe"))
        << "without a recorded mapping the button is not given back";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ShellKey(2)));
    // A recording step that cannot open its key is silent; a message comes only when the key opens
    // and the write fails, as in the next test.
    ExpectDebugLines({});
}

// Fifteen lines are expected: one for CurrentScanKey, four for the press-and-release values, four
// for press and hold, and six for the shell values. A failed write does not end the sequence, so
// each value reports for itself.
TEST_F(ScanButton, FailedWritesPrintTheirLinesAndTheSequenceGoesOn) {
    // Button 3 has every value in all three keys, so every write of the backup is tried.
    hostce::InjectFault("RegSetValueExW", ERROR_ACCESS_DENIED, hostce::kFailAlways);
    ChangeScanButton(3);
    // The fault was set to fire on each call, so it has to be lifted before anything else writes
    // to the registry.
    hostce::ClearFaults();
    ExpectDebugLines({
        u"Error setting CurrentScanKey: 3\r\n",
        u"Error setting backup ScanCode\r\n", u"Error setting backup AppName\r\n",
        u"Error setting backup CmdLine\r\n", u"Error setting backup HoldUpEventName\r\n",
        u"Error setting backup Hold ScanCode\r\n", u"Error setting backup Hold AppName\r\n",
        u"Error setting backup Hold CmdLine\r\n", u"Error setting backup Hold HoldUpEventName\r\n",
        u"Error setting prog default\r\n", u"Error setting prog Name\r\n", u"Error setting prog Icon\r\n",
        u"Error setting prog ResetCmd\r\n", u"Error setting prog Flags\r\n", u"Error setting prog ResetFlags\r\n",
    });
    // The button was mapped all the same; the final AppName write failed silently and left
    // the old one.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ShellKey(3)));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, HoldKey(3)));
    // Deletes are not affected by the fault, so CmdLine is gone. AppName is the one named value
    // that mapping overwrites without deleting first, which is why the old program is still there
    // after the failed write.
    EXPECT_FALSE(GetValue(HKEY_CURRENT_USER, ReleaseKey(3), u"CmdLine"));
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, ReleaseKey(3), u"AppName")->data, WideBytes(u"\\Windows\\CVScan.exe"));
}

TEST_F(ScanButton, FailedRestoreWritesPrintTheirLines) {
    // The mapping itself runs without a fault, so the backup is complete and each of the fourteen
    // values is found and its write attempted.
    ChangeScanButton(3);
    hostce::debug::ClearRecordedLines();
    hostce::InjectFault("RegSetValueExW", ERROR_ACCESS_DENIED, hostce::kFailAlways);
    RestoreScanButton();
    hostce::ClearFaults();
    ExpectDebugLines({
        u"Error setting ScanCode\r\n", u"Error setting AppName\r\n",
        u"Error setting CmdLine\r\n", u"Error setting HoldUpEventName\r\n",
        u"Error setting Hold ScanCode\r\n", u"Error setting Hold AppName\r\n",
        u"Error setting Hold CmdLine\r\n", u"Error setting Hold HoldUpEventName\r\n",
        u"Error setting prog default\r\n", u"Error setting prog Name\r\n", u"Error setting prog Icon\r\n",
        u"Error setting prog ResetCmd\r\n", u"Error setting prog Flags\r\n", u"Error setting prog ResetFlags\r\n",
    });
    // Forgetting the mapping takes only deletes, which the write fault does not touch. A restore
    // whose writes failed therefore cannot be repeated from the backup.
    EXPECT_FALSE(GetValue(HKEY_CURRENT_USER, kPressRelease, u"CurrentScanKey")) << "the mapping is forgotten all the same";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kRestoreScan));
}

TEST_F(ScanButton, WithoutABackupKeyTheButtonIsMappedAnyway) {
    // The first create is the backup key's; the create of the button's own key succeeds.
    hostce::InjectFault("RegCreateKeyExW", ERROR_ACCESS_DENIED);
    ChangeScanButton(0);
    // The whole list is this one line: without a backup key no value is copied, so no "Error
    // setting backup" lines follow.
    ExpectDebugLines({u"ERROR creating \"ControlPanel\\Keybd\\RestoreScan\"\r\n"});
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kRestoreScan));
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, ReleaseKey(0), u"AppName")->data, WideBytes(u"\\Windows\\TagTrigger.exe"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, HoldKey(0)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ShellKey(0)));
    // The number was recorded before the backup key was tried, so button 0 counts as mapped
    // although there is nothing to restore it from.
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, kPressRelease, u"CurrentScanKey")->data, DwordBytes(0));
}

// Uses plain TEST because applying the image is itself what is tested. A changed value and a
// deleted key are both tried, since an image written a second time would undo either one.
TEST(FactoryImage, IsWrittenOnceAndLaterChangesSurvive) {
    ASSERT_TRUE(device::ApplyFactoryImage());
    ASSERT_EQ(PutValue(HKEY_CURRENT_USER, ReleaseKey(0), u"AppName", REG_SZ, WideBytes(u"changed")), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, ShellKey(1).c_str()), ERROR_SUCCESS);
    // The second call still reports success although it leaves the registry as it is.
    ASSERT_TRUE(device::ApplyFactoryImage());
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, ReleaseKey(0), u"AppName")->data, WideBytes(u"changed"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ShellKey(1)));
    // A value the test did not touch, read to show that the rest of the image is in place after
    // the second call.
    EXPECT_EQ(GetValue(HKEY_LOCAL_MACHINE, u"ControlPanel\\GPS Settings", u"DisplayFormat")->data, DwordBytes(1));
}

}  // namespace
