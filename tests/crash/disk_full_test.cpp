// A full disk under the device: the registry and the input stream on a small tmpfs that fills
// up. A write gets a clear error (ERROR_DISK_FULL, a line on standard error naming the cause),
// nothing stored before is harmed, no record is torn, and both work on once there is room. A
// program that finds no room for the kernel area stops and says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "device/input_stream.h"
#include "hostce/append_file.h"
#include "hostce/device_dir.h"

extern char** environ;

namespace {

constexpr char16_t kKey[] = u"Software\\DiskFull";
constexpr size_t kDiskBytes = 512 * 1024;
constexpr int kEventsBefore = 100;

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    return bool(file << text << std::flush);
}

// Mounts a tmpfs of `bytes` on `dir`, seen by this test process alone (a mount namespace of its
// own, with a user namespace where the process is not root); the reason when it cannot.
std::string MountTmpfs(const std::filesystem::path& dir, size_t bytes) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
        if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    } else {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map the user namespace";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount private: ") + std::strerror(errno);
    std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return std::string("mount tmpfs: ") + std::strerror(errno);
    return "";
}

// Standard error into a file while it lives.
class CapturedStderr {
public:
    explicit CapturedStderr(const std::filesystem::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    // What was written, with standard error given back.
    std::string Release() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        return hostce::ReadWholeFile(file_);
    }

private:
    std::filesystem::path file_;
    int saved_ = -1;
};

// Runs a program that needs the device's kernel area (crash_child set-event); its wait status.
int RunKernelProgram() {
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(CRASH_CHILD), const_cast<char*>("set-event"), const_cast<char*>("Full"), nullptr};
    if (posix_spawn(&pid, CRASH_CHILD, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(seed + i * 13);
    return data;
}

LONG Put(const std::u16string& name, const std::vector<uint8_t>& data) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, 0, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(key, name.c_str(), 0, REG_BINARY, data.data(), DWORD(data.size()));
    RegCloseKey(key);
    return rc;
}

std::optional<std::vector<uint8_t>> Get(const std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, 0, &key) != ERROR_SUCCESS) return std::nullopt;
    std::vector<uint8_t> data(64 * 1024);
    DWORD size = DWORD(data.size());
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, data.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    data.resize(size);
    return data;
}

std::u16string Name(const char* prefix, int n) {
    std::string text = prefix + std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

// The stream holds whole events in order: the ones before, then those of the next `written`
// that got in (event n has the extra information n and the key 'A' + n % 26).
void ExpectWholeStream(int written) {
    EXPECT_EQ(std::filesystem::file_size(device::InputStreamPath()) % 16, 0u) << "a torn event";
    auto events = device::ReadInputEvents();
    ASSERT_GE(events.size(), size_t(kEventsBefore));
    for (size_t i = 0; i < events.size(); ++i) {
        DWORD n = events[i].extra;
        EXPECT_EQ(events[i].vk, 'A' + n % 26) << i;
        EXPECT_LT(n, DWORD(kEventsBefore + written)) << i;
        EXPECT_TRUE(i < size_t(kEventsBefore) ? n == i : n > events[i - 1].extra) << i;
    }
}

TEST(DiskFull, RegistryAndInputStreamFailClearlyKeepWhatTheyHoldAndWorkOnWithRoom) {
    const auto outside = hostce::DeviceDir();
    const auto small = outside / "small";
    ASSERT_TRUE(std::filesystem::create_directory(small));
    if (std::string why = MountTmpfs(small, kDiskBytes); !why.empty())
        GTEST_SKIP() << "no tmpfs of its own for this process: " << why;
    setenv("TAGWRIGHT_DEVICE", small.c_str(), 1);
    hostce::ResetHostState();

    for (int n = 0; n < 10; ++n) ASSERT_EQ(Put(Name("Before", n), Pattern(1024, uint8_t(n))), ERROR_SUCCESS);
    for (int i = 0; i < kEventsBefore; ++i) keybd_event(BYTE('A' + i % 26), 0, 0, DWORD(i));

    {
        std::ofstream filler(small / "filler", std::ios::binary);
        std::string block(4096, 'f');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }

    CapturedStderr captured(outside / "stderr.txt");
    LONG full = ERROR_SUCCESS;
    int stored = 0;
    for (; stored < 200 && full == ERROR_SUCCESS; ++stored) full = Put(Name("After", stored), Pattern(8192, 7));
    const int lost = 1000;
    for (int i = 0; i < lost; ++i) keybd_event(BYTE('A' + (kEventsBefore + i) % 26), 0, 0, DWORD(kEventsBefore + i));
    int kernel_program = RunKernelProgram();
    std::string errors = captured.Release();

    EXPECT_EQ(full, ERROR_DISK_FULL);
    EXPECT_NE(errors.find("failed an operation (database or disk is full)"), std::string::npos) << errors;
    EXPECT_NE(errors.find("keybd_event lost an event: " + device::InputStreamPath().string() + ": No space left on device"),
              std::string::npos)
        << errors;
    EXPECT_TRUE(WIFSIGNALED(kernel_program) && WTERMSIG(kernel_program) == SIGABRT) << kernel_program;
    EXPECT_NE(errors.find("kernel.area: no room for the kernel area: No space left on device"), std::string::npos)
        << errors;
    for (int n = 0; n < 10; ++n) EXPECT_EQ(Get(Name("Before", n)), Pattern(1024, uint8_t(n))) << n;
    ExpectWholeStream(lost);

    // Room again: the next process opens both stores whole and writes to them.
    std::filesystem::remove(small / "filler");
    hostce::ResetHostState();
    EXPECT_EQ(Put(u"WithRoom", Pattern(8192, 9)), ERROR_SUCCESS);
    EXPECT_EQ(Get(u"WithRoom"), Pattern(8192, 9));
    for (int n = 0; n < 10; ++n) EXPECT_EQ(Get(Name("Before", n)), Pattern(1024, uint8_t(n))) << n;
    for (int n = 0; n + 1 < stored; ++n) EXPECT_EQ(Get(Name("After", n)), Pattern(8192, 7)) << n;
    EXPECT_EQ(Get(Name("After", stored - 1)), std::nullopt) << "the write that failed changed nothing";
    keybd_event('A' + (kEventsBefore + lost) % 26, 0, 0, DWORD(kEventsBefore + lost));
    ExpectWholeStream(lost + 1);
    EXPECT_EQ(device::ReadInputEvents().back().extra, DWORD(kEventsBefore + lost));

    setenv("TAGWRIGHT_DEVICE", outside.c_str(), 1);
    hostce::ResetHostState();
    umount2(small.c_str(), MNT_DETACH);
}

}  // namespace
