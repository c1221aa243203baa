// The per-process handle objects of the kernel: waitable objects, and references to the
// device-wide objects in the kernel area.
//
// Contract: Begin, Ready and Consume are called by a wait with the kernel area locked; Ready
// must not change state, Consume takes what Ready found (one set of an auto-reset event).
#pragma once

#include <memory>
#include <vector>

#include "core/handles.h"
#include "kernel/shared_area.h"

namespace hostce::kernel {

// What one waiter remembers about one object between its checks.
struct WaitMark {
    uint64_t pulse_generation = 0;
};

struct Waitable : KernelObject {
    // The kernel area whose sequence word announces this object's changes.
    virtual std::shared_ptr<Area> NotifyArea() const = 0;
    virtual void Begin(WaitMark&) {}
    virtual bool Ready(const WaitMark& mark) = 0;
    virtual void Consume(const WaitMark&) {}
};

// A handle's reference to an event or a message queue end in the kernel area; one holder
// count of this process, released when the handle closes.
struct SharedRef final : Waitable {
    SharedRef(std::shared_ptr<Area> area, uint32_t slot, uint32_t generation, Kind kind, bool read_end);
    ~SharedRef() override;

    const char* KindName() const override { return kind == Kind::Event ? "event" : "message queue"; }
    std::shared_ptr<Area> NotifyArea() const override { return area; }
    void Begin(WaitMark& mark) override;
    bool Ready(const WaitMark& mark) override;
    void Consume(const WaitMark& mark) override;

    // Under the lock: the object (always live while this reference exists).
    ObjectSlot& Object() { return area->layout().objects[slot]; }

    const std::shared_ptr<Area> area;
    const uint32_t slot;
    const uint32_t generation;
    const Kind kind;
    const bool read_end;  // queues: the read end (else the write end)
};

// Under the lock: counts the calling thread into (delta 1) or out of (-1) a wait on each
// object (CountWaiting); `untimed` for a wait without time limit.
void CountWaiting(const std::vector<const SharedRef*>& refs, int delta, bool untimed);

// The handle's shared reference when it is one of `kind`, else null.
std::shared_ptr<SharedRef> LookupShared(HANDLE handle, Kind kind);

// Creates a fresh object of `kind` or, for a name in use by one, opens it (*existed then true).
// `init(layout, object)` (called under the lock on a fresh object only) sets it up; it returns
// 0 or the error that makes the creation fail. On failure returns null with *error set.
template <class Init>
std::shared_ptr<SharedRef> CreateOrOpen(Kind kind, const char16_t* name, bool read_end, Init&& init,
                                        bool* existed, DWORD* error);

// Inserts the reference into the handle table.
HANDLE HandleFor(std::shared_ptr<SharedRef> ref);

// ---- implementation of the template ----

template <class Init>
std::shared_ptr<SharedRef> CreateOrOpen(Kind kind, const char16_t* name, bool read_end, Init&& init,
                                        bool* existed, DWORD* error) {
    *existed = false;
    if (name && *name == 0) name = nullptr;
    if (name && !NameFits(name)) {
        *error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    auto area = Area::Current();
    AreaLock lock(*area);
    // A process that ended without closing its handles still counts as a holder until here.
    SweepDeadHolders(*area);
    Layout& l = area->layout();
    std::optional<uint32_t> slot;
    if (name) {
        bool other_kind = false;
        slot = FindNamed(l, name, kind, &other_kind);
        if (other_kind) {
            *error = ERROR_INVALID_HANDLE;
            return nullptr;
        }
    }
    if (slot) {
        if (!AddHolder(l, *slot)) {
            *error = ERROR_NOT_ENOUGH_MEMORY;
            return nullptr;
        }
        *existed = true;
    } else {
        slot = AllocateObject(l, kind, name);
        if (!slot) {
            *error = ERROR_NOT_ENOUGH_MEMORY;
            return nullptr;
        }
        AddHolder(l, *slot);
        if (DWORD err = init(l, l.objects[*slot])) {
            ReleaseHolder(*area, *slot);
            *error = err;
            return nullptr;
        }
    }
    return std::make_shared<SharedRef>(area, *slot, l.objects[*slot].generation, kind, read_end);
}

}  // namespace hostce::kernel
