// The device's kernel area: the mapped file, its robust lock, futex waits and the object table.
#include "kernel/shared_area.h"

#include <climits>
#include <cstring>
#include <linux/futex.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "hostce/clock.h"
#include "hostce/device_dir.h"
#include "hostce/process_identity.h"

namespace hostce::kernel {
namespace {

// Maps one file shared by the device's processes and keeps a fixed table of events and message
// queues in it, guarded by a robust mutex in the same file. Area::Current maps the file on first
// use and caches it for the process until a host reset. Callers take the lock, find or allocate a
// slot, and record this process as a holder; releasing the last holder, or a sweep that finds only
// ended processes, frees the slot. Slot numbers are paired with generations, so a reference to a
// freed slot is recognised. Waiters sleep on a sequence word that Notify bumps.
constexpr uint32_t kMagic = 0x4B575431;  // "TWK1"

// The futex call, wrapped once.
long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
    // The kernel compares the word as a plain 32-bit integer, so the atomic may carry nothing
    // beside its value.
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    // The callers pass the operations without FUTEX_PRIVATE_FLAG, because the word lives in a
    // shared file mapping and sleepers in other processes must be found too.
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

// Under the set-up's file lock.
void InitLayoutLocked(Layout& l) {
    InitRobustMutex(l.mutex);
    l.size = sizeof(Layout);
    // Numbering starts at 1, since 0 must never be handed out. The object table needs no store
    // here: a new file reads as zeros, and zero is Kind::Free.
    l.next_generation = 1;
    // Stored last, so a process that dies earlier in the set-up leaves no magic and the next one
    // to map the file starts over.
    l.magic = kMagic;
}

std::shared_ptr<Area> MapArea() {
    SharedFileOptions options{.name = "the kernel area", .mode = 0600, .replace_wrong_size = true,
                              .reserve_blocks = true};
    auto mapping = std::make_unique<SharedMapping>(DevicePath("kernel.area"), sizeof(Layout), options,
                                                   [](void* base, bool) {
        auto* layout = static_cast<Layout*>(base);
        // Without our magic nobody finished the set-up (or its process died doing it).
        if (layout->magic != kMagic || layout->size != sizeof(Layout)) InitLayoutLocked(*layout);
    });
    return std::make_shared<Area>(std::move(mapping));
}

struct Current {
    std::mutex mutex;
    std::shared_ptr<Area> area;
};

Current& CurrentState() {
    // Allocated once and never deleted, so it stays usable while the process is shutting down. The
    // reset handler calls CurrentState again, so it must not run before this initialiser has
    // returned.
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

// Must run under the lock. A queue's power registrations go first, while the slot still has the
// generation they are matched by. The wipe then sets the kind to Free and slot_bytes to 0, which
// also gives up the queue's claim on its message storage.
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

// No deadline is represented by nullopt, which Sleep turns into a null futex timeout. Other values
// are device milliseconds, converted to real time before being added to the steady clock.
Deadline DeadlineAfter(DWORD milliseconds) {
    if (milliseconds == INFINITE) return std::nullopt;
    return std::chrono::steady_clock::now() + clock::RealDurationFor(milliseconds);
}

std::shared_ptr<Area> Area::Current() {
    auto& c = CurrentState();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Mapping under the mutex makes threads that race for the first use share one Area.
    if (!c.area) c.area = MapArea();
    return c.area;
}

std::shared_ptr<Area> Area::Mapped() {
    auto& c = CurrentState();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.area;
}

// layout_ is read from mapping_, not from the moved-from parameter, so mapping_ must stay declared
// before layout_ in the class.
Area::Area(std::unique_ptr<SharedMapping> mapping)
    : mapping_(std::move(mapping)), layout_(static_cast<Layout*>(mapping_->base())) {}

void Area::Notify() {
    // The bump must come before the look at sleepers. Sleep does the reverse, counting itself and
    // then reading the word, so at least one side sees the other and no wake-up is lost.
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
        // FUTEX_WAIT takes a relative time, so the time left is worked out afresh for each sleep.
        // With 2.5 seconds left, ns is 2500000000, giving tv_sec 2 and tv_nsec 500000000.
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        ts.tv_sec = ns / 1000000000;
        ts.tv_nsec = ns % 1000000000;
        timeout = &ts;
    }
    layout_->sleepers.fetch_add(1);
    // The kernel compares the word with `seen` once more before sleeping, so a Notify between this
    // load and the call makes it return at once.
    if (layout_->sequence.load() == seen) Futex(&layout_->sequence, FUTEX_WAIT, seen, timeout);
    layout_->sleepers.fetch_sub(1);
    return true;  // woken, interrupted or timed out: the caller re-checks (and the deadline)
}

// A previous owner that died inside the lock left the table as it stood: every update under it
// is a few stores, each leaving it usable.
AreaLock::AreaLock(Area& area) : lock_(area.layout().mutex) {}

int32_t SelfPid() { return int32_t(getpid()); }

uint64_t SelfStartTime() {
    // Cached per pid so that a forked child does not reuse its parent's.
    static std::atomic<int64_t> cached_pid{-1};
    static std::atomic<uint64_t> cached{0};
    int32_t pid = SelfPid();
    // The start time is stored before the pid, so a thread that finds its pid cached also finds
    // the matching time. An unreadable start time is cached as 0.
    if (cached_pid.load() != pid) {
        cached.store(hostce::ProcessStartTime(pid).value_or(0));
        cached_pid.store(pid);
    }
    return cached.load();
}

// Looks at no more than kNameChars units, so the longest accepted name has kNameChars - 1.
// AllocateObject copies a name by its own length and relies on this limit having been kept.
bool NameFits(const char16_t* name) {
    for (uint32_t i = 0; i < kNameChars; ++i)
        if (name[i] == 0) return true;
    return false;
}

std::optional<uint32_t> FindNamed(Layout& l, const char16_t* name, Kind kind, bool* other_kind) {
    *other_kind = false;
    // Comparing the terminator as well keeps "ab" from matching a slot named "abc".
    size_t with_terminator = std::char_traits<char16_t>::length(name) + 1;
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        const ObjectSlot& o = l.objects[i];
        if (o.kind == Kind::Free || o.name[0] == 0) continue;
        if (std::char_traits<char16_t>::compare(o.name, name, with_terminator) != 0) continue;
        // All kinds share one set of names, so a match of another kind ends the search instead of
        // being passed over.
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
    // After 0xFFFFFFFF is handed out the counter wraps to 0 and is moved on to 1.
    if (l.next_generation == 0) l.next_generation = 1;
    return generation;
}

std::optional<uint32_t> AllocateObject(Layout& l, Kind kind, const char16_t* name) {
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        ObjectSlot& o = l.objects[i];
        if (o.kind != Kind::Free) continue;
        uint32_t generation = NextGeneration(l);
        // The wipe also supplies the name's terminator, as the copy below leaves it out. The new
        // object has no holder, so the caller has to add one before giving up the lock or a sweep
        // will free it.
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
        // Only remembered for now: this process's own entry may come later in the array, and a
        // second entry for it would split its count.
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
    // An entry whose count reached 0 stays in place with its wait counters; the other functions
    // skip it, and AddHolder overwrites it when reusing it.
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
        // Tested for every used slot, not just changed ones, so an object whose maker died before
        // adding a holder is freed as well.
        if (HolderTotal(o) == 0) FreeObject(area, i);
    }
    if (changed) area.Notify();
}

void CountWaiting(Layout& l, uint32_t slot, uint32_t generation, int delta, bool untimed) {
    // The object may have been freed, and its slot reused, while the thread slept; the generation
    // check keeps the count off a newcomer. Leaving a wait must pass the same `untimed` as
    // entering it, or the two counters drift apart.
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

// Both tests are needed. FreeObject keeps the old generation in the slot, so until the slot is
// reused only the kind rejects a stale reference; after that the new generation does.
ObjectSlot* Live(Layout& l, uint32_t slot, uint32_t generation) {
    if (slot >= kMaxObjects) return nullptr;
    ObjectSlot& o = l.objects[slot];
    return (o.kind != Kind::Free && o.generation == generation) ? &o : nullptr;
}

bool QueueFull(const ObjectSlot& q) { return q.queue.count >= q.queue.max_messages; }

void QueuePush(Layout& l, ObjectSlot& q, const void* data, uint32_t bytes, uint32_t flags) {
    QueueState& s = q.queue;
    // The free place follows the newest message, wrapping round: with max_messages 4, head 3 and
    // count 2 it is (3 + 2) % 4 = 1. On a full queue this would be the head itself, so the caller
    // checks QueueFull first. Eight bytes of size and flags precede the data, so bytes + 8 must
    // fit in slot_bytes.
    uint32_t index = (s.head + s.count) % s.max_messages;
    uint8_t* at = l.queue_pool[s.pool] + size_t(index) * s.slot_bytes;
    std::memcpy(at, &bytes, 4);
    std::memcpy(at + 4, &flags, 4);
    if (bytes) std::memcpy(at + 8, data, bytes);  // an empty message may come without a buffer
    // Counted last, so a process killed during the copy leaves no half-written message visible.
    ++s.count;
}

// The queue must not be empty. A 100-byte message read with room for 40 copies 40 bytes and
// reports size 100; the other 60 are gone, because the message is removed either way.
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
