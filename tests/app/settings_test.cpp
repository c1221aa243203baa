// The settings store: defaults, load order, range repairs, unusable values, writes and their
// failures, seen through the registry and its call record.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/settings.h"
#include "hostce/faults.h"
#include "hostce/registry_tools.h"
#include "support/registry_values.h"

namespace {

using hostce::registry::RegCall;
using testing_support::Bytes;
using testing_support::DescribeCalls;
using testing_support::DwordBytes;
using testing_support::GetValue;
using testing_support::PutDword;
using testing_support::PutValue;
using testing_support::WideBytes;

// The same key in two spellings: this one goes to the registry helpers together with
// HKEY_LOCAL_MACHINE, while the narrow one below carries the root as the call record prints it. A
// change to one needs the same change in the other, or the call comparisons fail.
constexpr const char16_t* kKey = u"Software\\Corvane\\Tagwright";
constexpr const char* kKeyPath = "HKLM\\Software\\Corvane\\Tagwright";

// The record in load order: value name, the field (a number or a flag), its default.
struct Setting {
    const char16_t* name;
    // Exactly one of number and flag is set in each row; Get and Set look at number first and
    // otherwise dereference flag without a check.
    DWORD* number;
    BOOL* flag;
    DWORD default_value;

    // A flag is converted, not reduced to 0 or 1, so a stored 2 comes back as 2.
    DWORD Get() const { return number ? *number : DWORD(*flag); }
    void Set(DWORD value) const {
        if (number) *number = value;
        else *flag = BOOL(value);
    }
};

// The order of the rows is part of what is tested: the expected registry calls are built by
// walking this table, so a row that is moved here but not in LoadSettings fails the call
// comparisons. The defaults are repeated by hand, so a changed default in the program shows up as
// a failure.
const Setting kSettings[] = {
    {u"ScanButton", &ScanButton, nullptr, 0},
    {u"StartMinimized", nullptr, &StartMinimized, 0},
    {u"KeystrokeDelay", &KeystrokeDelay, nullptr, 0},
    {u"PowerDownInSuspend", nullptr, &PowerDownInSuspend, 1},
    {u"BeepOnGood", nullptr, &BeepOnGood, 1},
    {u"BeepOnBad", nullptr, &BeepOnBad, 1},
    {u"VisualOnGood", nullptr, &VisualOnGood, 0},
    {u"VisualOnBad", nullptr, &VisualOnBad, 0},
    {u"ScanTime", &ScanTime, nullptr, 10},
    {u"ReadPower", &ReadPower, nullptr, 21},
    {u"DataFormat", &DataFormat, nullptr, 0},
    {u"DataPrefix", &DataPrefix, nullptr, 0},
    {u"DataSuffix1", &DataSuffix1, nullptr, 0},
    {u"DataSuffix2", &DataSuffix2, nullptr, 0},
    {u"GPSLatLongPrefix", nullptr, &GPSLatLongPrefix, 0},
    {u"DatePrefix", nullptr, &DatePrefix, 0},
    {u"TimePrefix", nullptr, &TimePrefix, 0},
    {u"GPSLatLongSuffix1", nullptr, &GPSLatLongSuffix1, 0},
    {u"DateSuffix1", nullptr, &DateSuffix1, 0},
    {u"TimeSuffix1", nullptr, &TimeSuffix1, 0},
    {u"GPSLatLongSuffix2", nullptr, &GPSLatLongSuffix2, 0},
    {u"DateSuffix2", nullptr, &DateSuffix2, 0},
    {u"TimeSuffix2", nullptr, &TimeSuffix2, 0},
};

std::string Name(const Setting& s) { return hostce::ToUtf8(s.name); }

// The fields as the program starts, taken before main and before any test changed them.
const std::vector<DWORD> kFieldsAtProgramStart = [] {
    // Index i here belongs to row i of kSettings, which is defined above in the same file and so
    // is ready when this initializer runs.
    std::vector<DWORD> values;
    for (const auto& s : kSettings) values.push_back(s.Get());
    return values;
}();

// Compares the characters of the names, not the pointers. An unknown name throws, so a misspelled
// row ends the test instead of checking the wrong field.
const Setting& Find(std::u16string_view name) {
    for (const auto& s : kSettings)
        if (name == s.name) return s;
    throw std::logic_error("no such setting");
}

// The fields are globals that outlive a test, so each test starts by putting them back to the
// defaults of the table.
class Settings : public testing::Test {
protected:
    // Resets memory only, not the registry. Tests that loop over rows call it again for each row,
    // and values stored by earlier rows stay in place.
    void SetUp() override {
        for (const auto& s : kSettings) s.Set(s.default_value);
    }

    // Compares the whole record, order included, so one extra call fails just as a missing one
    // does.
    static void ExpectCalls(const std::vector<RegCall>& expected) {
        auto recorded = hostce::registry::RecordedCalls();
        EXPECT_EQ(recorded, expected) << "expected:\n" << DescribeCalls(expected) << "recorded:\n" << DescribeCalls(recorded);
    }
    // The calls of one ReadSetting that finds the key.
    static void AddRead(std::vector<RegCall>& calls, const char16_t* name, LONG query_result) {
        calls.push_back({"RegOpenKeyExW", kKeyPath, "", ERROR_SUCCESS});
        // The result is a parameter because a missing value still leads to a close: the key was
        // opened, only the query fails.
        calls.push_back({"RegQueryValueExW", kKeyPath, hostce::ToUtf8(name), query_result});
        calls.push_back({"RegCloseKey", kKeyPath, "", ERROR_SUCCESS});
    }
    static void AddWrite(std::vector<RegCall>& calls, const char16_t* name) {
        // A write creates the key instead of opening it, so it also works when the key does not
        // exist yet.
        calls.push_back({"RegCreateKeyExW", kKeyPath, "", ERROR_SUCCESS});
        calls.push_back({"RegSetValueExW", kKeyPath, hostce::ToUtf8(name), ERROR_SUCCESS});
        calls.push_back({"RegCloseKey", kKeyPath, "", ERROR_SUCCESS});
    }
};

TEST_F(Settings, FieldsHoldTheirDefaultsFromProgramStart) {
    // Checks the snapshot, since SetUp has already overwritten the live fields by now.
    for (size_t i = 0; i < std::size(kSettings); ++i)
        EXPECT_EQ(kFieldsAtProgramStart[i], kSettings[i].default_value) << Name(kSettings[i]);
}

TEST_F(Settings, WithoutTheKeyEveryFieldKeepsItsDefaultAndNothingIsCreated) {
    hostce::registry::StartRecording();
    LoadSettings();
    hostce::registry::StopRecording();
    for (const auto& s : kSettings) EXPECT_EQ(s.Get(), s.default_value) << Name(s);
    EXPECT_FALSE(testing_support::KeyExists(HKEY_LOCAL_MACHINE, kKey));
    // One failed open per setting and nothing else: no create, no write.
    std::vector<RegCall> expected(std::size(kSettings), RegCall{"RegOpenKeyExW", kKeyPath, "", ERROR_FILE_NOT_FOUND});
    ExpectCalls(expected);
}

// Row i stores i + 5, which has to stay in range for the two checked settings: ScanTime is row 8
// and gets 13, ReadPower is row 9 and gets 14. A value out of range would add a repair write to
// the calls.
TEST_F(Settings, LoadReadsEveryValueInTableOrderOpeningAndClosingTheKeyEachTime) {
    // Each setting gets its own value inside its range, so a field read from the wrong name shows.
    for (size_t i = 0; i < std::size(kSettings); ++i)
        ASSERT_EQ(PutDword(HKEY_LOCAL_MACHINE, kKey, kSettings[i].name, DWORD(i + 5)), ERROR_SUCCESS);
    hostce::registry::StartRecording();
    LoadSettings();
    hostce::registry::StopRecording();
    for (size_t i = 0; i < std::size(kSettings); ++i) EXPECT_EQ(kSettings[i].Get(), DWORD(i + 5)) << Name(kSettings[i]);
    std::vector<RegCall> expected;
    for (const auto& s : kSettings) AddRead(expected, s.name, ERROR_SUCCESS);
    ExpectCalls(expected);
}

// The rows mark the edges: 5 to 99 for ScanTime, 10 to 27 for ReadPower. A value outside is
// replaced by the default, not moved to the nearest limit, so 100 becomes 10 and not 99.
TEST_F(Settings, ScanTimeAndReadPowerOutOfRangeAreRepairedInMemoryAndRegistry) {
    // setting, stored value, value afterwards (in memory and in the registry), whether it was rewritten
    struct Row {
        const char16_t* name;
        DWORD stored;
        DWORD loaded;
        bool rewritten;
    } const rows[] = {
        {u"ScanTime", 4, 10, true},          {u"ScanTime", 100, 10, true},     {u"ScanTime", 0xFFFFFFFF, 10, true},
        {u"ScanTime", 0, 10, true},          {u"ScanTime", 5, 5, false},       {u"ScanTime", 99, 99, false},
        {u"ScanTime", 11, 11, false},        {u"ReadPower", 9, 21, true},      {u"ReadPower", 28, 21, true},
        {u"ReadPower", 0x80000015, 21, true}, {u"ReadPower", 10, 10, false},   {u"ReadPower", 27, 27, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(hostce::ToUtf8(row.name) + " " + std::to_string(row.stored));
        // Whatever the previous row left in the registry is in range, either repaired or valid
        // from the start, so it adds no write to this row's count.
        SetUp();
        ASSERT_EQ(PutDword(HKEY_LOCAL_MACHINE, kKey, row.name, row.stored), ERROR_SUCCESS);
        hostce::registry::StartRecording();
        LoadSettings();
        hostce::registry::StopRecording();
        EXPECT_EQ(Find(row.name).Get(), row.loaded);
        EXPECT_EQ(GetValue(HKEY_LOCAL_MACHINE, kKey, row.name)->data, DwordBytes(row.loaded));
        EXPECT_EQ(GetValue(HKEY_LOCAL_MACHINE, kKey, row.name)->type, DWORD(REG_DWORD));
        int writes = 0;
        for (const auto& call : hostce::registry::RecordedCalls()) writes += call.call == "RegSetValueExW";
        // The count tells a value left alone from one rewritten with the same number, which the
        // stored data cannot show. It covers writes to every setting, so a repair that touched
        // another one would fail too.
        EXPECT_EQ(writes, row.rewritten ? 1 : 0);
    }
}

TEST_F(Settings, TheRepairWriteFollowsItsReadBeforeTheNextSettingIsRead) {
    ASSERT_EQ(PutDword(HKEY_LOCAL_MACHINE, kKey, u"ScanTime", 4), ERROR_SUCCESS);
    ASSERT_EQ(PutDword(HKEY_LOCAL_MACHINE, kKey, u"ReadPower", 9), ERROR_SUCCESS);
    hostce::registry::StartRecording();
    LoadSettings();
    hostce::registry::StopRecording();
    std::vector<RegCall> expected;
    for (const auto& s : kSettings) {
        // Only these two values exist. The key is there because of them, so the other settings
        // open it and fail at the query, not at the open.
        bool repaired = std::u16string_view(s.name) == u"ScanTime" || std::u16string_view(s.name) == u"ReadPower";
        AddRead(expected, s.name, repaired ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        // The read has closed its key before the write opens its own, giving six calls in a row
        // for a repaired setting.
        if (repaired) AddWrite(expected, s.name);
    }
    ExpectCalls(expected);
}

TEST_F(Settings, ValuesThatAreNotFourBytesLeaveTheDefault) {
    // value stored under BeepOnGood (default 1) and KeystrokeDelay (default 0), what is loaded
    struct Row {
        const char* what;
        DWORD type;
        Bytes data;
        bool used;
    } const rows[] = {
        {"string of more than 4 bytes", REG_SZ, WideBytes(u"00"), false},
        {"long string", REG_SZ, WideBytes(u"12345"), false},
        {"8-byte binary", REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0}, false},
        {"2-byte dword", REG_DWORD, {7, 0}, false},
        {"empty", REG_DWORD, {}, false},
        {"4 bytes of another type (the type is not asked)", REG_BINARY, DwordBytes(0), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        ASSERT_EQ(PutValue(HKEY_LOCAL_MACHINE, kKey, u"BeepOnGood", row.type, row.data), ERROR_SUCCESS);
        ASSERT_EQ(PutValue(HKEY_LOCAL_MACHINE, kKey, u"KeystrokeDelay", row.type, row.data), ERROR_SUCCESS);
        LoadSettings();
        // The two fields cover each other through their opposite defaults. The used row stores 0,
        // which only BeepOnGood can show; the 8-byte value starting with 1 and the 2-byte 7 would
        // show in KeystrokeDelay if their bytes were taken.
        EXPECT_EQ(BeepOnGood, row.used ? FALSE : TRUE);
        EXPECT_EQ(KeystrokeDelay, 0u);
    }
}

TEST_F(Settings, NumbersAndFlagsAreTakenAsStored) {
    // setting, stored value; loaded unchanged, unchecked
    struct Row {
        const char16_t* name;
        DWORD stored;
    } const rows[] = {
        {u"VisualOnGood", 2},            // a flag of 2 is on, and kept as 2
        {u"BeepOnBad", 0},               // a default-on flag switched off
        {u"ScanButton", 7},              // the button mapping refuses it later, not the store
        {u"KeystrokeDelay", 0xFFFFFFFF}, // not checked
        {u"DataPrefix", ELEMENT_GPS},
    };
    for (const auto& row : rows) ASSERT_EQ(PutDword(HKEY_LOCAL_MACHINE, kKey, row.name, row.stored), ERROR_SUCCESS);
    LoadSettings();
    for (const auto& row : rows) EXPECT_EQ(Find(row.name).Get(), row.stored) << hostce::ToUtf8(row.name);
    // A flag counts as on when it is not zero; comparing this 2 with TRUE would fail.
    EXPECT_TRUE(VisualOnGood);
}

TEST_F(Settings, WriteSettingCreatesTheKeyAndStoresADword) {
    // The casts select the number and the flag form of WriteSetting; both end up as four bytes in
    // the registry.
    WriteSetting(TEXT("DataFormat"), DWORD(5));
    WriteSetting(TEXT("StartMinimized"), BOOL(TRUE));
    auto format = GetValue(HKEY_LOCAL_MACHINE, kKey, u"DataFormat");
    ASSERT_TRUE(format);
    EXPECT_EQ(format->type, DWORD(REG_DWORD));
    EXPECT_EQ(format->data, DwordBytes(5));
    EXPECT_EQ(GetValue(HKEY_LOCAL_MACHINE, kKey, u"StartMinimized")->data, DwordBytes(1));
}

TEST_F(Settings, AFailedRepairWriteLeavesTheRepairInMemoryAndTheOldValueStored) {
    // the failing call, armed for the repair of ScanTime
    for (const char* call : {"RegCreateKeyExW", "RegSetValueExW"}) {
        SCOPED_TRACE(call);
        SetUp();
        ASSERT_EQ(PutDword(HKEY_LOCAL_MACHINE, kKey, u"ScanTime", 4), ERROR_SUCCESS);
        // Armed after the value 4 is stored, so that the fault meets the repair. The reads pass it
        // by, as they use neither of the two calls.
        hostce::InjectFault(call, ERROR_ACCESS_DENIED);
        LoadSettings();
        hostce::ClearFaults();
        EXPECT_EQ(ScanTime, 10u);
        // With 4 still stored, the next load finds it out of range again and repeats the repair.
        EXPECT_EQ(GetValue(HKEY_LOCAL_MACHINE, kKey, u"ScanTime")->data, DwordBytes(4));
        EXPECT_EQ(ReadPower, 21u) << "loading went on";
    }
}

TEST_F(Settings, ReadSettingLeavesTheFieldWhenTheKeyDoesNotOpenAndIgnoresANullField) {
    ASSERT_EQ(PutDword(HKEY_LOCAL_MACHINE, kKey, u"ScanTime", 50), ERROR_SUCCESS);
    // Meant for the next read alone: the last read of this test has to open the key without the
    // fault being cleared.
    hostce::InjectFault("RegOpenKeyExW", ERROR_ACCESS_DENIED);
    ReadSetting(TEXT("ScanTime"), &ScanTime);
    EXPECT_EQ(ScanTime, 10u);
    hostce::registry::StartRecording();
    // A bare nullptr would fit both pointer types, so the casts name the form to call. The empty
    // record shows that a null field is turned away before the key is opened.
    ReadSetting(TEXT("ScanTime"), static_cast<DWORD*>(nullptr));
    ReadSetting(TEXT("ScanTime"), static_cast<BOOL*>(nullptr));
    hostce::registry::StopRecording();
    ExpectCalls({});
    ReadSetting(TEXT("ScanTime"), &ScanTime);
    // Reading 50 now proves the value was there all along, so the 10 above came from the failed
    // open.
    EXPECT_EQ(ScanTime, 50u);
}

}  // namespace
