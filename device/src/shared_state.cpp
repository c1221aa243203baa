// Memory-mapped state files with a process-shared robust mutex, one per piece of hardware.
#include "device/shared_state.h"

#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <string>

#include "hostce/device_dir.h"

namespace device::detail {
namespace {

constexpr uint64_t kMagic = 0x5441475752485731ull;  // "TAGWRHW1"

struct Header {
    uint64_t magic;
    uint64_t payload_size;
    pthread_mutex_t mutex;
};

constexpr std::size_t kPayloadOffset = (sizeof(Header) + 63) / 64 * 64;

Header& HeaderOf(const hostce::SharedMapping& mapping) { return *static_cast<Header*>(mapping.base()); }

}  // namespace

SharedRegion::SharedRegion(const char* name, std::size_t payload_size, void (*initialise)(void*))
    : name_(name), payload_size_(payload_size), initialise_(initialise) {
    hostce::RegisterHostReset((std::string("hw-") + name).c_str(), [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        cached_.reset();
    });
}

std::shared_ptr<hostce::SharedMapping> SharedRegion::Map() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cached_) return cached_;
    std::string what = std::string("the state of ") + name_;
    cached_ = std::make_shared<hostce::SharedMapping>(
        hostce::DevicePath(std::string("hw-") + name_ + ".state"), kPayloadOffset + payload_size_,
        hostce::SharedFileOptions{.name = what.c_str()},
        [this](void* base, bool fresh) {
            auto* header = static_cast<Header*>(base);
            if (!fresh && header->magic == kMagic && header->payload_size == payload_size_) return;
            // A file of another layout starts afresh, as a new one does.
            std::memset(base, 0, kPayloadOffset + payload_size_);
            hostce::InitRobustMutex(header->mutex);
            initialise_(static_cast<char*>(base) + kPayloadOffset);
            header->payload_size = payload_size_;
            __atomic_store_n(&header->magic, kMagic, __ATOMIC_RELEASE);
        });
    return cached_;
}

// Its last holder may have died inside With(): the state is what that process left, still usable.
SharedRegion::Lock::Lock(SharedRegion& region) : mapping_(region.Map()), lock_(HeaderOf(*mapping_).mutex) {}

void* SharedRegion::Lock::payload() const { return static_cast<char*>(mapping_->base()) + kPayloadOffset; }

}  // namespace device::detail
