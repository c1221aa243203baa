// Modules: the program's own, DLLs loaded as data files, and resource lookup errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "hostce/ce_paths.h"
#include "hostce/dialog_template.h"
#include "hostce/faults.h"
#include "hostce/process.h"
#include "hostce/resources.h"
#include "hostce/utf.h"
#include "resource.h"
#include "support/string_table.h"

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteDeviceFile(const char16_t* ce_path, const std::vector<uint8_t>& bytes) {
    auto host = *hostce::CePathToHost(ce_path);
    std::filesystem::create_directories(host.parent_path());
    // A new file rather than a truncated one: ext4 flushes a file rewritten in place.
    std::filesystem::remove(host);
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  std::streamsize(bytes.size()));
}

uint32_t LoadU32At(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8 | uint32_t(bytes.at(at + 2)) << 16 |
           uint32_t(bytes.at(at + 3)) << 24;
}

HMODULE LoadDataFile(const char16_t* path) { return LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE); }

std::u16string LoadText(HMODULE module, UINT id) {
    WCHAR buffer[260];
    int n = LoadStringW(module, id, buffer, 260);
    return std::u16string(buffer, size_t(n));
}

TEST(Modules, TheProgramsOwnModuleIsTheMainModule) {
    EXPECT_EQ(GetModuleHandleW(nullptr), hostce::kMainModule);
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(u"TagLexicon_0409.dll"), nullptr);  // data files are not listed
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(hostce::kMainModule));
    EXPECT_EQ(LoadText(hostce::kMainModule, IDS_APP_TITLE), u"Tagwright");
}

TEST(Modules, LoadingTheSameFileCountsReferences) {
    testing_support::InstallStringTable();
    HMODULE first = LoadDataFile(testing_support::kStringTableCePath);
    ASSERT_NE(first, nullptr);
    // The same file by a bare name (looked for in \Windows) and in other letter case.
    HMODULE second = LoadDataFile(u"TAGLEXICON_0409.DLL");
    EXPECT_EQ(second, first);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(LoadText(first, IDS_SCAN), LoadText(second, IDS_SCAN));  // still loaded
    EXPECT_FALSE(LoadText(first, IDS_SCAN).empty());
    EXPECT_TRUE(FreeLibrary(second));
    // Gone now: the handle is invalid, and a new load gives a new handle.
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LoadText(first, IDS_SCAN), u"");
    HMODULE again = LoadDataFile(testing_support::kStringTableCePath);
    EXPECT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_TRUE(FreeLibrary(again));
}

TEST(Modules, LoadFailuresGiveNullAndTheirErrorCode) {
    testing_support::InstallStringTable();
    auto dll = ReadFile(TAGLEXICON_DLL_PATH);
    ASSERT_GT(dll.size(), 0x200u);
    auto bad_signature = dll;
    bad_signature[LoadU32At(dll, 0x3C)] = 'X';
    auto rsrc_outside = dll;
    // Points the resource directory (data directory 2 of a PE32+ header) far past the file.
    size_t directory = LoadU32At(dll, 0x3C) + 24 + 112 + 2 * 8;
    rsrc_outside[directory + 2] = 0x7F;

    // Rows: what the file is, its bytes (nullptr: no file), the flags, the error expected.
    struct Row {
        const char* what;
        const std::vector<uint8_t>* bytes;
        DWORD flags;
        DWORD error;
    };
    const std::vector<uint8_t> empty, text = {'h', 'e', 'l', 'l', 'o'}, mz_only = {'M', 'Z'};
    const Row rows[] = {
        {"no such file", nullptr, LOAD_LIBRARY_AS_DATAFILE, ERROR_MOD_NOT_FOUND},
        {"an empty file", &empty, LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
        {"a text file", &text, LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
        {"an MZ stub alone", &mz_only, LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
        {"a broken PE signature", &bad_signature, LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
        {"resources outside the file", &rsrc_outside, LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
        {"a DLL to run, not read", &dll, 0, ERROR_NOT_SUPPORTED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const char16_t* path = u"\\Windows\\Sample.dll";
        std::filesystem::remove(*hostce::CePathToHost(path));
        if (row.bytes) WriteDeviceFile(path, *row.bytes);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(LoadLibraryExW(path, nullptr, row.flags), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }

    hostce::InjectFault("LoadLibraryExW", ERROR_OUTOFMEMORY);
    EXPECT_EQ(LoadDataFile(testing_support::kStringTableCePath), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_OUTOFMEMORY));
    HMODULE dll_module = LoadDataFile(testing_support::kStringTableCePath);
    EXPECT_NE(dll_module, nullptr);
    EXPECT_TRUE(FreeLibrary(dll_module));
}

// Every cut-off copy and hundreds of corrupted copies of the DLL either fail to load with
// ERROR_BAD_EXE_FORMAT or load and answer lookups; none reads outside its file (the sanitizer
// build checks that).
TEST(Modules, DamagedDllsFailOrLoadButNeverReadPastTheirData) {
    auto dll = ReadFile(TAGLEXICON_DLL_PATH);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t length = 0; length < dll.size(); length += 13) damaged.emplace_back(dll.begin(), dll.begin() + std::ptrdiff_t(length));
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 300; ++i) {
        auto copy = dll;
        for (int flips = 1 + int(next() % 4); flips > 0; --flips) copy[next() % copy.size()] = uint8_t(next() >> 16);
        damaged.push_back(std::move(copy));
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        WriteDeviceFile(u"\\Windows\\Damaged.dll", damaged[i]);
        SetLastError(0);
        HMODULE module = LoadDataFile(u"\\Windows\\Damaged.dll");
        if (!module) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT)) << "copy " << i;
            continue;
        }
        for (UINT id : {UINT(IDS_SCAN), UINT(IDS_VERSION_LABEL), UINT(4111)}) LoadText(module, id);
        LPCWSTR pointer = nullptr;
        LoadStringW(module, IDS_SCAN, reinterpret_cast<LPWSTR>(&pointer), 0);
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDS_SCAN / 16 + 1), RT_STRING);
        if (found) {
            EXPECT_NE(LockResource(LoadResource(module, found)), nullptr) << "copy " << i;
        }
        EXPECT_TRUE(FreeLibrary(module));
    }
}

// The same for the program's own compiled resources: each damaged copy is refused as a whole
// or serves lookups within its bytes. The intact file is registered again at the end.
TEST(Modules, DamagedProgramResourcesAreRefusedOrReadInBounds) {
    static const std::vector<uint8_t> intact = ReadFile(TAGWRIGHT_RES_PATH);
    ASSERT_GT(intact.size(), 1000u);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t length = 0; length < 4096; length += 9) damaged.emplace_back(intact.begin(), intact.begin() + std::ptrdiff_t(length));
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 150; ++i) {
        auto copy = intact;
        // Corrupt the headers and tables, where the lengths and offsets are.
        for (int flips = 1 + int(next() % 3); flips > 0; --flips) copy[next() % 2048] = uint8_t(next() >> 16);
        damaged.push_back(std::move(copy));
    }
    size_t refused = 0;
    for (const auto& copy : damaged) {
        if (!hostce::RegisterMainResources(copy.data(), copy.size())) {
            ++refused;
            EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_MAIN), RT_DIALOG), nullptr);
            continue;
        }
        LoadText(nullptr, IDS_APP_TITLE);
        for (UINT id : {UINT(IDD_SPLASH), UINT(IDD_MAIN), UINT(IDD_PAGE_BUTTON)}) {
            HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
            if (!found) continue;
            hostce::DialogTemplate t;
            hostce::ParseDialogTemplate(LockResource(LoadResource(nullptr, found)), SizeofResource(nullptr, found), &t);
        }
        DeleteObject(LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDB_LOGO)));
        LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_TAGWRIGHT));
    }
    EXPECT_GT(refused, damaged.size() / 2);
    ASSERT_TRUE(hostce::RegisterMainResources(intact.data(), intact.size()));
    EXPECT_EQ(LoadText(nullptr, IDS_APP_TITLE), u"Tagwright");
}

TEST(Modules, LookupErrorsNameWhatIsMissing) {
    testing_support::InstallStringTable();
    HMODULE dll = LoadDataFile(testing_support::kStringTableCePath);
    ASSERT_NE(dll, nullptr);
    // Rows: module, name, type, the error.
    struct Row {
        const char* what;
        HMODULE module;
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    };
    const Row rows[] = {
        {"a type the DLL lacks", dll, MAKEINTRESOURCEW(IDD_MAIN), RT_DIALOG, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a name the type lacks", nullptr, MAKEINTRESOURCEW(999), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a named resource", nullptr, u"MAIN", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"an unknown module", reinterpret_cast<HMODULE>(0x5550000), MAKEINTRESOURCEW(IDD_MAIN), RT_DIALOG,
         ERROR_INVALID_HANDLE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(FindResourceW(row.module, row.name, row.type), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }
    // "#n" names the same resource as MAKEINTRESOURCE(n).
    EXPECT_EQ(FindResourceW(nullptr, u"#1050", RT_DIALOG), FindResourceW(nullptr, MAKEINTRESOURCEW(1050), RT_DIALOG));
    // A resource handle of one module is not valid for another.
    HRSRC main_dialog = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_MAIN), RT_DIALOG);
    EXPECT_EQ(LoadResource(dll, main_dialog), nullptr);
    EXPECT_EQ(SizeofResource(dll, main_dialog), 0u);
    EXPECT_TRUE(FreeLibrary(dll));
}

}  // namespace
