// Host-side views of the device's kernel objects, for tests and tools.
#include <string>

#include "hostce/kernel.h"
#include "kernel/shared_area.h"

namespace hostce::kernel {

std::optional<EventSnapshot> FindEvent(const std::u16string& name) {
    // Names that are empty or have kNameChars characters or more are answered without locking the
    // area.
    if (name.empty() || name.size() >= kNameChars) return std::nullopt;
    auto area = Area::Current();
    AreaLock lock(*area);
    // Drops the holders left by ended processes first, so that the handle count below covers live
    // ones.
    SweepDeadHolders(*area);
    bool other_kind = false;
    auto slot = FindNamed(area->layout(), name.c_str(), Kind::Event, &other_kind);
    if (!slot) return std::nullopt;
    const ObjectSlot& o = area->layout().objects[*slot];
    unsigned handles = 0;
    // Each holder entry carries its own count, so the total spans all processes holding the event.
    for (const auto& h : o.holders) handles += h.count;
    return EventSnapshot{o.event.manual_reset != 0, o.event.signalled != 0, o.event.data, handles,
                         o.event.sets,          o.event.takes,          Waiting(o, false),
                         Waiting(o, true)};
}

unsigned LiveObjectCount() {
    auto area = Area::Current();
    AreaLock lock(*area);
    // Without the sweep, objects held only by ended processes could still be counted.
    SweepDeadHolders(*area);
    unsigned live = 0;
    for (const auto& o : area->layout().objects) live += o.kind != Kind::Free;
    return live;
}

}  // namespace hostce::kernel
