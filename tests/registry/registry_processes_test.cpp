// The registry shared by several processes of one device, and a database that cannot be used.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include <windows.h>

#include "hostce/device_dir.h"
#include "hostce/registry_tools.h"
#include "support/registry_values.h"

namespace {

using testing_support::DwordBytes;
using testing_support::GetValue;
using testing_support::PutValue;
using testing_support::WideBytes;

// Checks that what one process writes another one reads, that writers running at once lose
// nothing, and that a spoilt database file makes the calls fail without being altered. StartChild
// returns while the helper is still running, so several can work side by side; FinishChild reads a
// helper's output to its end and then collects its exit code in a ChildResult. The last test
// replaces the device's registry.db and resets the host state around each change, so that no
// connection carries over from the file before.
struct ChildResult {
    // Remains -1 for a child that did not exit normally, so one killed by a signal cannot pass for
    // exit code 0.
    int status = -1;
    std::string output;
};

// Starts the helper program with `args`; it inherits TAGWRIGHT_DEVICE and so the device.
FILE* StartChild(const std::string& args) { return popen((std::string(REGISTRY_CHILD) + " " + args).c_str(), "r"); }

// Takes over the stream, which is closed on return. The output is read to its end before pclose,
// because closing first would break the pipe under a child that is still writing.
ChildResult FinishChild(FILE* child) {
    ChildResult result;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, child)) result.output.append(buffer, n);
    int status = pclose(child);
    // pclose gives a wait status rather than the exit code: on Linux a child's exit code 1 arrives
    // as 256.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ChildResult RunChild(const std::string& args) { return FinishChild(StartChild(args)); }

// Binary mode keeps the bytes unconverted, which the before and after comparison needs.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RegistryProcesses, ValuesPersistAcrossProcessesInBothDirections) {
    ASSERT_EQ(PutValue(HKEY_LOCAL_MACHINE, u"Software\\Corvane\\Tagwright", u"ScanTime", REG_DWORD, DwordBytes(42)),
              ERROR_SUCCESS);
    // The child asks in another letter case than the value was written in, so the lookup must
    // ignore case there too.
    auto got = RunChild("get 'HKLM\\Software\\corvane\\Tagwright' scantime");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.output, "REG_DWORD 0x0000002a (42)\n");

    // The single quotes keep the shell from taking the backslashes as escapes.
    auto set = RunChild("set 'HKCU\\ControlPanel\\Keybd\\PressRelease\\1' AppName expand_sz '\\Windows\\x.exe'");
    ASSERT_EQ(set.status, 0);
    auto read = GetValue(HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressRelease\\1", u"AppName");
    ASSERT_TRUE(read) << "a value written by another process is seen without reopening";
    EXPECT_EQ(read->type, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(read->data, WideBytes(u"\\Windows\\x.exe"));
}

TEST(RegistryProcesses, TwoProcessesWritingAtOnceBothSucceedAndNothingIsLost) {
    constexpr int kCount = 150;
    // Both helpers are started before this process begins its own writes and are waited for only
    // afterwards; finishing one first would put the writers in sequence.
    FILE* first = StartChild("fill 'HKCU\\Shared' first_ " + std::to_string(kCount));
    FILE* second = StartChild("fill 'HKCU\\Shared' second_ " + std::to_string(kCount));
    // This process writes at the same time through its own connection.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(PutValue(HKEY_CURRENT_USER, u"Shared", hostce::ToUtf16("own_" + std::to_string(i)), REG_DWORD,
                           DwordBytes(uint32_t(i))),
                  ERROR_SUCCESS);
    EXPECT_EQ(FinishChild(first).status, 0);
    EXPECT_EQ(FinishChild(second).status, 0);

    auto snapshot = hostce::registry::Snapshot(HKEY_CURRENT_USER, "Shared");
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->size(), 1u);
    std::set<std::string> names;
    for (const auto& value : (*snapshot)[0].values) names.insert(value.name);
    for (const char* prefix : {"first_", "second_", "own_"})
        for (int i = 0; i < kCount; ++i)
            EXPECT_TRUE(names.count(prefix + std::to_string(i))) << prefix << i << " is missing";
    // The loop finds missing names only; the exact count of 450 also rules out names that nobody
    // wrote.
    EXPECT_EQ(names.size(), size_t(3 * kCount));
}

// Makes a sound SQLite file with a foreign table, so it opens as a database and must be told from
// a registry by its contents.
void MakeForeignDatabase(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES ('mine')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// Stores 200 values of 202 bytes (100 characters and a terminator), over 40,000 bytes in all, so
// that halving the file cuts away real content and not just slack.
void MakeTruncatedRegistry(const std::filesystem::path& file) {
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(PutValue(HKEY_LOCAL_MACHINE, hostce::ToUtf16("K" + std::to_string(i)), u"V", REG_SZ,
                           WideBytes(std::u16string(100, u'x'))),
                  ERROR_SUCCESS);
    hostce::ResetHostState();  // closes the connection, folding the log into the file
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
}

TEST(RegistryProcesses, AnUnusableDatabaseFailsEveryCallAndIsLeftAsItWas) {
    // how the file is spoilt, and the code every call then returns
    struct Row {
        const char* what;
        void (*spoil)(const std::filesystem::path&);
        LONG result;
    } const rows[] = {
        {"not a database", [](const std::filesystem::path& f) { std::ofstream(f) << "this is not a database at all, just text"; },
         ERROR_REGISTRY_CORRUPT},
        {"truncated", MakeTruncatedRegistry, ERROR_REGISTRY_CORRUPT},
        {"another program's database", MakeForeignDatabase, ERROR_BADDB},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto file = hostce::DevicePath("registry.db");
        std::filesystem::remove(file);
        // With the old file gone, the reset lets MakeTruncatedRegistry build a new registry
        // through the ordinary calls.
        hostce::ResetHostState();
        row.spoil(file);
        hostce::ResetHostState();
        const std::string before = FileBytes(file);

        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        DWORD value = 1;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"K1", 0, 0, &key), row.result);
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"New", 0, nullptr, 0, 0, nullptr, &key, nullptr), row.result);
        EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), row.result);
        EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"K1"), row.result);
        std::string errors = testing::internal::GetCapturedStderr();

        // Four calls fail but a single line is expected: the trouble is reported once, with the
        // file's path, not once per call.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(file.string()), std::string::npos) << errors;
        // Closes whatever is still open first, so that anything written on closing would show in
        // the comparison.
        hostce::ResetHostState();
        EXPECT_EQ(FileBytes(file), before) << "the file was changed";
    }
}

}  // namespace
