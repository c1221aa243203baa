// Crash safety of the device's state: writers killed at random moments in the middle of
// registry writes, input stream appends and kernel object creation, round after round; after
// each round every store opens, holds only whole records and every acknowledged one, and works
// for the next process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <msgqueue.h>
#include <windows.h>

#include "crash_records.h"
#include "device/input_stream.h"
#include "hostce/device_dir.h"
#include "hostce/kernel.h"
#include "hostce/utf.h"

extern char** environ;

namespace {

using namespace crash_test;

// Rounds per store, each killing two writers at moments of their own.
constexpr int kRounds = 25;
constexpr uint32_t kSeed = 20261216;

// A writer process and what it acknowledged so far.
struct Writer {
    pid_t pid = -1;
    int out = -1;
    std::string pending;
    std::optional<uint32_t> last;  // the last acknowledged record

    // Reads acknowledgements until `count` have come, the writer ended, or 20 s passed; false
    // unless `count` came.
    bool ReadUntil(uint32_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!last || *last + 1 < count) {
            pollfd p{out, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 100) < 0) return false;
            if (!(p.revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending.append(buffer, size_t(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                last = uint32_t(std::stoul(pending.substr(0, end)));
        }
        return true;
    }

    // Kills the writer, takes the acknowledgements it printed before it died, and reaps it.
    void Kill() {
        ::kill(pid, SIGKILL);
        ReadUntil(UINT32_MAX);
        ::close(out);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
        pid = -1;
    }
};

// Kills the writers still running when a round ends early, so none writes on.
struct KillLeftOver {
    std::vector<Writer>& writers;
    ~KillLeftOver() {
        for (Writer& w : writers)
            if (w.pid > 0) w.Kill();
    }
};

// Starts crash_child with its standard output on a pipe to the test.
Writer StartChild(const char* command, std::string argument) {
    Writer w;
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return w;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(CRASH_CHILD), const_cast<char*>(command), argument.data(), nullptr};
    if (posix_spawn(&w.pid, CRASH_CHILD, &actions, nullptr, argv, environ) != 0) w.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    w.out = pipe_ends[0];
    return w;
}

// Runs the rounds: two writers of `store` start, each is killed after a random number of
// acknowledged records and a random pause of up to 3 ms, and `check` looks at the store.
template <class Check>
void KillRounds(const char* store, Check check) {
    std::mt19937 random(kSeed);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(std::string(store) + " round " + std::to_string(round) + ", seed " + std::to_string(kSeed));
        std::vector<Writer> writers;
        KillLeftOver guard{writers};
        for (uint32_t k = 0; k < 2; ++k) writers.push_back(StartChild(store, std::to_string(round * 2 + k)));
        for (Writer& w : writers) {
            ASSERT_GT(w.pid, 0);
            ASSERT_TRUE(w.ReadUntil(1 + random() % 40)) << "the writer did not get going";
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            w.Kill();
        }
        // What the next process finds: every store opened afresh.
        hostce::ResetHostState();
        check(writers, uint32_t(round) * 2);
        if (testing::Test::HasFailure()) return;
    }
}

// ---- registry ----

struct Value {
    std::u16string name;
    std::vector<uint8_t> data;
};

std::optional<std::vector<Value>> ValuesOf(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ERROR_SUCCESS) return std::nullopt;
    std::vector<Value> values;
    for (DWORD index = 0;; ++index) {
        WCHAR name[64];
        DWORD name_chars = 64, type = 0;
        std::vector<uint8_t> data(4096);
        DWORD size = DWORD(data.size());
        LONG rc = RegEnumValueW(key, index, name, &name_chars, nullptr, &type, data.data(), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(rc, ERROR_SUCCESS) << hostce::ToUtf8(path);
        if (rc != ERROR_SUCCESS) break;
        EXPECT_EQ(type, DWORD(REG_BINARY));
        data.resize(size);
        values.push_back({std::u16string(name, name_chars), std::move(data)});
    }
    RegCloseKey(key);
    return values;
}

uint32_t IndexIn(const std::vector<uint8_t>& record) {
    return record.size() < 8 ? UINT32_MAX : uint32_t(record[4] | record[5] << 8 | record[6] << 16 | record[7] << 24);
}

void CheckRegistryWriter(const Writer& writer, uint32_t id) {
    // Every record in place is whole and where it belongs.
    std::map<std::u16string, uint32_t> stored;  // value path -> record index
    for (uint32_t k = 0; k < kKeys; ++k) {
        auto path = RecordKey(id, k);
        for (const Value& v : ValuesOf(path).value_or(std::vector<Value>{})) {
            uint32_t i = IndexIn(v.data);
            EXPECT_EQ(v.data, Record(id, i)) << hostce::ToUtf8(path + u"\\" + v.name);
            EXPECT_EQ(path, RecordKey(id, i));
            EXPECT_EQ(v.name, RecordName(i));
            stored[path + u"\\" + v.name] = i;
        }
    }
    // Every acknowledged record is there, or a later one in its place.
    if (writer.last) {
        for (uint32_t i = *writer.last >= kValues ? *writer.last - kValues + 1 : 0; i <= *writer.last; ++i) {
            auto it = stored.find(RecordKey(id, i) + u"\\" + RecordName(i));
            EXPECT_TRUE(it != stored.end() && it->second >= i) << "acknowledged record " << i << " of writer " << id;
        }
    }
    // The scratch tree is a chain of at most its depth, every key with the same whole record;
    // the writer may have died between making the last key and writing its value.
    std::u16string path = ScratchKey(id);
    std::optional<std::vector<uint8_t>> chain;
    for (uint32_t depth = 0; depth <= kScratchDepth; ++depth) {
        path += u"\\S";
        auto values = ValuesOf(path);
        if (!values) break;
        EXPECT_LT(depth, kScratchDepth) << "the scratch tree is deeper than written";
        ASSERT_LE(values->size(), 1u) << hostce::ToUtf8(path);
        if (values->empty()) {
            EXPECT_FALSE(ValuesOf(path + u"\\S")) << "a key below one without its value";
            break;
        }
        const auto& data = (*values)[0].data;
        EXPECT_EQ(data, Record(id, IndexIn(data)));
        EXPECT_EQ(data, chain.value_or(data)) << hostce::ToUtf8(path);
        chain = data;
    }
}

TEST(CrashSafety, KilledRegistryWritersLeaveWholeValuesAndKeepEveryAcknowledgedOne) {
    KillRounds("registry", [](const std::vector<Writer>& writers, uint32_t first_id) {
        for (uint32_t k = 0; k < writers.size(); ++k) CheckRegistryWriter(writers[k], first_id + k);
        // The registry takes writes again.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRegistryRoot, 0, nullptr, 0, 0, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        DWORD round = first_id / 2;
        EXPECT_EQ(RegSetValueExW(key, u"Round", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&round), sizeof round),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    });
}

// ---- input stream ----

TEST(CrashSafety, KilledInputWritersLeaveWholeEventsInOrder) {
    KillRounds("input", [](const std::vector<Writer>& writers, uint32_t first_id) {
        EXPECT_EQ(std::filesystem::file_size(device::InputStreamPath()) % 16, 0u) << "a torn event";
        std::map<uint32_t, uint32_t> next;  // writer -> the record expected next
        for (const auto& event : device::ReadInputEvents()) {
            uint32_t i = event.extra;
            EXPECT_EQ(event.vk, EventKey(i)) << device::Describe(event);
            EXPECT_EQ(event.flags, DWORD((i & 1) ? KEYEVENTF_KEYUP : 0)) << device::Describe(event);
            EXPECT_EQ(i, next[event.scan]) << "writer " << int(event.scan) << ": lost or doubled events";
            next[event.scan] = i + 1;
        }
        for (uint32_t k = 0; k < writers.size(); ++k)
            EXPECT_GE(next[first_id + k], writers[k].last ? *writers[k].last + 1 : 0) << "writer " << first_id + k;
        // The stream takes events again: the writers' streams go on after this one.
        keybd_event('A', 0, 0, 0);
        EXPECT_EQ(device::ReadInputEvents().back().vk, 'A');
        device::ClearInputStream();
    });
}

// ---- kernel objects ----

// How many message queues the device can hold at once.
size_t QueueCapacity() {
    std::vector<HANDLE> queues;
    for (;;) {
        MSGQUEUEOPTIONS options{sizeof options, 0, 4, 64, TRUE};
        HANDLE q = CreateMsgQueue(nullptr, &options);
        if (!q) break;
        queues.push_back(q);
    }
    for (HANDLE q : queues) CloseHandle(q);
    return queues.size();
}

TEST(CrashSafety, KilledKernelWritersLeaveNoObjectAndEveryQueueStorageFree) {
    const size_t capacity = QueueCapacity();
    ASSERT_GT(capacity, kQueueNames);
    KillRounds("kernel", [capacity](const std::vector<Writer>&, uint32_t) {
        EXPECT_EQ(hostce::kernel::LiveObjectCount(), 0u) << "objects of dead processes left";
        EXPECT_EQ(QueueCapacity(), capacity) << "queue storage of dead processes left";
        // A named event made here is reached by another process.
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, EventName(1).c_str());
        ASSERT_NE(event, nullptr);
        EXPECT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
        Writer setter = StartChild("set-event", hostce::ToUtf8(EventName(1)));
        EXPECT_EQ(WaitForSingleObject(event, 20000), WAIT_OBJECT_0);
        int status = 0;
        ::close(setter.out);
        EXPECT_EQ(::waitpid(setter.pid, &status, 0), setter.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "set-event did not find the event";
        CloseHandle(event);
    });
}

}  // namespace
