// The device's kernel area: the mapped file, its robust lock, futex waits and the object table.
#include "kernel/shared_area.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "hostce/clock.h"
#include "hostce/device_dir.h"
#include "hostce/process_identity.h"

namespace hostce::kernel {
namespace {

constexpr uint32_t kMagic = 0x4B575431;  // "TWK1"

[[noreturn]] void Fatal(const char* what, int err) {
    std::fprintf(stderr, "hostce kernel area: %s: %s\n", what, std::strerror(err));
    std::abort();
}

// The three Linux calls the area needs, each wrapped once.
long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

void InitLayoutLocked(Layout& l) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    int err = pthread_mutex_init(&l.mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (err) Fatal("pthread_mutex_init", err);
    l.size = sizeof(Layout);
    l.next_generation = 1;
    l.magic = kMagic;
}

std::shared_ptr<Area> MapArea() {
    std::string path = DevicePath("kernel.area").string();
    for (int attempt = 0;; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) Fatal(path.c_str(), errno);
        // The file lock serialises first-time set-up between processes starting together.
        while (flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) Fatal("flock", errno);
        struct stat st {};
        if (fstat(fd, &st) != 0) Fatal("fstat", errno);
        if (st.st_size == 0 && ftruncate(fd, sizeof(Layout)) != 0) Fatal("ftruncate", errno);
        if (st.st_size != 0 && st.st_size != off_t(sizeof(Layout))) {
            // Left by a build with another layout (a kept device directory): start a new area;
            // a program of that build still running keeps the old file to itself.
            if (attempt > 0) Fatal("kernel.area keeps changing size", EINVAL);
            unlink(path.c_str());
            close(fd);
            continue;
        }
        // The area's blocks are taken now, so that a full disk stops the process here with its
        // reason rather than with a bus error at the first store into an unbacked page. (Where
        // the file system cannot, the area stays sparse, as it was made.)
        if (fallocate(fd, 0, 0, sizeof(Layout)) != 0 && errno != EOPNOTSUPP)
            Fatal((path + ": no room for the kernel area").c_str(), errno);
        void* mem = mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mem == MAP_FAILED) Fatal("mmap", errno);
        auto* layout = static_cast<Layout*>(mem);
        // Without our magic nobody finished the set-up (or its process died doing it).
        if (layout->magic != kMagic || layout->size != sizeof(Layout)) InitLayoutLocked(*layout);
        flock(fd, LOCK_UN);
        return std::make_shared<Area>(fd, layout);
    }
}

struct Current {
    std::mutex mutex;
    std::shared_ptr<Area> area;
};

Current& CurrentState() {
    static Current* current = [] {
        auto* c = new Current;
        RegisterHostReset("kernel-area", [] {
            std::lock_guard<std::mutex> lock(CurrentState().mutex);
            CurrentState().area.reset();
        });
        return c;
    }();
    return *current;
}

uint32_t HolderTotal(const ObjectSlot& o) {
    uint32_t total = 0;
    for (const auto& h : o.holders) total += h.count;
    return total;
}

void FreeObject(Area& area, uint32_t slot) {
    Layout& l = area.layout();
    ObjectSlot& o = l.objects[slot];
    if (o.kind == Kind::Queue) {
        for (auto& r : l.power.registrations)
            if (r.ticket && r.slot == slot && r.generation == o.generation) r = PowerRegistration{};
    }
    uint32_t generation = o.generation;
    std::memset(&o, 0, sizeof o);
    o.generation = generation;  // stale references keep failing the generation check
}

}  // namespace

Deadline DeadlineAfter(DWORD milliseconds) {
    if (milliseconds == INFINITE) return std::nullopt;
    return std::chrono::steady_clock::now() + clock::RealDurationFor(milliseconds);
}

std::shared_ptr<Area> Area::Current() {
    auto& c = CurrentState();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.area) c.area = MapArea();
    return c.area;
}

std::shared_ptr<Area> Area::Mapped() {
    auto& c = CurrentState();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.area;
}

Area::Area(int fd, Layout* layout) : fd_(fd), layout_(layout) {}

Area::~Area() {
    munmap(layout_, sizeof(Layout));
    close(fd_);
}

void Area::Notify() {
    layout_->sequence.fetch_add(1);
    // A sleeper counts itself before it reads the sequence word, so a zero here means nobody
    // can be asleep on the old value. (A process killed in its sleep leaves the count raised;
    // that only costs needless wake calls.)
    if (layout_->sleepers.load() != 0) Futex(&layout_->sequence, FUTEX_WAKE, INT_MAX, nullptr);
}

bool Area::Sleep(uint32_t seen, const Deadline& deadline) {
    timespec ts{};
    const timespec* timeout = nullptr;
    if (deadline) {
        auto left = *deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero()) return false;
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        ts.tv_sec = ns / 1000000000;
        ts.tv_nsec = ns % 1000000000;
        timeout = &ts;
    }
    layout_->sleepers.fetch_add(1);
    if (layout_->sequence.load() == seen) Futex(&layout_->sequence, FUTEX_WAIT, seen, timeout);
    layout_->sleepers.fetch_sub(1);
    return true;  // woken, interrupted or timed out: the caller re-checks (and the deadline)
}

AreaLock::AreaLock(Area& area) : area_(area) {
    int err = pthread_mutex_lock(&area_.layout().mutex);
    // The previous owner died inside the lock; every update under it is a few stores, so the
    // table is taken over as it stands.
    if (err == EOWNERDEAD) err = pthread_mutex_consistent(&area_.layout().mutex);
    if (err) Fatal("pthread_mutex_lock", err);
}

AreaLock::~AreaLock() { pthread_mutex_unlock(&area_.layout().mutex); }

int32_t SelfPid() { return int32_t(getpid()); }

uint64_t SelfStartTime() {
    // Cached per pid so that a forked child does not reuse its parent's.
    static std::atomic<int64_t> cached_pid{-1};
    static std::atomic<uint64_t> cached{0};
    int32_t pid = SelfPid();
    if (cached_pid.load() != pid) {
        cached.store(hostce::ProcessStartTime(pid).value_or(0));
        cached_pid.store(pid);
    }
    return cached.load();
}

bool NameFits(const char16_t* name) {
    for (uint32_t i = 0; i < kNameChars; ++i)
        if (name[i] == 0) return true;
    return false;
}

std::optional<uint32_t> FindNamed(Layout& l, const char16_t* name, Kind kind, bool* other_kind) {
    *other_kind = false;
    size_t with_terminator = std::char_traits<char16_t>::length(name) + 1;
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        const ObjectSlot& o = l.objects[i];
        if (o.kind == Kind::Free || o.name[0] == 0) continue;
        if (std::char_traits<char16_t>::compare(o.name, name, with_terminator) != 0) continue;
        if (o.kind != kind) {
            *other_kind = true;
            return std::nullopt;
        }
        return i;
    }
    return std::nullopt;
}

uint32_t NextGeneration(Layout& l) {
    uint32_t generation = l.next_generation++;
    if (l.next_generation == 0) l.next_generation = 1;
    return generation;
}

std::optional<uint32_t> AllocateObject(Layout& l, Kind kind, const char16_t* name) {
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        ObjectSlot& o = l.objects[i];
        if (o.kind != Kind::Free) continue;
        uint32_t generation = NextGeneration(l);
        std::memset(&o, 0, sizeof o);
        o.kind = kind;
        o.generation = generation;
        if (name) {
            size_t n = std::char_traits<char16_t>::length(name);
            std::memcpy(o.name, name, n * sizeof(char16_t));
        }
        return i;
    }
    return std::nullopt;
}

bool AddHolder(Layout& l, uint32_t slot) {
    ObjectSlot& o = l.objects[slot];
    int32_t pid = SelfPid();
    uint64_t start = SelfStartTime();
    Holder* free_entry = nullptr;
    for (auto& h : o.holders) {
        if (h.count > 0 && h.pid == pid && h.start_time == start) {
            ++h.count;
            return true;
        }
        if (h.count == 0 && !free_entry) free_entry = &h;
    }
    if (!free_entry) return false;
    *free_entry = Holder{pid, 1, start, 0, 0};
    return true;
}

void ReleaseHolder(Area& area, uint32_t slot) {
    ObjectSlot& o = area.layout().objects[slot];
    int32_t pid = SelfPid();
    uint64_t start = SelfStartTime();
    for (auto& h : o.holders) {
        if (h.count > 0 && h.pid == pid && h.start_time == start) {
            --h.count;
            break;
        }
    }
    if (HolderTotal(o) == 0) FreeObject(area, slot);
}

void SweepDeadHolders(Area& area) {
    Layout& l = area.layout();
    int32_t self = SelfPid();
    struct Verdict {
        int32_t pid;
        uint64_t start_time;
        bool alive;
    };
    std::vector<Verdict> known;  // one /proc read per process
    auto alive = [&](const Holder& h) {
        if (h.pid == self) return true;
        for (const auto& v : known)
            if (v.pid == h.pid && v.start_time == h.start_time) return v.alive;
        bool a = hostce::ProcessLives(h.pid, h.start_time);
        known.push_back({h.pid, h.start_time, a});
        return a;
    };
    bool changed = false;
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        ObjectSlot& o = l.objects[i];
        if (o.kind == Kind::Free) continue;
        for (auto& h : o.holders) {
            if (h.count > 0 && !alive(h)) {
                h = Holder{};
                changed = true;
            }
        }
        if (HolderTotal(o) == 0) FreeObject(area, i);
    }
    if (changed) area.Notify();
}

void CountWaiting(Layout& l, uint32_t slot, uint32_t generation, int delta, bool untimed) {
    ObjectSlot* o = Live(l, slot, generation);
    if (!o) return;
    int32_t pid = SelfPid();
    uint64_t start = SelfStartTime();
    for (auto& h : o->holders) {
        if (h.count == 0 || h.pid != pid || h.start_time != start) continue;
        auto count = [delta](uint32_t& n) {
            if (delta > 0) ++n;
            else if (n > 0) --n;
        };
        count(h.waiting);
        if (untimed) count(h.untimed);
        return;
    }
}

unsigned Waiting(const ObjectSlot& o, bool untimed_only) {
    unsigned waiting = 0;
    for (const auto& h : o.holders)
        if (h.count > 0) waiting += untimed_only ? h.untimed : h.waiting;
    return waiting;
}

ObjectSlot* Live(Layout& l, uint32_t slot, uint32_t generation) {
    if (slot >= kMaxObjects) return nullptr;
    ObjectSlot& o = l.objects[slot];
    return (o.kind != Kind::Free && o.generation == generation) ? &o : nullptr;
}

bool QueueFull(const ObjectSlot& q) { return q.queue.count >= q.queue.max_messages; }

void QueuePush(Layout& l, ObjectSlot& q, const void* data, uint32_t bytes, uint32_t flags) {
    QueueState& s = q.queue;
    uint32_t index = (s.head + s.count) % s.max_messages;
    uint8_t* at = l.queue_pool[s.pool] + size_t(index) * s.slot_bytes;
    std::memcpy(at, &bytes, 4);
    std::memcpy(at + 4, &flags, 4);
    if (bytes) std::memcpy(at + 8, data, bytes);  // an empty message may come without a buffer
    ++s.count;
}

void QueuePop(Layout& l, ObjectSlot& q, void* out, uint32_t room, uint32_t* size, uint32_t* flags) {
    QueueState& s = q.queue;
    const uint8_t* at = l.queue_pool[s.pool] + size_t(s.head) * s.slot_bytes;
    std::memcpy(size, at, 4);
    std::memcpy(flags, at + 4, 4);
    std::memcpy(out, at + 8, *size < room ? *size : room);
    s.head = (s.head + 1) % s.max_messages;
    --s.count;
}

}  // namespace hostce::kernel
