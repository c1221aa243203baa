// The device's kernel area: one file in the device directory, mapped shared by every process of
// the device, holding the table of named and nameless kernel objects (events, message queues),
// the queues' message storage, the power manager's records, the device's window directory and
// the requests between programs' window systems.
//
// Contract:
//  - Every access to the table happens under AreaLock (a process-shared robust mutex: a process
//    that dies holding it leaves it usable, and the next locker marks it consistent).
//  - Every change that a waiter could be waiting for ends with Area::Notify(); waiters sleep on
//    the area's sequence word (a futex) and re-check their condition under the lock.
//  - Each object records its holders per process as (pid, process start time, handle count);
//    SweepDeadHolders drops the holders of processes that have ended, and an object without
//    holders is freed at once.
//  - A process may be killed between any two stores under the lock. So no state is kept twice:
//    a queue's message storage is claimed only by the queue's own record (its pool index, once
//    its slot size is set), and a half-made or half-freed object has no holder of a live
//    process, so the next sweep frees it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <pthread.h>

#include "ce/base.h"
#include "hostce/shared_mapping.h"

namespace hostce::kernel {

constexpr uint32_t kMaxObjects = 256;
constexpr uint32_t kMaxHolders = 16;    // distinct processes holding one object
constexpr uint32_t kNameChars = MAX_PATH;
constexpr uint32_t kMaxQueues = 64;
constexpr uint32_t kQueueBytes = 32 * 1024;  // message storage of one queue
constexpr uint32_t kMaxPowerRegistrations = 32;
constexpr uint32_t kPowerRecordCapacity = 64;
constexpr uint32_t kPowerStateNameChars = 32;

enum class Kind : uint32_t { Free = 0, Event = 1, Queue = 2 };

struct Holder {
    int32_t pid;
    uint32_t count;
    uint64_t start_time;
    uint32_t waiting;  // threads of the process inside a wait that includes the object
    uint32_t untimed;  // of those, the ones in a wait without time limit
};

struct EventState {
    uint32_t manual_reset;
    uint32_t signalled;
    uint32_t data;
    uint32_t pulse_tokens;  // auto-reset pulse: waiters (at most one) still to be released
    uint32_t sets;          // EVENT_SET calls since the event was made
    uint32_t takes;         // waits it has ended
    uint64_t pulse_generation;
};

struct QueueState {
    uint32_t flags;
    uint32_t max_messages;  // capacity in messages
    uint32_t max_message_bytes;
    uint32_t slot_bytes;    // one stored message: size, flags, then the bytes; 0 until the
                            // queue has its storage
    uint32_t head;
    uint32_t count;
    uint32_t pool;          // index into Layout::queue_pool
};

struct ObjectSlot {
    Kind kind;
    uint32_t generation;
    char16_t name[kNameChars];  // empty: nameless
    Holder holders[kMaxHolders];
    EventState event;
    QueueState queue;
};

struct PowerRegistration {
    uint32_t ticket;  // 0: unused; else unique to this registration
    uint32_t slot;
    uint32_t generation;
    uint32_t flags;
};

struct PowerPolicyRecord {
    int32_t pid;
    uint32_t message;
    uint32_t data;
};

struct SystemPowerRecord {
    int32_t pid;
    uint32_t state_flags;
    uint32_t options;
    char16_t name[kPowerStateNameChars];
};

struct PowerState {
    int32_t unattended_count;
    uint32_t policy_total;  // records ever written; the ring keeps the last kPowerRecordCapacity
    PowerPolicyRecord policy[kPowerRecordCapacity];
    uint32_t system_total;
    SystemPowerRecord system[kPowerRecordCapacity];
    PowerRegistration registrations[kMaxPowerRegistrations];
};

// The device's top-level windows (hostce/window_directory.h), front first.
constexpr uint32_t kMaxTopWindows = 128;

struct TopWindowSlot {
    int32_t pid;
    uint32_t thread;
    uint64_t start_time;
    uint64_t hwnd;
    uint64_t owner;
    uint32_t flags;
    int32_t left, top, right, bottom;  // on the screen
    uint32_t reserved;
    char16_t class_name[kNameChars];  // cut to fit, always terminated
    char16_t title[kNameChars];
};

struct WindowDirectory {
    uint32_t count;
    uint32_t reserved;
    TopWindowSlot z[kMaxTopWindows];
    TopWindowSlot foreground;  // pid 0: none
};

// Requests of one program to another's window system (hostce/program_requests.h).
constexpr uint32_t kMaxRequests = 32;

enum class RequestState : uint32_t { Free = 0, Posted = 1, Taken = 2, Answered = 3 };

struct RequestSlot {
    RequestState state;  // stored last when posting: a half-written slot is still free
    uint32_t id;
    int32_t from_pid;
    int32_t to_pid;
    uint64_t from_start;
    uint64_t to_start;
    uint32_t kind;
    uint32_t argument;
    uint64_t target;
    uint32_t answer;
    uint32_t reserved;
};

struct Layout {
    uint32_t magic;
    uint32_t size;
    pthread_mutex_t mutex;
    std::atomic<uint32_t> sequence;  // futex word: bumped on every state change
    std::atomic<uint32_t> sleepers;  // threads (of any process) inside a futex wait
    uint32_t next_generation;  // also numbers power registrations
    ObjectSlot objects[kMaxObjects];
    PowerState power;
    WindowDirectory windows;
    RequestSlot requests[kMaxRequests];
    uint8_t queue_pool[kMaxQueues][kQueueBytes];
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

class Area {
public:
    // The area of the current device, mapped on first use; dropped by ResetHostState (handles
    // that still refer to the old device keep its mapping alive).
    static std::shared_ptr<Area> Current();
    // The area if this process has mapped it since the last reset, else none (no file made).
    static std::shared_ptr<Area> Mapped();

    explicit Area(std::unique_ptr<SharedMapping> mapping);
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    Layout& layout() { return *layout_; }

    // Wakes every waiter of every process of the device.
    void Notify();

    // Blocks until `ready` (called under the lock) returns true or `milliseconds` of device
    // time (INFINITE: no limit) have passed; false on time-out. `ready` is called at least
    // once, and the clock is consulted only when that first call finds nothing, so a wait that
    // succeeds at once does not move manual device time.
    template <class Ready>
    bool WaitUntil(DWORD milliseconds, Ready&& ready);
    // As WaitUntil, to a deadline of real time.
    template <class Ready>
    bool WaitUntilDeadline(const Deadline& deadline, Ready&& ready);

private:
    template <class Ready>
    bool WaitUntilDeadline(const Deadline& deadline, Ready& ready, uint32_t seen);
    // Sleeps while the sequence word still reads `seen`; false once the deadline has passed.
    bool Sleep(uint32_t seen, const Deadline& deadline);

    std::unique_ptr<SharedMapping> mapping_;
    Layout* layout_;
};

class AreaLock {
public:
    explicit AreaLock(Area& area);

private:
    RobustLock lock_;
};

// A deadline `milliseconds` of device time from now (INFINITE: none).
Deadline DeadlineAfter(DWORD milliseconds);

template <class Ready>
bool Area::WaitUntil(DWORD milliseconds, Ready&& ready) {
    uint32_t seen = layout_->sequence.load();
    {
        AreaLock lock(*this);
        if (ready()) return true;
    }
    if (milliseconds == 0) return false;
    return WaitUntilDeadline(DeadlineAfter(milliseconds), ready, seen);
}

template <class Ready>
bool Area::WaitUntilDeadline(const Deadline& deadline, Ready&& ready) {
    uint32_t seen = layout_->sequence.load();
    {
        AreaLock lock(*this);
        if (ready()) return true;
    }
    return WaitUntilDeadline(deadline, ready, seen);
}

template <class Ready>
bool Area::WaitUntilDeadline(const Deadline& deadline, Ready& ready, uint32_t seen) {
    for (;;) {
        if (!Sleep(seen, deadline)) {
            AreaLock lock(*this);
            return ready();
        }
        seen = layout_->sequence.load();
        AreaLock lock(*this);
        if (ready()) return true;
    }
}

// The process's own identity in holder records.
int32_t SelfPid();
uint64_t SelfStartTime();

// Under the lock: the live object of `kind` named `name`, or of another kind (reported through
// *other_kind), or none.
std::optional<uint32_t> FindNamed(Layout& l, const char16_t* name, Kind kind, bool* other_kind);
// Under the lock: a new number, never 0, unique on the device for a long time.
uint32_t NextGeneration(Layout& l);
// Under the lock: a free slot made into a fresh object of `kind`, named `name` (may be empty),
// with no holders yet; none when the table is full.
std::optional<uint32_t> AllocateObject(Layout& l, Kind kind, const char16_t* name);
// Under the lock: one more handle of this process on the object; false when its holder table
// is full.
bool AddHolder(Layout& l, uint32_t slot);
// Under the lock: one handle of this process less; frees the object with its last holder.
void ReleaseHolder(Area& area, uint32_t slot);
// Under the lock: forgets the holders of processes that have ended and frees objects left
// without holders.
void SweepDeadHolders(Area& area);
// Under the lock: counts a thread of this process into (delta 1) or out of (-1) a wait on the
// object, in its holder record, where every process can see it; `untimed` for a wait without
// time limit.
void CountWaiting(Layout& l, uint32_t slot, uint32_t generation, int delta, bool untimed);
// Under the lock: threads of any process inside a wait on the object; with `untimed_only`,
// only those in a wait without time limit.
unsigned Waiting(const ObjectSlot& o, bool untimed_only);

// Under the lock: the object `slot` while it still has `generation`.
ObjectSlot* Live(Layout& l, uint32_t slot, uint32_t generation);

// Under the lock: message queue storage.
bool QueueFull(const ObjectSlot& q);
void QueuePush(Layout& l, ObjectSlot& q, const void* data, uint32_t bytes, uint32_t flags);
// Copies at most `room` bytes of the oldest message and removes it; its full size and flags out.
void QueuePop(Layout& l, ObjectSlot& q, void* out, uint32_t room, uint32_t* size, uint32_t* flags);

// Whether the named name fits (terminator included).
bool NameFits(const char16_t* name);

}  // namespace hostce::kernel
