// Strings: the program's own two, every text of the string table DLL, and LoadStringW's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <windows.h>

#include "hostce/faults.h"
#include "hostce/process.h"
#include "hostce/utf.h"
#include "resource.h"
#include "support/string_table.h"

namespace {

using hostce::ToUtf8;

class StringTable : public testing::Test {
protected:
    void SetUp() override {
        testing_support::InstallStringTable();
        dll_ = LoadLibraryExW(testing_support::kStringTableCePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(dll_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        if (dll_) {
            EXPECT_TRUE(FreeLibrary(dll_));
        }
    }
    std::u16string Load(UINT id, int buffer = 260) {
        std::u16string text(size_t(buffer), u'#');
        int n = LoadStringW(dll_, id, text.data(), buffer);
        return text.substr(0, size_t(n));
    }
    HMODULE dll_ = nullptr;
};

// Every number a window of the program loads, with the most characters its place allows:
// tab titles fit a 48-character buffer; the rest the 260-character scratch buffer.
struct TextRow {
    UINT id;
    size_t max_length;
};

const TextRow kTexts[] = {
    {IDS_VERSION_LABEL, 254}, {IDS_AUTOSTART, 259}, {IDS_START_MINIMIZED, 259}, {IDS_SETTINGS, 259},
    {IDS_EXIT, 259}, {IDS_REGION_LABEL, 259}, {IDS_POD_LABEL, 259}, {IDS_HARDWARE_LABEL, 259},
    {IDS_FIRMWARE_LABEL, 259}, {IDS_REGION_NOT_SET, 259}, {IDS_REGION_1, 259}, {IDS_REGION_2, 259},
    {IDS_REGION_3, 259}, {IDS_STARTUP_SHORTCUT, 259}, {IDS_SCAN, 259}, {IDS_LOADING, 259},
    {IDS_TAB_BUTTON, 47}, {IDS_TAB_TEST, 47}, {IDS_TAB_SCAN_TIME, 47}, {IDS_TAB_FORMAT, 47},
    {IDS_BUTTON_GROUP, 259}, {IDS_SOUND_GROUP, 259}, {IDS_PICTURE_GROUP, 259}, {IDS_ON_TAG_READ, 259},
    {IDS_ON_NO_TAG, 259}, {IDS_RESULT_LABEL, 259}, {IDS_NO_GPS_FIX, 259}, {IDS_NO_TAG_READ, 259},
    {IDS_SCAN_TIME_LABEL, 259}, {IDS_READ_POWER_LABEL, 259}, {IDS_FORMAT_LABEL, 259}, {IDS_PREFIX_LABEL, 259},
    {IDS_SUFFIX1_LABEL, 259}, {IDS_SUFFIX2_LABEL, 259}, {4099, 259}, {4100, 259}, {4101, 259}, {4102, 259},
    {4103, 259}, {4104, 259}, {4105, 259}, {4106, 259}, {IDS_ELEMENT_NONE, 259}, {IDS_ELEMENT_TAB, 259},
    {IDS_ELEMENT_GPS, 259}, {IDS_ELEMENT_DATE, 259}, {IDS_ELEMENT_TIME, 259},
};

TEST_F(StringTable, EveryTextOfTheWindowsLoadsAndFitsItsPlace) {
    for (const auto& row : kTexts) {
        SCOPED_TRACE("string " + std::to_string(row.id));
        std::u16string text = Load(row.id);
        EXPECT_FALSE(text.empty());
        EXPECT_LE(text.size(), row.max_length) << ToUtf8(text);
    }
}

TEST_F(StringTable, TheTextsThatOthersReadAsDataHaveTheirForm) {
    // The version label is followed by "1.0.3"; the shortcut is a CE path of a .lnk file.
    EXPECT_EQ(Load(IDS_VERSION_LABEL).back(), u' ');
    std::string shortcut = ToUtf8(Load(IDS_STARTUP_SHORTCUT));
    EXPECT_EQ(shortcut, "\\Windows\\StartUp\\Tagwright.lnk");
    // The eight format names follow the slot bits: 4 prefix, 1 suffix 1, 2 suffix 2.
    for (UINT format = 0; format < 8; ++format) {
        std::string name = ToUtf8(Load(4099 + format));
        SCOPED_TRACE(name);
        EXPECT_EQ(name.find("Prefix") != std::string::npos, (format & 4) != 0);
        EXPECT_EQ(name.find("Suffix 1") != std::string::npos, (format & 1) != 0);
        EXPECT_EQ(name.find("Suffix 2") != std::string::npos, (format & 2) != 0);
    }
}

TEST(ProgramStrings, TitleAndClassComeFromTheProgramsOwnTable) {
    WCHAR text[100];
    EXPECT_EQ(LoadStringW(hostce::kMainModule, IDS_APP_TITLE, text, 100), 9);
    EXPECT_EQ(ToUtf8(text), "Tagwright");
    EXPECT_EQ(LoadStringW(nullptr, IDS_APP_CLASS, text, 100), 9);
    EXPECT_EQ(ToUtf8(text), "TAGWRIGHT");
    // The program's texts are not in its own table.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadStringW(nullptr, IDS_TAB_BUTTON, text, 100), 0);
    EXPECT_NE(GetLastError(), 0xdeadbeefu);
}

// LoadStringW's buffer rules on "Tagwright" (string 1). Rows: buffer size in characters, the
// result, and the buffer afterwards ('#' never written).
struct BufferRow {
    int size;
    int result;
    std::u16string buffer;
};

const BufferRow kBufferRows[] = {
    {1, 0, std::u16string(u"\0###########", 12)},
    {2, 1, std::u16string(u"T\0##########", 12)},
    {9, 8, std::u16string(u"Tagwrigh\0###", 12)},
    {10, 9, std::u16string(u"Tagwright\0##", 12)},
    {12, 9, std::u16string(u"Tagwright\0##", 12)},
};

TEST(LoadString, CopiesAtMostTheBufferLessOneAndTerminates) {
    for (const auto& row : kBufferRows) {
        SCOPED_TRACE("buffer " + std::to_string(row.size));
        std::u16string buffer(12, u'#');
        EXPECT_EQ(LoadStringW(nullptr, IDS_APP_TITLE, buffer.data(), row.size), row.result);
        EXPECT_EQ(ToUtf8(buffer), ToUtf8(row.buffer));
    }
}

TEST(LoadString, ZeroBufferSizeGivesAPointerToTheResourceText) {
    LPCWSTR text = nullptr;
    int length = LoadStringW(nullptr, IDS_APP_CLASS, reinterpret_cast<LPWSTR>(&text), 0);
    ASSERT_EQ(length, 9);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ToUtf8(std::u16string(text, size_t(length))), "TAGWRIGHT");
}

TEST_F(StringTable, MissingStringsGiveZeroAndAnEmptyBuffer) {
    // Rows: a number whose block does not exist, and one in an existing block with no text.
    const UINT kMissing[] = {60000, 4012, 4029};
    for (UINT id : kMissing) {
        SCOPED_TRACE("string " + std::to_string(id));
        WCHAR buffer[8] = {u'#', u'#'};
        SetLastError(0xdeadbeef);
        EXPECT_EQ(LoadStringW(dll_, id, buffer, 8), 0);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[1], u'#');
        EXPECT_NE(GetLastError(), 0xdeadbeefu);
    }
}

TEST(LoadString, BadArgumentsAndInjectedFaultsFail) {
    WCHAR buffer[8] = {u'#'};
    SetLastError(0);
    EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(0x7770000), IDS_APP_TITLE, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LoadStringW(nullptr, IDS_APP_TITLE, nullptr, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    hostce::InjectFault("LoadStringW", ERROR_NOT_ENOUGH_MEMORY);
    buffer[0] = u'#';
    EXPECT_EQ(LoadStringW(nullptr, IDS_APP_TITLE, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(LoadStringW(nullptr, IDS_APP_TITLE, buffer, 8), 7);  // the fault fired once
}

}  // namespace
