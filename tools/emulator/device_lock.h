// A lock of one handheld shared by the emulator's processes: a file in the device directory
// held with flock, released when the holder ends however it ends.
#pragma once

#include <memory>
#include <string>

namespace emulator {

class DeviceLock {
public:
    // Takes the lock named `name` ("emulator-press.lock"), waiting for its holder.
    explicit DeviceLock(const std::string& name);
    // Takes it only when free; null when another process holds it.
    static std::unique_ptr<DeviceLock> TryTake(const std::string& name);
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    void Release();

private:
    DeviceLock() = default;
    int fd_ = -1;
};

}  // namespace emulator
