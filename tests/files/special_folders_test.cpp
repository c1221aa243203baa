// The shell's special folders: the two the system asks about, made on request, and failures
// that leave the caller's buffer alone.
#include <gtest/gtest.h>

#include <filesystem>

#include <shlobj.h>
#include <windows.h>

#include "hostce/ce_paths.h"
#include "hostce/faults.h"
#include "hostce/shell.h"

namespace {

// Calls SHGetSpecialFolderPath and checks the path it reports, the host directory behind that
// path, and the log that FolderQueries returns. The log gains an entry for each call, failed ones
// included, so both tests end by comparing it with the calls made above. Both also need the
// folders to be absent when they begin.
HWND const kOwner = reinterpret_cast<HWND>(uintptr_t(0x10040));

TEST(SpecialFolders, ProgramsAndProgramFilesAreMadeOnlyWhenAsked) {
    // Each row: the folder, whether it is to be made, the path reported.
    const struct {
        int folder;
        BOOL create;
        std::u16string path;
    } rows[] = {
        {CSIDL_PROGRAMS, FALSE, u"\\Windows\\Start Menu\\Programs"},
        {CSIDL_PROGRAM_FILES, FALSE, u"\\Program Files"},
        {CSIDL_PROGRAMS, TRUE, u"\\Windows\\Start Menu\\Programs"},
        {CSIDL_PROGRAM_FILES, TRUE, u"\\Program Files"},
    };
    // The order of the rows matters: the FALSE rows run while neither directory exists, so
    // is_directory must give false. A TRUE row ahead of them would leave its directory behind and
    // break that check.
    for (const auto& row : rows) {
        WCHAR path[MAX_PATH] = {};
        ASSERT_TRUE(SHGetSpecialFolderPath(kOwner, path, row.folder, row.create)) << row.folder;
        EXPECT_EQ(std::u16string(path), row.path) << row.folder;
        EXPECT_EQ(std::filesystem::is_directory(*hostce::CePathToHost(row.path)), bool(row.create)) << row.folder;
    }
    auto queries = hostce::shell::FolderQueries();
    ASSERT_EQ(queries.size(), 4u);
    // The index is the row's position, so entry 2 is the first row with create TRUE.
    EXPECT_EQ(queries[0].owner, kOwner);
    EXPECT_EQ(queries[1].folder, CSIDL_PROGRAM_FILES);
    EXPECT_EQ(queries[2].create, TRUE);
    EXPECT_EQ(queries[3].result, TRUE);
}

TEST(SpecialFolders, AFailedQueryLeavesTheBufferAsItWas) {
    const WCHAR kUntouched[] = u"untouched";
    WCHAR path[MAX_PATH];
    // Ten units are the nine letters and the terminator.
    std::char_traits<char16_t>::copy(path, kUntouched, 10);

    // The fault must hit just the next call, as the calls further down expect other error codes.
    hostce::InjectFault("SHGetSpecialFolderPath");
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SHGetSpecialFolderPath(NULL, path, CSIDL_PROGRAMS, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(std::u16string(path), kUntouched);
    // The failed call had create TRUE, so a failure must not leave a directory behind either.
    EXPECT_FALSE(std::filesystem::exists(*hostce::CePathToHost(u"\\Windows\\Start Menu\\Programs")));

    constexpr int kFavourites = 0x0006;  // a folder the system never asks about
    EXPECT_FALSE(SHGetSpecialFolderPath(NULL, path, kFavourites, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(std::u16string(path), kUntouched);
    EXPECT_FALSE(SHGetSpecialFolderPath(NULL, NULL, CSIDL_PROGRAMS, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    auto queries = hostce::shell::FolderQueries();
    ASSERT_EQ(queries.size(), 3u);
    for (const auto& query : queries) EXPECT_FALSE(query.result);
}

}  // namespace
