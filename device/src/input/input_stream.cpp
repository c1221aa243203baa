// The simulated keyboard hardware path: keybd_event into the device's shared input stream.
#include "device/input_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ce/input.h"
#include "ce/time.h"
#include "hostce/append_file.h"
#include "hostce/device_dir.h"
#include "hostce/window.h"

namespace device {
namespace {

// The record as stored: host byte order, no padding, read back only on this machine.
struct StoredEvent {
    uint8_t vk;
    uint8_t scan;
    uint16_t reserved;
    uint32_t flags;
    uint32_t extra;
    uint32_t tick;
};
static_assert(sizeof(StoredEvent) == 16);

// The descriptor stays open so that each event costs one write; the reset drops it because
// the next test's device lives elsewhere.
struct Stream {
    std::mutex mutex;
    hostce::AppendFile file;
};

Stream& TheStream() {
    static Stream* stream = [] {
        auto* s = new Stream;
        hostce::RegisterHostReset("input stream", [] {
            Stream& st = TheStream();
            std::lock_guard<std::mutex> lock(st.mutex);
            st.file.Close();
        });
        return s;
    }();
    return *stream;
}

}  // namespace

std::filesystem::path InputStreamPath() { return hostce::DevicePath("input.stream"); }

std::vector<InputEvent> ReadInputEvents() { return ReadInputEventsFrom(0); }

std::vector<InputEvent> ReadInputEventsFrom(size_t first) {
    std::string bytes = hostce::ReadFileFrom(InputStreamPath(), uint64_t(first) * sizeof(StoredEvent));
    std::vector<InputEvent> events;
    events.reserve(bytes.size() / sizeof(StoredEvent));
    for (size_t at = 0; at + sizeof(StoredEvent) <= bytes.size(); at += sizeof(StoredEvent)) {
        StoredEvent stored;
        std::memcpy(&stored, bytes.data() + at, sizeof stored);
        events.push_back({stored.vk, stored.scan, stored.flags, stored.extra, stored.tick});
    }
    return events;
}

size_t CountInputEvents() {
    std::error_code ec;
    auto bytes = std::filesystem::file_size(InputStreamPath(), ec);
    return ec ? 0 : size_t(bytes / sizeof(StoredEvent));
}

void ClearInputStream() {
    if (!hostce::TruncateFile(InputStreamPath()))
        std::fprintf(stderr, "device: cannot clear %s\n", InputStreamPath().c_str());
}

}  // namespace device

void WINAPI keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, DWORD dwExtraInfo) {
    device::StoredEvent stored{bVk, bScan, 0, dwFlags, dwExtraInfo, GetTickCount()};
    {
        device::Stream& stream = device::TheStream();
        std::lock_guard<std::mutex> lock(stream.mutex);
        if (!stream.file.IsOpen() && !stream.file.Open(device::InputStreamPath())) {
            std::fprintf(stderr, "device: keybd_event cannot open %s: %s\n", device::InputStreamPath().c_str(),
                         std::strerror(errno));
        } else if (!stream.file.Append(std::string_view(reinterpret_cast<const char*>(&stored), sizeof stored))) {
            std::fprintf(stderr, "device: keybd_event lost an event: %s: %s\n", device::InputStreamPath().c_str(),
                         std::strerror(errno));
        }
    }
    // The program in front gets the key, as the keyboard driver's input goes to the focused window.
    hostce::window::DeliverKey(bVk, (dwFlags & KEYEVENTF_KEYUP) != 0);
}
