// Files on CE paths: dispositions and their last errors, reading and writing, sharing,
// attributes, deletion, folders, paths that try to leave the file root, faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <windows.h>

#include "hostce/ce_paths.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/utf.h"

namespace {

// Exercises the Win32 file calls on CE paths and checks three things: the return value, the last
// error, and the real file on the host. Host, PutFile and Content reach that file through the
// standard library, so arranging and checking do not depend on the calls under test. Many tests
// run one sequence over a table of rows, and a row may build on what earlier steps left. The last
// error is set to this sentinel before a call, so a value left from earlier cannot pass for a new
// one. The tests count on an empty file root: two of them require that creating \Windows succeeds.
constexpr DWORD kSentinel = 0xdeadbeef;

// The result is dereferenced unchecked, so this is only for paths that CePathToHost accepts; the
// refused paths further down are never passed here.
std::filesystem::path Host(const char16_t* ce_path) { return *hostce::CePathToHost(ce_path); }

// Creates all the parent folders and replaces an existing file. The stream is a temporary that
// closes at the end of its statement, so the content is written when this returns.
void PutFile(const char16_t* ce_path, const std::string& content) {
    auto path = Host(ce_path);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A missing file also reads as "", so a test that must tell it from an empty one checks for
// existence first.
std::string Content(const char16_t* ce_path) {
    std::ifstream in(Host(ce_path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Linux lists a process's open descriptors in this folder. The iterator's own descriptor is
// counted too, equally in each call, so only the difference between two counts has a meaning.
size_t OpenDescriptors() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Fixes the arguments that these tests do not vary: no security attributes, normal attributes and
// no template file.
HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileCreate, DispositionsOpenCreateOrTruncateWithThePlatformsLastErrors) {
    // disposition, whether "\Windows\Start.lnk" exists beforehand (holding "old content"),
    // then: success, last error after the call, the file's content afterwards ("-": missing).
    struct Row {
        const char* what;
        DWORD disposition;
        bool exists;
        bool succeeds;
        DWORD last_error;
        const char* content;
    } const rows[] = {
        {"CREATE_NEW, missing", CREATE_NEW, false, true, NO_ERROR, ""},
        {"CREATE_NEW, existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old content"},
        {"CREATE_ALWAYS, missing", CREATE_ALWAYS, false, true, NO_ERROR, ""},
        {"CREATE_ALWAYS, existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"OPEN_EXISTING, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {"OPEN_EXISTING, existing", OPEN_EXISTING, true, true, NO_ERROR, "old content"},
        {"OPEN_ALWAYS, missing", OPEN_ALWAYS, false, true, NO_ERROR, ""},
        {"OPEN_ALWAYS, existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old content"},
        {"TRUNCATE_EXISTING, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {"TRUNCATE_EXISTING, existing", TRUNCATE_EXISTING, true, true, NO_ERROR, ""},
        {"unknown disposition", 9, true, false, ERROR_INVALID_PARAMETER, "old content"},
    };
    const char16_t* path = u"\\Windows\\Start.lnk";
    // The first row has no file beforehand, so PutFile has not made the folder yet, and its
    // CREATE_NEW would fail without one.
    ASSERT_TRUE(CreateDirectoryW(u"\\Windows", nullptr));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears what the row before left behind; removing a file that does not exist is no error
        // here.
        std::filesystem::remove(Host(path));
        if (row.exists) PutFile(path, "old content");
        // Rows that expect NO_ERROR show that a successful open resets the last error to 0 instead
        // of leaving the sentinel.
        SetLastError(kSentinel);
        HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, row.disposition);
        // Read straight after the open, before another call can replace it.
        EXPECT_EQ(GetLastError(), row.last_error);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, row.succeeds);
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        }
        bool present = std::filesystem::exists(Host(path));
        EXPECT_EQ(present ? Content(path) : "-", row.content);
    }
}

TEST(FileCreate, NamesMatchIgnoringCaseAndMissingFoldersAreReported) {
    PutFile(u"\\Windows\\Tagwright.exe", "program");
    // The host file keeps the spelling it was created with, so the open has to find it although
    // the case differs in both the folder and the name.
    HANDLE file = Open(u"\\WINDOWS\\tagwright.EXE", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    // The buffer is larger than the file, so the length comes from the count that was read, 7
    // bytes.
    EXPECT_EQ(std::string(buffer, read), "program");
    CloseHandle(file);

    SetLastError(kSentinel);
    // CREATE_ALWAYS makes a file but no folders, and the error names the path rather than the
    // file.
    EXPECT_EQ(Open(u"\\No Such Folder\\x.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    SetLastError(kSentinel);
    EXPECT_EQ(Open(u"\\Windows", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "a folder is not a file";
}

TEST(FileIo, WrittenBytesReadBackWithPositionAndSize) {
    HANDLE file = Open(u"\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char text[] = "24#\"\\Windows\\Tagwright.exe\"";
    DWORD written = kSentinel;
    // The terminating zero is left out, so 27 of the array's 28 bytes are written.
    ASSERT_TRUE(WriteFile(file, text, DWORD(sizeof text - 1), &written, nullptr));
    EXPECT_EQ(written, sizeof text - 1);
    DWORD high = kSentinel;
    // The high half of the size must be overwritten with 0, which is why it starts as the
    // sentinel.
    EXPECT_EQ(GetFileSize(file, &high), sizeof text - 1);
    EXPECT_EQ(high, 0u);

    // move, distance, resulting position
    struct Row {
        DWORD method;
        LONG distance;
        DWORD position;
    } const rows[] = {{FILE_BEGIN, 3, 3}, {FILE_CURRENT, 2, 5}, {FILE_CURRENT, -5, 0}, {FILE_END, -4, 23}};
    // Each move starts where the one before ended, so the order of the rows matters: 3, then 3 + 2
    // = 5, 5 - 5 = 0, and 27 - 4 = 23 from the end.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.method) + " " + std::to_string(row.distance));
        EXPECT_EQ(SetFilePointer(file, row.distance, nullptr, row.method), row.position);
    }
    char buffer[64] = {};
    DWORD read = kSentinel;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    // The last move left the position at 23, so the 64 bytes asked for come down to the final
    // four.
    EXPECT_EQ(std::string(buffer, read), "exe\"");
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr)) << "end of file is not an error";
    EXPECT_EQ(read, 0u);

    SetLastError(kSentinel);
    // A target before the start of the file is refused; the position stays at 27, where the reads
    // ended.
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 27u) << "a refused seek leaves the position";
    LONG high_move = 0;
    // With a pointer for the high half the distance is a 64-bit value, and the high half of the
    // new position comes back through it, here 0.
    EXPECT_EQ(SetFilePointer(file, 1, &high_move, FILE_BEGIN), 1u);
    EXPECT_EQ(high_move, 0);
    CloseHandle(file);
    EXPECT_EQ(Content(u"\\data.bin"), text);
}

TEST(FileIo, AccessNotAskedForIsRefused) {
    PutFile(u"\\f.txt", "abc");
    char buffer[4];
    DWORD count = kSentinel;
    // Both handles share reading and writing, so they can be open together, and the refusals below
    // come from the access each one asked for, not from sharing.
    HANDLE reader = Open(u"\\f.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    SetLastError(kSentinel);
    EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // A refused write still sets the count, replacing the sentinel with 0.
    EXPECT_EQ(count, 0u);
    HANDLE writer = Open(u"\\f.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    SetLastError(kSentinel);
    EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(reader);
    CloseHandle(writer);
    EXPECT_EQ(Content(u"\\f.txt"), "abc");
}

TEST(FileHandles, CloseReleasesTheDescriptorAndTheHandleGoesStale) {
    PutFile(u"\\f.txt", "abc");
    size_t before = OpenDescriptors();
    HANDLE file = Open(u"\\f.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // An open file costs exactly one host descriptor, and the close has to give it back.
    EXPECT_EQ(OpenDescriptors(), before + 1);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(OpenDescriptors(), before);
    char buffer[4];
    DWORD read = 0;
    SetLastError(kSentinel);
    // The closed value must be recognised as stale, both for reading and for a second close.
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(file));
}

TEST(FileSharing, AnOpenHandleRefusesAccessItDoesNotShare) {
    // The first opener writes and shares reading only, as the start-up shortcut is created.
    ASSERT_TRUE(CreateDirectoryW(u"\\Windows", nullptr));
    // Sharing is checked in both directions. A second opener may ask only for what this handle
    // shares, and must itself share the writing this handle holds; that is why a plain reader that
    // shares only reading is refused.
    HANDLE first = Open(u"\\Windows\\Start.lnk", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(first, "kept", 4, &written, nullptr));
    // second opener's access and sharing, whether it gets in
    struct Row {
        const char* what;
        DWORD access, share, disposition;
        bool allowed;
    } const rows[] = {
        {"reader sharing all", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, true},
        {"reader not sharing writing", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, false},
        {"writer", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, false},
        {"re-creator", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS, false},
        {"no access", 0, 0, OPEN_EXISTING, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetLastError(kSentinel);
        HANDLE second = Open(u"\\Windows\\Start.lnk", row.access, row.share, row.disposition);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, row.allowed);
        // Closed at once, so that the next row meets the first handle alone.
        if (second != INVALID_HANDLE_VALUE) {
            CloseHandle(second);
        } else {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        }
    }
    SetLastError(kSentinel);
    // Deletion conflicts with the open handle too, since that one shares nothing but reading.
    EXPECT_FALSE(DeleteFileW(u"\\Windows\\Start.lnk"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(first);
    // The row that re-creates the file would have emptied it if the truncation came before the
    // sharing check.
    EXPECT_EQ(Content(u"\\Windows\\Start.lnk"), "kept") << "refused openers truncated nothing";
    // This opener shares nothing, so it also shows that no handle from the rows above is still
    // open.
    HANDLE again = Open(u"\\Windows\\Start.lnk", GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the closed handle shares nothing any more";
    CloseHandle(again);
}

TEST(FileAttributes, FilesFoldersAndMissingPaths) {
    PutFile(u"\\Windows\\TagLexicon_0409.dll", "x");
    // path, attributes, last error when they are INVALID_FILE_ATTRIBUTES
    struct Row {
        const char16_t* path;
        DWORD attributes;
        DWORD last_error;
    } const rows[] = {
        {u"\\windows\\taglexicon_0409.DLL", FILE_ATTRIBUTE_ARCHIVE, kSentinel},
        {u"\\Windows", FILE_ATTRIBUTE_DIRECTORY, kSentinel},
        {u"\\Windows\\Missing.lnk", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {u"\\Missing\\x.lnk", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(hostce::ToUtf8(row.path));
        // Unlike a successful open, a successful query leaves the last error alone, so the rows
        // for existing paths expect the sentinel back.
        SetLastError(kSentinel);
        EXPECT_EQ(GetFileAttributesW(row.path), row.attributes);
        EXPECT_EQ(GetLastError(), row.last_error);
    }
}

TEST(FileDelete, DeletesFilesOnlyAndReportsMissingOnes) {
    PutFile(u"\\Windows\\Start.lnk", "x");
    // Deleting ignores case as well, and the first row below relies on this file being gone.
    EXPECT_TRUE(DeleteFileW(u"\\WINDOWS\\start.lnk"));
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\Windows\\Start.lnk")));
    // path, last error of the failing delete
    struct Row {
        const char16_t* path;
        DWORD last_error;
    } const rows[] = {
        {u"\\Windows\\Start.lnk", ERROR_FILE_NOT_FOUND},
        {u"\\Missing\\Start.lnk", ERROR_PATH_NOT_FOUND},
        {u"\\Windows", ERROR_ACCESS_DENIED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(hostce::ToUtf8(row.path));
        SetLastError(kSentinel);
        EXPECT_FALSE(DeleteFileW(row.path));
        EXPECT_EQ(GetLastError(), row.last_error);
    }
    // The refused delete must leave the folder in place.
    EXPECT_TRUE(std::filesystem::is_directory(Host(u"\\Windows")));
}

TEST(FileFolders, CreateDirectoryMakesOneLevelAndReportsExistingOnes) {
    EXPECT_TRUE(CreateDirectoryW(u"\\Program Files", nullptr));
    // Works only because the line above made the parent.
    EXPECT_TRUE(CreateDirectoryW(u"\\Program Files\\Tagwright", nullptr));
    SetLastError(kSentinel);
    // A name that differs only in case counts as the existing folder.
    EXPECT_FALSE(CreateDirectoryW(u"\\program files", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    SetLastError(kSentinel);
    // The parent \A does not exist and is not made along the way.
    EXPECT_FALSE(CreateDirectoryW(u"\\A\\B", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(u"\\Program Files\\Tagwright"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
}

TEST(FilePaths, PathsLeavingTheFileRootAreRefusedByEveryCall) {
    // Placed in the device folder, where it must stay out of reach of the CE paths below.
    std::ofstream(hostce::DevicePath("outside.txt")) << "outside";
    // Besides climbing with "..", the list has a path without its leading backslash, one with a
    // "." part and an empty one.
    const char16_t* paths[] = {u"\\..\\outside.txt", u"\\Windows\\..\\..\\outside.txt", u"outside.txt",
                               u"\\.\\outside.txt", u""};
    for (const char16_t* path : paths) {
        SCOPED_TRACE(hostce::ToUtf8(path));
        SetLastError(kSentinel);
        // CREATE_ALWAYS would empty the outside file if a path got through, and the content check
        // at the end would show it.
        EXPECT_EQ(Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
        EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(DeleteFileW(path));
        EXPECT_FALSE(CreateDirectoryW(path, nullptr));
    }
    // A null path is refused like the others, without a check of the error it sets.
    EXPECT_EQ(Open(nullptr, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    std::ifstream in(hostce::DevicePath("outside.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
}

TEST(FileFaults, EachCallFailsWithTheArmedErrorOnce) {
    PutFile(u"\\f.txt", "abc");
    HANDLE file = Open(u"\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // call name, and a call that reports success as true
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Those that work
        // on a path ignore the handle.
        bool (*call)(HANDLE);
    } const rows[] = {
        {"CreateFileW", [](HANDLE) { HANDLE h = Open(u"\\g.txt", GENERIC_WRITE, 0, CREATE_ALWAYS); return h != INVALID_HANDLE_VALUE && CloseHandle(h); }},
        {"WriteFile", [](HANDLE h) { DWORD n; return WriteFile(h, "x", 1, &n, nullptr) != FALSE; }},
        {"ReadFile", [](HANDLE h) { char b; DWORD n; return ReadFile(h, &b, 1, &n, nullptr) != FALSE; }},
        {"SetFilePointer", [](HANDLE h) { return SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; }},
        {"GetFileSize", [](HANDLE h) { return GetFileSize(h, nullptr) != INVALID_FILE_SIZE; }},
        {"GetFileAttributesW", [](HANDLE) { return GetFileAttributesW(u"\\f.txt") != INVALID_FILE_ATTRIBUTES; }},
        {"CreateDirectoryW", [](HANDLE) { bool ok = CreateDirectoryW(u"\\d", nullptr); std::filesystem::remove(Host(u"\\d")); return ok; }},
        {"DeleteFileW", [](HANDLE) { PutFile(u"\\h.txt", ""); return DeleteFileW(u"\\h.txt") != FALSE; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fault is armed by the call's name and meets the next such call, so each lambda must
        // reach the named call.
        hostce::InjectFault(row.name, 0x4711);
        SetLastError(kSentinel);
        EXPECT_FALSE(row.call(file));
        // Some lambdas tidy up after their call, and that must not disturb the last error read
        // here.
        EXPECT_EQ(GetLastError(), 0x4711u);
        // The same call made again succeeds, which shows that the fault is spent after one use.
        // Each lambda therefore has to be repeatable: one removes its folder, another writes its
        // file anew.
        EXPECT_TRUE(row.call(file));
    }
    CloseHandle(file);
    // The failed delete left its file behind, and the repeated call removed it.
    EXPECT_FALSE(std::filesystem::exists(Host(u"\\h.txt")));
}

}  // namespace
