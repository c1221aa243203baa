// Handles on device-wide objects: holder counts, and what makes them signalled.
#include "kernel/objects.h"

namespace hostce::kernel {

SharedRef::SharedRef(std::shared_ptr<Area> area_in, uint32_t slot_in, uint32_t generation_in, Kind kind_in,
                     bool read_end_in)
    : area(std::move(area_in)), slot(slot_in), generation(generation_in), kind(kind_in), read_end(read_end_in) {}

SharedRef::~SharedRef() {
    AreaLock lock(*area);
    if (Live(area->layout(), slot, generation)) ReleaseHolder(*area, slot);
    // A write end waiting for room, or a wait on a queue end, may depend on this object.
    area->Notify();
}

void SharedRef::Begin(WaitMark& mark) {
    if (kind == Kind::Event) mark.pulse_generation = Object().event.pulse_generation;
}

bool SharedRef::Ready(const WaitMark& mark) {
    ObjectSlot& o = Object();
    if (kind == Kind::Queue) return read_end ? o.queue.count > 0 : !QueueFull(o);
    const EventState& e = o.event;
    if (e.signalled) return true;
    // A pulse since this waiter began releases it: every waiter of a manual-reset event, one
    // waiter of an auto-reset event.
    return e.pulse_generation != mark.pulse_generation && (e.manual_reset || e.pulse_tokens > 0);
}

void SharedRef::Consume(const WaitMark&) {
    if (kind != Kind::Event) return;
    EventState& e = Object().event;
    ++e.takes;
    if (e.manual_reset) return;
    if (e.signalled) e.signalled = 0;
    else if (e.pulse_tokens > 0) --e.pulse_tokens;
}

void CountWaiting(const std::vector<const SharedRef*>& refs, int delta, bool untimed) {
    for (const SharedRef* ref : refs) CountWaiting(ref->area->layout(), ref->slot, ref->generation, delta, untimed);
}

std::shared_ptr<SharedRef> LookupShared(HANDLE handle, Kind kind) {
    auto ref = LookupHandleAs<SharedRef>(handle);
    return (ref && ref->kind == kind) ? ref : nullptr;
}

HANDLE HandleFor(std::shared_ptr<SharedRef> ref) { return InsertHandle(std::move(ref)); }

}  // namespace hostce::kernel
