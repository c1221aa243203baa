// What the home screen stand-in shows: its four "App1".."App4" entries as it last read them,
// and how often "REVOZO_RELOAD" made it read them again. The home screen publishes its view in
// the device's "home-screen.view" after each read; any process may read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace home_screen {

constexpr int kEntries = 4;

struct View {
    int pid = 0;
    uint64_t start_time = 0;  // the process's start time (hostce/process_identity.h)
    uint32_t reloads = 0;     // signals taken since it started
    uint32_t signals_seen = 0;  // the event's set count when it took its last signal
    std::array<std::optional<std::u16string>, kEntries> entries;  // none: no such value
};

void Publish(const View& view);
// The published view, none when no home screen has published on this device.
std::optional<View> ReadView();

}  // namespace home_screen
