// The button register as a word in a shared file, and the driver kit's mapping of it.
#include <windows.h>
#include <ceddk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "device/buttons.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/shared_mapping.h"

namespace device::buttons {
namespace {

constexpr size_t kFileSize = 4096;  // one page, so that mappings of it are page-aligned

using Mapping = std::unique_ptr<hostce::SharedMapping>;

// Maps the register's file, creating it with no button held when it is new.
Mapping MapRegisterFile() {
    return std::make_unique<hostce::SharedMapping>(
        hostce::DevicePath("hw-button-register"), kFileSize, hostce::SharedFileOptions{.name = "the button register"},
        [](void* base, bool fresh) {
            if (fresh) __atomic_store_n(static_cast<uint32_t*>(base), kNoButtonHeld, __ATOMIC_SEQ_CST);
        });
}

volatile uint32_t* Word(const Mapping& mapping) { return static_cast<volatile uint32_t*>(mapping->base()); }

// The driver kit's mappings, by the address handed out.
struct Mappings {
    std::mutex mutex;
    std::map<PVOID, Mapping> open;
};

Mappings& OpenMappings() {
    static Mappings* mappings = [] {
        auto* m = new Mappings;
        hostce::RegisterHostReset("button-register", [m] {
            std::lock_guard<std::mutex> lock(m->mutex);
            m->open.clear();
        });
        return m;
    }();
    return *mappings;
}

// The host side's own short-lived mapping, for one access.
template <class F>
auto WithRegister(F&& f) {
    Mapping mapping = MapRegisterFile();
    return f(Word(mapping));
}

}  // namespace

void HoldButton(uint32_t button) {
    WithRegister([&](volatile uint32_t* w) { return __atomic_store_n(w, button, __ATOMIC_SEQ_CST), 0; });
}

void ReleaseButton() { HoldButton(kNoButtonHeld); }

uint32_t ButtonRegister() {
    return WithRegister([](volatile uint32_t* w) { return __atomic_load_n(w, __ATOMIC_SEQ_CST); });
}

int MappedButtonRegisters() {
    auto& m = OpenMappings();
    std::lock_guard<std::mutex> lock(m.mutex);
    return int(m.open.size());
}

}  // namespace device::buttons

using namespace device::buttons;

PVOID WINAPI MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, ULONG NumberOfBytes, BOOLEAN) {
    if (hostce::ShouldFail("MmMapIoSpace")) return NULL;
    if (PhysicalAddress.QuadPart != LONGLONG(kButtonRegisterAddress) || NumberOfBytes == 0 || NumberOfBytes > 4)
        return NULL;
    Mapping mapping = MapRegisterFile();
    PVOID base = mapping->base();
    auto& m = OpenMappings();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.open.emplace(base, std::move(mapping));
    return base;
}

void WINAPI MmUnmapIoSpace(PVOID BaseAddress, ULONG) {
    auto& m = OpenMappings();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.open.erase(BaseAddress);
}
