// The power manager: queue registrations, transitions delivered to them, policy and system
// power records, all in the device's kernel area.
#include "pm.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "hostce/device_dir.h"
#include "hostce/power_manager.h"
#include "kernel/calls.h"
#include "kernel/objects.h"

using namespace hostce::kernel;

// The device's layout of the record, which device code sizes its buffers by.
static_assert(sizeof(POWER_BROADCAST) == 16);

namespace {

// Counts this process's successful registrations and never goes down, unlike RegisteredQueueCount,
// which reads the device's current state.
std::atomic<unsigned> g_registrations_made{0};

struct ResetHandling {
    std::mutex mutex;
    hostce::power::ResetProcedure procedure;
};

// Built once and never freed, so the host reset can always reach the procedure it clears.
ResetHandling& Resets() {
    static auto* handling = [] {
        auto* h = new ResetHandling;
        hostce::RegisterHostReset("reset procedure", [h] {
            std::lock_guard<std::mutex> lock(h->mutex);
            h->procedure = nullptr;
        });
        return h;
    }();
    return *handling;
}

// The handle behind a registration: destroying it clears the registration's place in the area.
struct PowerNotification final : hostce::KernelObject {
    PowerNotification(std::shared_ptr<Area> a, uint32_t i, uint32_t t) : area(std::move(a)), index(i), ticket(t) {}
    ~PowerNotification() override {
        AreaLock lock(*area);
        PowerRegistration& r = area->layout().power.registrations[index];
        // The place is cleared only while it still bears this ticket, so a registration made there
        // later by someone else survives.
        if (r.ticket == ticket) r = PowerRegistration{};
    }
    const char* KindName() const override { return "power notification"; }
    const std::shared_ptr<Area> area;
    const uint32_t index;
    const uint32_t ticket;
};

// Under the lock: writes the message to every registered queue whose flags match `kinds`.
unsigned WriteToRegistered(Area& area, DWORD kinds, const void* bytes, size_t size) {
    // Sends no wake-up itself: callers call Notify once the lock is released.
    Layout& l = area.layout();
    unsigned written = 0;
    for (const auto& r : l.power.registrations) {
        // A zero ticket marks a free place. A registration with flags of 0 matches no message.
        if (!r.ticket || !(r.flags & kinds)) continue;
        ObjectSlot* q = Live(l, r.slot, r.generation);
        // A queue that is gone, full or too small for the message is passed over without an error;
        // the returned count shows how many got it.
        if (!q || QueueFull(*q) || size > q->queue.max_message_bytes) continue;
        QueuePush(l, *q, bytes, uint32_t(size), 0);
        ++written;
    }
    return written;
}

// Overwrites the oldest record once the ring is full. With N of 4 and a total of 5, the record
// goes to place 1 and the total becomes 6.
template <class Record, size_t N>
Record& NextRecord(Record (&ring)[N], uint32_t& total) {
    return ring[total++ % N];
}

// Returns the kept records oldest first. With N of 4 and a total of 6, i runs from 2 to 5 and
// reads places 2, 3, 0 and 1.
template <class Record, size_t N, class Convert>
auto ReadRing(const Record (&ring)[N], uint32_t total, Convert convert) {
    std::vector<decltype(convert(ring[0]))> out;
    uint32_t kept = std::min<uint32_t>(total, N);
    for (uint32_t i = total - kept; i != total; ++i) out.push_back(convert(ring[i % N]));
    return out;
}

}  // namespace

HANDLE WINAPI RequestPowerNotifications(HANDLE hMsgQ, DWORD Flags) {
    if (InjectedFailure("RequestPowerNotifications", ERROR_NOT_ENOUGH_MEMORY)) return NULL;
    auto queue = LookupShared(hMsgQ, Kind::Queue);
    if (!queue) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    // Declared after `queue`, so it is released first: dropping the last reference to a queue
    // locks the area again.
    AreaLock lock(*queue->area);
    Layout& l = queue->area->layout();
    for (uint32_t i = 0; i < kMaxPowerRegistrations; ++i) {
        PowerRegistration& r = l.power.registrations[i];
        if (r.ticket) continue;
        // Storing the queue's generation lets WriteToRegistered notice when the slot no longer
        // holds the same queue.
        r = PowerRegistration{NextGeneration(l), queue->slot, queue->generation, Flags};
        ++g_registrations_made;
        return hostce::InsertHandle(std::make_shared<PowerNotification>(queue->area, i, r.ticket));
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

DWORD WINAPI StopPowerNotifications(HANDLE h) {
    // The lookup comes first, so that a handle of another kind is refused and not closed. The
    // error is the return value; the last error is not set here.
    if (!hostce::LookupHandleAs<PowerNotification>(h) || !hostce::RemoveHandle(h)) return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

BOOL WINAPI PowerPolicyNotify(DWORD dwMessage, DWORD dwData) {
    auto area = Area::Current();
    AreaLock lock(*area);
    PowerState& p = area->layout().power;
    NextRecord(p.policy, p.policy_total) = PowerPolicyRecord{SelfPid(), dwMessage, dwData};
    if (dwMessage == PPN_UNATTENDEDMODE) {
        // The count is shared by the whole device and stops at zero. Two requests to enter and one
        // to leave give 1; a leave at 0 changes nothing.
        if (dwData) ++p.unattended_count;
        else if (p.unattended_count > 0) --p.unattended_count;
    }
    return TRUE;
}

DWORD WINAPI SetSystemPowerState(LPCWSTR psState, DWORD StateFlags, DWORD Options) {
    {
        auto area = Area::Current();
        AreaLock lock(*area);
        PowerState& p = area->layout().power;
        SystemPowerRecord& r = NextRecord(p.system, p.system_total);
        r = SystemPowerRecord{SelfPid(), StateFlags, Options, {}};
        // Copies at most kPowerStateNameChars - 1 characters into the zeroed record, so the name
        // stays terminated. A null state leaves it empty.
        for (uint32_t i = 0; psState && psState[i] && i + 1 < kPowerStateNameChars; ++i) r.name[i] = psState[i];
    }
    if (StateFlags & POWER_STATE_RESET) {
        // The procedure is copied out and run with neither the area nor the mutex locked, so it
        // may itself use power calls or replace the procedure. The request is already on record by
        // then.
        hostce::power::ResetProcedure procedure;
        {
            std::lock_guard<std::mutex> lock(Resets().mutex);
            procedure = Resets().procedure;
        }
        if (procedure) procedure();
    }
    return ERROR_SUCCESS;
}

namespace hostce::power {

// Builds a POWER_BROADCAST with the name in place of its last field, cutting names to MAX_PATH - 1
// characters. For "on", Length is (2 + 1) * 2 = 6 and the size 12 + 6 = 18 bytes.
unsigned DeliverTransition(DWORD flags, std::u16string_view state_name) {
    constexpr size_t kHeader = offsetof(POWER_BROADCAST, SystemPowerState);
    constexpr size_t kMaxNameChars = MAX_PATH;
    size_t chars = std::min(state_name.size(), kMaxNameChars - 1);
    uint8_t message[kHeader + kMaxNameChars * sizeof(WCHAR)] = {};
    POWER_BROADCAST header{PBT_TRANSITION, flags, DWORD((chars + 1) * sizeof(WCHAR)), {0}};
    std::memcpy(message, &header, kHeader);
    std::memcpy(message + kHeader, state_name.data(), chars * sizeof(WCHAR));
    // An empty name needs only 12 + 2 = 14 bytes, so the size is raised to the 16 of the full
    // record.
    size_t size = std::max(sizeof(POWER_BROADCAST), kHeader + header.Length);
    auto area = Area::Current();
    unsigned written;
    {
        AreaLock lock(*area);
        written = WriteToRegistered(*area, PBT_TRANSITION, message, size);
    }
    // Called after the lock is released, so that woken readers can take it at once.
    area->Notify();
    return written;
}

// Sends the bytes as they are, with no header added, to registrations with at least one flag in
// POWER_NOTIFY_ALL.
unsigned DeliverRaw(const void* bytes, size_t size) {
    auto area = Area::Current();
    unsigned written;
    {
        AreaLock lock(*area);
        written = WriteToRegistered(*area, POWER_NOTIFY_ALL, bytes, size);
    }
    area->Notify();
    return written;
}

unsigned RegisteredQueueCount() {
    auto area = Area::Current();
    AreaLock lock(*area);
    SweepDeadHolders(*area);
    // Counts places in use by ticket alone, whereas RegisteredQueues also leaves out those whose
    // queue is no longer live, so the two can differ.
    return unsigned(std::count_if(std::begin(area->layout().power.registrations),
                                  std::end(area->layout().power.registrations),
                                  [](const PowerRegistration& r) { return r.ticket != 0; }));
}

std::vector<RegisteredQueue> RegisteredQueues() {
    auto area = Area::Current();
    AreaLock lock(*area);
    SweepDeadHolders(*area);
    std::vector<RegisteredQueue> queues;
    for (const auto& r : area->layout().power.registrations) {
        const ObjectSlot* q = r.ticket ? Live(area->layout(), r.slot, r.generation) : nullptr;
        if (q) queues.push_back(RegisteredQueue{q->queue.count, Waiting(*q, false)});
    }
    return queues;
}

unsigned RegistrationsMade() { return g_registrations_made.load(); }

// An empty procedure is allowed: SetSystemPowerState then only records the request.
void SetResetProcedure(ResetProcedure procedure) {
    std::lock_guard<std::mutex> lock(Resets().mutex);
    Resets().procedure = std::move(procedure);
}

void ClearUnattendedMode() {
    auto area = Area::Current();
    AreaLock lock(*area);
    area->layout().power.unattended_count = 0;
}

int UnattendedModeCount() {
    auto area = Area::Current();
    AreaLock lock(*area);
    return area->layout().power.unattended_count;
}

std::vector<PolicyCall> PolicyCalls() {
    auto area = Area::Current();
    AreaLock lock(*area);
    const PowerState& p = area->layout().power;
    // The records are converted to plain values under the lock, so the result does not point into
    // the area.
    return ReadRing(p.policy, p.policy_total,
                    [](const PowerPolicyRecord& r) { return PolicyCall{r.pid, r.message, r.data}; });
}

std::vector<SystemPowerRequest> SystemPowerRequests() {
    auto area = Area::Current();
    AreaLock lock(*area);
    const PowerState& p = area->layout().power;
    return ReadRing(p.system, p.system_total, [](const SystemPowerRecord& r) {
        // Reads the name up to its terminator, which SetSystemPowerState leaves in place even for
        // a shortened name.
        return SystemPowerRequest{r.pid, std::u16string(r.name), r.state_flags, r.options};
    });
}

}  // namespace hostce::power
