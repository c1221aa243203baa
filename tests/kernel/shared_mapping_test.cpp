// Shared file mappings: the size check that starts a file of another size afresh, mappings of one
// file seeing each other's stores, and the robust mutex surviving a process that dies holding it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "hostce/device_dir.h"
#include "hostce/shared_mapping.h"

namespace {

constexpr std::size_t kSize = 8192;
constexpr unsigned char kOld = 0xAB;  // every byte of a file written before the mapping

struct Shared {
    pthread_mutex_t mutex;
    uint32_t value;
};

// What prepare saw.
struct Seen {
    int calls = 0;
    bool fresh = false;
    bool zeros = false;
    bool old_bytes = false;
};

bool AllBytes(const void* base, std::size_t size, unsigned char byte) {
    auto* p = static_cast<const unsigned char*>(base);
    for (std::size_t i = 0; i < size; ++i)
        if (p[i] != byte) return false;
    return true;
}

hostce::SharedMapping Map(const std::filesystem::path& path, bool replace, Seen* seen) {
    hostce::SharedFileOptions options{.name = "the test file", .replace_wrong_size = replace};
    return hostce::SharedMapping(path, kSize, options, [seen](void* base, bool fresh) {
        ++seen->calls;
        seen->fresh = fresh;
        seen->zeros = AllBytes(base, kSize, 0);
        seen->old_bytes = AllBytes(base, kSize, kOld);
    });
}

void WriteBytes(const std::filesystem::path& path, std::size_t size) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<unsigned char> bytes(size, kOld);
    ASSERT_EQ(::write(fd, bytes.data(), size), ssize_t(size));
    ::close(fd);
}

struct stat Stat(int fd) {
    struct stat st{};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return st;
}

TEST(SharedMapping, AFileOfAnotherSizeStartsAfresh) {
    // before: bytes in the file ahead of the mapping (none: no file); replace: the option;
    // fresh: what prepare is told; replaced: whether a holder of the old file keeps it apart.
    struct Row {
        const char* name;
        std::optional<std::size_t> before;
        bool replace;
        bool fresh;
        bool replaced;
    };
    const Row rows[] = {
        {"missing", std::nullopt, false, true, false},
        {"missing, replacing", std::nullopt, true, true, false},
        {"empty", 0, false, true, false},
        {"empty, replacing", 0, true, true, false},
        {"right size", kSize, false, false, false},
        {"right size, replacing", kSize, true, false, false},
        {"shorter", kSize / 2, false, true, false},
        {"shorter, replacing", kSize / 2, true, true, true},
        {"longer", kSize * 2, false, true, false},
        {"longer, replacing", kSize * 2, true, true, true},
    };
    int index = 0;
    for (const Row& row : rows) {
        auto path = hostce::DevicePath("mapping-" + std::to_string(index++));
        int holder = -1;  // another process's view of the file as it was
        if (row.before) {
            WriteBytes(path, *row.before);
            holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(holder, 0) << row.name;
        }
        Seen seen;
        {
            hostce::SharedMapping mapping = Map(path, row.replace, &seen);
            EXPECT_EQ(mapping.size(), kSize) << row.name;
        }
        EXPECT_EQ(seen.calls, 1) << row.name;
        EXPECT_EQ(seen.fresh, row.fresh) << row.name;
        EXPECT_EQ(seen.zeros, row.fresh) << row.name << ": a file started afresh holds zeros";
        EXPECT_EQ(seen.old_bytes, !row.fresh) << row.name << ": a file of the right size is kept as it is";
        EXPECT_EQ(std::filesystem::file_size(path), kSize) << row.name;
        if (holder >= 0) {
            struct stat now{};
            ASSERT_EQ(::stat(path.c_str(), &now), 0);
            struct stat held = Stat(holder);
            EXPECT_EQ(held.st_ino != now.st_ino, row.replaced) << row.name;
            EXPECT_EQ(std::size_t(held.st_size), row.replaced ? *row.before : kSize) << row.name;
            ::close(holder);
        }
    }
}

TEST(SharedMapping, TwoMappingsOfOneFileSeeEachOthersStores) {
    auto path = hostce::DevicePath("mapping");
    Seen first_seen, second_seen;
    hostce::SharedMapping first = Map(path, false, &first_seen);
    static_cast<uint32_t*>(first.base())[0] = 7;
    hostce::SharedMapping second = Map(path, false, &second_seen);
    EXPECT_TRUE(first_seen.fresh);
    EXPECT_FALSE(second_seen.fresh) << "the second mapping started the file afresh";
    ASSERT_NE(first.base(), second.base());

    auto* a = static_cast<volatile uint32_t*>(first.base());
    auto* b = static_cast<volatile uint32_t*>(second.base());
    EXPECT_EQ(b[0], 7u);
    b[kSize / 4 - 1] = 9;  // the last word: the whole size is mapped
    EXPECT_EQ(a[kSize / 4 - 1], 9u);
}

// A forked child locks the mutex, stores, and dies (by `how`) still holding it; its wait status.
int ChildDiesHoldingLock(Shared* shared, void (*how)()) {
    pid_t pid = fork();
    if (pid == 0) {
        hostce::RobustLock lock(shared->mutex);
        shared->value = 7;
        how();
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

TEST(SharedMapping, TheLockOfAProcessThatDiedIsTakenOverWithItsState) {
    // how: the way the child ends while holding the lock.
    struct Row {
        const char* name;
        void (*how)();
    };
    const Row rows[] = {
        {"exits", [] { _exit(3); }},
        {"is killed", [] { ::raise(SIGKILL); }},
    };
    hostce::SharedFileOptions options{.name = "the test file"};
    hostce::SharedMapping mapping(hostce::DevicePath("locked"), sizeof(Shared), options, [](void* base, bool fresh) {
        if (fresh) hostce::InitRobustMutex(static_cast<Shared*>(base)->mutex);
    });
    auto* shared = static_cast<Shared*>(mapping.base());
    for (const Row& row : rows) {
        shared->value = 0;
        int status = ChildDiesHoldingLock(shared, row.how);
        EXPECT_TRUE(WIFEXITED(status) || WIFSIGNALED(status)) << row.name;
        {
            hostce::RobustLock lock(shared->mutex);
            EXPECT_EQ(shared->value, 7u) << row.name << ": the dead holder's store is kept";
        }
        // Taken over without being marked consistent, the mutex would now be unrecoverable.
        int err = pthread_mutex_trylock(&shared->mutex);
        ASSERT_EQ(err, 0) << row.name << ": " << std::strerror(err);
        pthread_mutex_unlock(&shared->mutex);
    }
}

}  // namespace
