// The registry calls: keys, values, sizes, case, deletion, handles, paths, enumeration, faults
// and the call record, within one process.
#include <gtest/gtest.h>

#include <cstring>

#include <windows.h>

#include "hostce/faults.h"
#include "hostce/registry_tools.h"
#include "support/registry_values.h"

namespace {

using testing_support::Bytes;
using testing_support::DwordBytes;
using testing_support::GetValue;
using testing_support::KeyExists;
using testing_support::PutValue;
using testing_support::WideBytes;

// Exercises the registry calls from creation to deletion, often as a table of rows that puts the
// expected result beside the input. Handles mostly come from Create, which records a failure but
// still returns, and the test that asked for one closes it. PutValue and GetValue work by path,
// while Snapshot shows the stored spelling and structure that lookups ignoring case cannot reveal.
// Key names such as K recur and some tests expect a key to be new or to hold a single value, so
// they depend on starting with an empty registry.
HKEY Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, disposition), ERROR_SUCCESS);
    return key;
}

// The fourth row proves the intermediate keys: Software\Corvane was never created by itself, yet
// it is found as existing after the first row. The fifth shows that one trailing backslash is
// accepted and names the same key.
TEST(RegistryKeys, CreateReportsDispositionAndMakesIntermediateKeys) {
    // Each row acts on HKLM in order; the later rows see what the earlier ones made.
    struct Row {
        const char16_t* path;
        DWORD disposition;
    } const rows[] = {
        {u"Software\\Corvane\\Tagwright", REG_CREATED_NEW_KEY},
        {u"Software\\Corvane\\Tagwright", REG_OPENED_EXISTING_KEY},
        {u"SOFTWARE\\corvane\\TAGWRIGHT", REG_OPENED_EXISTING_KEY},
        {u"Software\\Corvane", REG_OPENED_EXISTING_KEY},
        {u"Software\\Corvane\\Tagwright\\", REG_OPENED_EXISTING_KEY},
        {u"Software\\Corvane\\Other", REG_CREATED_NEW_KEY},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(hostce::ToUtf8(row.path));
        // A value that is neither of the two dispositions, so a call that fails to report one is
        // noticed.
        DWORD disposition = 0xdeadbeef;
        HKEY key = Create(HKEY_LOCAL_MACHINE, row.path, &disposition);
        EXPECT_EQ(disposition, row.disposition);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software")) << "the roots are separate trees";
}

// An empty path opens the root itself, and a leading part of a created path is a key in its own
// right. A leading or doubled backslash makes the path malformed, which is reported differently
// from a key that does not exist.
TEST(RegistryKeys, OpenFindsExistingKeysIgnoringCaseAndRefusesMissingOnes) {
    RegCloseKey(Create(HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressRelease\\1"));
    // path, expected result of RegOpenKeyExW from HKCU
    struct Row {
        const char16_t* path;
        LONG result;
    } const rows[] = {
        {u"ControlPanel\\Keybd\\PressRelease\\1", ERROR_SUCCESS},
        {u"controlpanel\\KEYBD\\pressrelease\\1", ERROR_SUCCESS},
        {u"ControlPanel\\Keybd", ERROR_SUCCESS},
        {u"", ERROR_SUCCESS},
        {u"ControlPanel\\Keybd\\PressRelease\\2", ERROR_FILE_NOT_FOUND},
        {u"ControlPanel\\Keybd\\PressRelease\\1\\x", ERROR_FILE_NOT_FOUND},
        {u"\\ControlPanel", ERROR_BAD_PATHNAME},
        {u"ControlPanel\\\\Keybd", ERROR_BAD_PATHNAME},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(hostce::ToUtf8(row.path));
        // Starts as something other than null, so that null after a failure shows the call itself
        // cleared it.
        HKEY key = reinterpret_cast<HKEY>(0x55);
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, row.path, 0, 0, &key), row.result);
        if (row.result == ERROR_SUCCESS) {
            EXPECT_NE(key, nullptr);
            RegCloseKey(key);
        } else {
            EXPECT_EQ(key, nullptr) << "a failed open leaves no handle";
        }
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressRelease\\2")) << "open never creates";
}

// The second creation differs in case at nearly every level. It must open the existing keys and
// neither add a second branch nor respell the first.
TEST(RegistryKeys, NamesKeepTheSpellingOfTheirCreation) {
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys\\40C1"));
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\microsoft\\shell\\keys\\40c1"));
    auto snapshot = hostce::registry::Snapshot(HKEY_LOCAL_MACHINE, "software");
    ASSERT_TRUE(snapshot);
    std::vector<std::string> paths;
    for (const auto& key : *snapshot) paths.push_back(key.path);
    // Paths are relative to the key asked for, so that key itself comes first as an empty string,
    // and parents come before their subkeys.
    EXPECT_EQ(paths, (std::vector<std::string>{"", "Microsoft", "Microsoft\\Shell", "Microsoft\\Shell\\Keys",
                                               "Microsoft\\Shell\\Keys\\40C1"}));
}

TEST(RegistryKeys, HandlesOfClosedKeysAndUnknownValuesAreInvalid) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"A");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Opened only after the first handle was closed, when its number would be free to be handed
    // out again.
    HKEY other = Create(HKEY_LOCAL_MACHINE, u"A");
    EXPECT_NE(other, key) << "handle values are not reused";
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // A handle value that was never issued. The call may overwrite key, so the checks on the
    // closed handle have to come before it.
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), u"A", 0, 0, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "closing a root is harmless";
    RegCloseKey(other);
}

// Without a buffer the call only reports the size, so the row offering 5 still succeeds and gets
// 12. With a buffer the offered size must reach 12: at 11 the result is ERROR_MORE_DATA, with the
// type and the needed size reported all the same. A buffer without a size pointer is refused, as
// its capacity is unknown.
TEST(RegistryValues, QueryReportsSizesAndWritesNothingIntoASmallBuffer) {
    const Bytes stored = WideBytes(u"hello");  // 12 bytes
    ASSERT_EQ(PutValue(HKEY_LOCAL_MACHINE, u"K", u"V", REG_SZ, stored), ERROR_SUCCESS);
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"K");
    // value name, whether a type and a buffer are passed, the buffer size offered (kNoSize: no
    // size pointer), then the result, the type and size reported, and whether the data arrived.
    constexpr DWORD kNoSize = 0xFFFFFFFF;
    struct Row {
        const char16_t* name;
        bool pass_type, pass_buffer;
        DWORD offered;
        LONG result;
        // For rows that pass no type pointer the 0 is a filler and is not compared. 0xdeadbeef,
        // and 64 for the missing value, mean that the call left the variable as it was.
        DWORD type, size;
        bool data_written;
    } const rows[] = {
        {u"V", true, false, 0, ERROR_SUCCESS, REG_SZ, 12, false},
        {u"V", false, false, 5, ERROR_SUCCESS, 0, 12, false},
        {u"V", true, true, 12, ERROR_SUCCESS, REG_SZ, 12, true},
        {u"V", true, true, 64, ERROR_SUCCESS, REG_SZ, 12, true},
        {u"V", false, true, 12, ERROR_SUCCESS, 0, 12, true},
        {u"V", true, true, 11, ERROR_MORE_DATA, REG_SZ, 12, false},
        {u"V", true, true, 0, ERROR_MORE_DATA, REG_SZ, 12, false},
        {u"V", true, false, kNoSize, ERROR_SUCCESS, REG_SZ, kNoSize, false},
        {u"v", true, true, 12, ERROR_SUCCESS, REG_SZ, 12, true},
        {u"W", true, true, 64, ERROR_FILE_NOT_FOUND, 0xdeadbeef, 64, false},
        {u"V", true, true, kNoSize, ERROR_INVALID_PARAMETER, 0xdeadbeef, kNoSize, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        DWORD type = 0xdeadbeef, size = row.offered;
        // Larger than the value and filled with a pattern, so that a partial copy or a write past
        // the twelfth byte is seen.
        Bytes buffer(64, 0xCC);
        LONG rc = RegQueryValueExW(key, row.name, nullptr, row.pass_type ? &type : nullptr,
                                   row.pass_buffer ? buffer.data() : nullptr, row.offered == kNoSize ? nullptr : &size);
        EXPECT_EQ(rc, row.result);
        if (row.pass_type) {
            EXPECT_EQ(type, row.type);
        }
        // In the kNoSize rows the call is given a null pointer instead, so size just keeps its
        // start value.
        EXPECT_EQ(size, row.size);
        // When data arrives, the first 12 bytes become the string and the other 52 must still be
        // 0xCC; otherwise all 64 must be.
        Bytes expected(64, 0xCC);
        if (row.data_written) std::copy(stored.begin(), stored.end(), expected.begin());
        EXPECT_EQ(buffer, expected);
    }
    RegCloseKey(key);
}

TEST(RegistryValues, TypesAndByteCountsAreStoredExactly) {
    // type, bytes: each is written, read back and compared; any type is kept as given.
    struct Row {
        const char* what;
        DWORD type;
        Bytes data;
    } const rows[] = {
        {"none, empty", REG_NONE, {}},
        {"string", REG_SZ, WideBytes(u"\\Windows\\TagTrigger.exe")},
        {"string without terminator", REG_SZ, WideBytes(u"abc", false)},
        {"string of odd length", REG_SZ, {0x41, 0x00, 0x42}},
        {"empty string", REG_SZ, {}},
        {"expandable string", REG_EXPAND_SZ, WideBytes(u"%windir%\\x.exe")},
        {"multi string", REG_MULTI_SZ, WideBytes(std::u16string_view(u"a\0b\0", 4))},
        {"dword", REG_DWORD, DwordBytes(0xFFFFFFFF)},
        {"short dword", REG_DWORD, {0x01, 0x02}},
        {"long dword", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"binary with zeros", REG_BINARY, {0x00, 0xFF, 0x00, 0x10}},
        {"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80}},
        {"unknown type", 0x12345678, {9, 8, 7}},
        {"large binary", REG_BINARY, Bytes(70000, 0x5A)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows overwrite one and the same value, so type and length have to be replaced
        // together. The string of 48 bytes is followed by one of 6, then 3, then 0, and a leftover
        // tail would show in the comparison.
        ASSERT_EQ(PutValue(HKEY_CURRENT_USER, u"Types", u"Value", row.type, row.data), ERROR_SUCCESS);
        auto read = GetValue(HKEY_CURRENT_USER, u"Types", u"Value");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->type, row.type);
        EXPECT_EQ(read->data, row.data);
    }
}

// The second write reaches the first value under another spelling and replaces its type and data,
// but not its name.
TEST(RegistryValues, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
    ASSERT_EQ(PutValue(HKEY_LOCAL_MACHINE, u"K", u"ScanTime", REG_DWORD, DwordBytes(10)), ERROR_SUCCESS);
    ASSERT_EQ(PutValue(HKEY_LOCAL_MACHINE, u"K", u"SCANTIME", REG_SZ, WideBytes(u"x")), ERROR_SUCCESS);
    auto read = GetValue(HKEY_LOCAL_MACHINE, u"k", u"scantime");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, DWORD(REG_SZ));
    EXPECT_EQ(read->data, WideBytes(u"x"));
    auto snapshot = hostce::registry::Snapshot(HKEY_LOCAL_MACHINE, "K");
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->size(), 1u);
    // Two entries here would mean that the differing case had created a second value.
    ASSERT_EQ((*snapshot)[0].values.size(), 1u) << hostce::registry::Print(snapshot);
    EXPECT_EQ((*snapshot)[0].values[0].name, "ScanTime");
}

// Null and the empty string are used in turn for writing, querying and deleting, so the test fails
// if either one addressed a value of its own.
TEST(RegistryValues, NullAndEmptyNamesAreTheKeysDefaultValue) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"K");
    const Bytes data = WideBytes(u"Button 1");
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, data.data(), DWORD(data.size())), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // Eight characters and the terminator at two bytes each: 18.
    EXPECT_EQ(size, data.size());
    EXPECT_EQ(RegQueryValueExW(key, u"default", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
        << "a value named \"default\" is another value";
    EXPECT_EQ(RegDeleteValueW(key, u""), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST(RegistryValues, DeleteValueRemovesOnlyThatValue) {
    ASSERT_EQ(PutValue(HKEY_CURRENT_USER, u"K", u"A", REG_DWORD, DwordBytes(1)), ERROR_SUCCESS);
    ASSERT_EQ(PutValue(HKEY_CURRENT_USER, u"K", u"B", REG_DWORD, DwordBytes(2)), ERROR_SUCCESS);
    HKEY key = Create(HKEY_CURRENT_USER, u"K");
    // Deletes by the other case. The second attempt then proves the value is gone, not merely
    // hidden from one spelling.
    EXPECT_EQ(RegDeleteValueW(key, u"a"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"A"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    EXPECT_FALSE(GetValue(HKEY_CURRENT_USER, u"K", u"A"));
    EXPECT_TRUE(GetValue(HKEY_CURRENT_USER, u"K", u"B"));
}

// A null pointer is acceptable only with a count of 0, which stores an empty value. With a count
// of 4 the call is refused and must leave no value behind.
TEST(RegistryValues, SetRefusesDataPointerMissingForNonEmptyData) {
    HKEY key = Create(HKEY_CURRENT_USER, u"K");
    EXPECT_EQ(RegSetValueExW(key, u"A", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(key, u"B", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(GetValue(HKEY_CURRENT_USER, u"K", u"A"));
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, u"K", u"B")->data, Bytes{});
}

TEST(RegistryDelete, DeletingAKeyRemovesItsSubkeysAndValuesAndNothingElse) {
    ASSERT_EQ(PutValue(HKEY_CURRENT_USER, u"Keybd\\PressHold\\1", u"AppName", REG_SZ, WideBytes(u"a")), ERROR_SUCCESS);
    // Two levels below the key to be deleted, so removing only the direct subkeys would not be
    // enough.
    ASSERT_EQ(PutValue(HKEY_CURRENT_USER, u"Keybd\\PressHold\\1\\Deep\\Deeper", u"X", REG_DWORD, DwordBytes(1)),
              ERROR_SUCCESS);
    ASSERT_EQ(PutValue(HKEY_CURRENT_USER, u"Keybd\\PressHold\\2", u"AppName", REG_SZ, WideBytes(u"b")), ERROR_SUCCESS);
    // Belongs to the parent, which has to survive along with its value when one of its subkeys
    // goes.
    ASSERT_EQ(PutValue(HKEY_CURRENT_USER, u"Keybd\\PressHold", u"Kept", REG_DWORD, DwordBytes(7)), ERROR_SUCCESS);
    // Taken before the deletion, so that the whole neighbouring key can be compared afterwards and
    // not just one value.
    auto untouched = hostce::registry::Snapshot(HKEY_CURRENT_USER, "Keybd\\PressHold\\2");

    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"keybd\\pressHOLD\\1"), ERROR_SUCCESS);

    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Keybd\\PressHold\\1"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Keybd\\PressHold\\1\\Deep\\Deeper"));
    EXPECT_EQ(hostce::registry::Snapshot(HKEY_CURRENT_USER, "Keybd\\PressHold\\2"), untouched);
    EXPECT_TRUE(GetValue(HKEY_CURRENT_USER, u"Keybd\\PressHold", u"Kept"));
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Keybd\\PressHold\\1"), ERROR_FILE_NOT_FOUND);
    // A key made again under the same name starts empty.
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Keybd\\PressHold\\1"));
    // If the deletion had left anything stored under the old path, it would reappear below the new
    // key.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Keybd\\PressHold\\1\\Deep"));
    EXPECT_FALSE(GetValue(HKEY_CURRENT_USER, u"Keybd\\PressHold\\1", u"AppName"));
}

// A handle stands for the key it was opened on, not for its path. Deleting the parent therefore
// invalidates the child's handle too, and a new key at the same path does not bring either back.
TEST(RegistryDelete, HandlesToADeletedKeyOrItsSubkeysReportTheDeletion) {
    HKEY parent = Create(HKEY_CURRENT_USER, u"RestoreScan");
    HKEY child = Create(HKEY_CURRENT_USER, u"RestoreScan\\Sub");
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"RestoreScan"), ERROR_SUCCESS);
    // Recreating the path must not revive the old handles.
    RegCloseKey(Create(HKEY_CURRENT_USER, u"RestoreScan\\Sub"));
    const BYTE one[4] = {1, 0, 0, 0};
    for (HKEY key : {parent, child}) {
        // size and count state the room in the buffers, so the calls have valid arguments and the
        // deleted key is the one reason to fail.
        DWORD size = 4, count = 16;
        WCHAR name[16];
        HKEY sub = nullptr;
        EXPECT_EQ(RegQueryValueExW(key, u"A", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
        EXPECT_EQ(RegSetValueExW(key, u"A", 0, REG_DWORD, one, 4), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteValueW(key, u"A"), ERROR_KEY_DELETED);
        // An empty path means the handle's own key, and even that can no longer be opened.
        EXPECT_EQ(RegOpenKeyExW(key, u"", 0, 0, &sub), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCreateKeyExW(key, u"New", 0, nullptr, 0, 0, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumValueW(key, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
        // Closing is the exception: the handle still has to be released although its key is gone.
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    // The writes through the old handles must not have landed in the key that was made anew.
    EXPECT_FALSE(GetValue(HKEY_CURRENT_USER, u"RestoreScan\\Sub", u"A"));
}

// An empty name means the key of the handle itself, here a root, and is denied. A null name is a
// bad argument and gets another code.
TEST(RegistryDelete, RootsCannotBeDeletedAndASubkeyNameIsRequired) {
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, nullptr), ERROR_INVALID_PARAMETER);
    // The root still takes new keys after the refused deletions.
    EXPECT_EQ(PutValue(HKEY_LOCAL_MACHINE, u"K", u"A", REG_DWORD, DwordBytes(1)), ERROR_SUCCESS);
}

TEST(RegistryEnum, ValuesInWriteOrderSubkeysByNameAndSizesChecked) {
    // Written in an order that is not alphabetical, which would be alpha, Mid, Zeta, so the list
    // below can only come from the order of writing.
    for (const char16_t* name : {u"Zeta", u"alpha", u"Mid"})
        ASSERT_EQ(PutValue(HKEY_LOCAL_MACHINE, u"E", name, REG_DWORD, DwordBytes(1)), ERROR_SUCCESS);
    // Created as b, C, a but listed as a, b, C. The upper-case C tells a sort that ignores case
    // from one by character code, which would put C first.
    for (const char16_t* name : {u"E\\b", u"E\\C", u"E\\a"}) RegCloseKey(Create(HKEY_LOCAL_MACHINE, name));
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"E");

    std::vector<std::string> values, keys;
    WCHAR name[32];
    DWORD count = 32;
    // count goes in as the room in the buffer and comes out as the length of the name, so it is
    // set again before each call. Left at 4 after "Zeta", it would be too small for "alpha", which
    // needs 6.
    for (DWORD i = 0; RegEnumValueW(key, i, name, &(count = 32), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i)
        values.push_back(hostce::ToUtf8(std::u16string_view(name, count)));
    for (DWORD i = 0; RegEnumKeyExW(key, i, name, &(count = 32), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i)
        keys.push_back(hostce::ToUtf8(std::u16string_view(name, count)));
    EXPECT_EQ(values, (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "C"}));

    count = 4;  // "Zeta" needs 5 with its terminator
    EXPECT_EQ(RegEnumValueW(key, 0, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // Now the name fits exactly, so the failure that follows comes from the data: 2 bytes are
    // offered for a DWORD of 4.
    count = 5;
    DWORD type = 0, size = 2;
    BYTE data[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    EXPECT_EQ(RegEnumValueW(key, 0, name, &count, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    // The needed size is reported, but not even the part that would fit is copied.
    EXPECT_EQ(data[0], 0xCC);
    count = 32;
    // Indexes start at 0, so 3 is the first one past the three values, and past the three subkeys
    // in the next call.
    EXPECT_EQ(RegEnumValueW(key, 3, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyExW(key, 3, name, &count, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST(RegistryFaults, EachCallFailsWithTheArmedCodeOnceAndThenWorks) {
    ASSERT_EQ(PutValue(HKEY_LOCAL_MACHINE, u"F", u"V", REG_DWORD, DwordBytes(5)), ERROR_SUCCESS);
    // call name, armed code, and the call made (on a key handle opened beforehand).
    using Call = LONG (*)(HKEY);
    struct Row {
        const char* name;
        // Rows that need no open key ignore the handle. A call that needs something to delete
        // makes it first through other registry calls, which the armed fault does not touch.
        Call call;
    } const rows[] = {
        {"RegOpenKeyExW", [](HKEY) { HKEY k; LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"F", 0, 0, &k); if (!rc) RegCloseKey(k); return rc; }},
        {"RegCreateKeyExW", [](HKEY) { HKEY k; LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"F", 0, nullptr, 0, 0, nullptr, &k, nullptr); if (!rc) RegCloseKey(k); return rc; }},
        {"RegQueryValueExW", [](HKEY k) { DWORD v, s = 4; return RegQueryValueExW(k, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &s); }},
        {"RegSetValueExW", [](HKEY k) { DWORD v = 6; return RegSetValueExW(k, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4); }},
        {"RegDeleteValueW", [](HKEY k) { DWORD v = 6; RegSetValueExW(k, u"T", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4); return RegDeleteValueW(k, u"T"); }},
        {"RegDeleteKeyW", [](HKEY) { HKEY k; RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"F\\Sub", 0, nullptr, 0, 0, nullptr, &k, nullptr); RegCloseKey(k); return RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"F\\Sub"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Opened before the fault is armed; otherwise the RegCreateKeyExW row would spend its
        // fault here and not in the call under test.
        HKEY key = Create(HKEY_LOCAL_MACHINE, u"F");
        hostce::InjectFault(row.name, 0x4711);
        EXPECT_EQ(row.call(key), 0x4711);
        // The same call again, now without a fault: arming covers a single call. For RegDeleteKeyW
        // the subkey left by the failed first attempt is simply opened again and then deleted.
        EXPECT_EQ(row.call(key), ERROR_SUCCESS);
        EXPECT_EQ(hostce::FaultsFired(row.name), 1);
        RegCloseKey(key);
    }
    // A failed write changed nothing.
    hostce::InjectFault("RegSetValueExW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(PutValue(HKEY_LOCAL_MACHINE, u"F", u"V", REG_DWORD, DwordBytes(99)), ERROR_ACCESS_DENIED);
    // 6 was stored by the second, successful call of the RegSetValueExW row. Neither the initial 5
    // nor the refused 99 may be found.
    EXPECT_EQ(GetValue(HKEY_LOCAL_MACHINE, u"F", u"V")->data, DwordBytes(6));

    HKEY key = Create(HKEY_LOCAL_MACHINE, u"F");
    hostce::InjectFault("RegCloseKey", ERROR_INVALID_HANDLE);
    // A failed close does not use up the handle, so it has to be closed once more to be released.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS) << "the handle stays open after a failed close";
}

TEST(RegistryRecord, RecordsEachCallWithItsKeyValueAndResult) {
    using hostce::registry::RegCall;
    hostce::registry::StartRecording();
    HKEY key = nullptr;
    // Nothing has created the key yet, so this open fails, and failed calls belong in the record
    // as well.
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane\\Tagwright", 0, 0, &key);
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane\\Tagwright", 0, nullptr, 0, 0, nullptr, &key, nullptr);
    DWORD v = 10, size = 4;
    RegSetValueExW(key, u"ScanTime", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    // ReadPower was never stored: the record must name the value asked for even when there is
    // none.
    RegQueryValueExW(key, u"ReadPower", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
    HKEY sub = nullptr;
    // Sub does not exist, so the path expected in the record has to be put together from the
    // handle's key and the name given.
    RegOpenKeyExW(key, u"Sub", 0, 0, &sub);
    RegCloseKey(key);
    // Ends the recording before the last close, yet the calls recorded so far can still be read
    // below.
    hostce::registry::StopRecording();
    RegCloseKey(HKEY_LOCAL_MACHINE);  // not recorded any more

    const std::vector<RegCall> expected = {
        {"RegOpenKeyExW", "HKLM\\Software\\Corvane\\Tagwright", "", ERROR_FILE_NOT_FOUND},
        {"RegCreateKeyExW", "HKLM\\Software\\Corvane\\Tagwright", "", ERROR_SUCCESS},
        {"RegSetValueExW", "HKLM\\Software\\Corvane\\Tagwright", "ScanTime", ERROR_SUCCESS},
        {"RegQueryValueExW", "HKLM\\Software\\Corvane\\Tagwright", "ReadPower", ERROR_FILE_NOT_FOUND},
        {"RegOpenKeyExW", "HKLM\\Software\\Corvane\\Tagwright\\Sub", "", ERROR_FILE_NOT_FOUND},
        {"RegCloseKey", "HKLM\\Software\\Corvane\\Tagwright", "", ERROR_SUCCESS},
    };
    auto recorded = hostce::registry::RecordedCalls();
    EXPECT_EQ(recorded, expected) << "expected:\n"
                                  << testing_support::DescribeCalls(expected) << "recorded:\n"
                                  << testing_support::DescribeCalls(recorded);
}

// The sizes count two bytes per character with terminators: 23 characters and one terminator make
// 48 bytes. In multi_sz text the bar separates the strings, so "a|bc" becomes a, 0, b, c, 0 and a
// closing 0, which is 12 bytes.
TEST(RegistryTools, ValuesParseAndPrint) {
    // type name and text given to ParseValue, then the printed form of the result.
    struct Row {
        const char* type;
        const char* text;
        const char* printed;
    } const rows[] = {
        {"sz", "\\Windows\\TagTrigger.exe", "REG_SZ \"\\Windows\\TagTrigger.exe\" [48 bytes]"},
        {"expand_sz", "%x%", "REG_EXPAND_SZ \"%x%\" [8 bytes]"},
        {"dword", "10", "REG_DWORD 0x0000000a (10)"},
        {"DWORD", "0xFFFFFFFF", "REG_DWORD 0xffffffff (4294967295)"},
        {"binary", "00 ff 10", "REG_BINARY [3 bytes] 00 ff 10"},
        {"multi_sz", "a|bc", "REG_MULTI_SZ \"a|bc\" [12 bytes]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.text);
        // The row "DWORD" shows that type names are matched without regard to case, and that
        // numbers may be decimal or hexadecimal.
        auto value = hostce::registry::ParseValue(row.type, row.text);
        ASSERT_TRUE(value);
        EXPECT_EQ(hostce::registry::FormatValue(value->type, value->data), row.printed);
    }
    // Refused in turn: letters after a number, no number at all, half a byte of hex, characters
    // that are not hex, and a type name that is not known.
    for (auto [type, text] : {std::pair{"dword", "12x"}, {"dword", ""}, {"binary", "0"}, {"binary", "zz"}, {"float", "1"}})
        EXPECT_FALSE(hostce::registry::ParseValue(type, text)) << type << " " << text;

    // Roots are accepted by their long or short name and in lower case, with or without a subkey;
    // HKCR is not among them.
    auto path = hostce::registry::ParseKeyPath("HKEY_CURRENT_USER\\ControlPanel\\Keybd");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->root, HKEY_CURRENT_USER);
    EXPECT_EQ(path->subkey, "ControlPanel\\Keybd");
    EXPECT_EQ(hostce::registry::ParseKeyPath("hklm")->root, HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(hostce::registry::ParseKeyPath("HKCR\\x"));
}

}  // namespace
