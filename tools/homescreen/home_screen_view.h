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
    uint32_t reloads = 0;     // times it read its entries again
    // The event's set count when it started and when it last took a signal: the signals since
    // it started, also those that came while it was set already and merged into one reload.
    uint32_t sets_at_start = 0;
    uint32_t sets_seen = 0;
    std::array<std::optional<std::u16string>, kEntries> entries;  // none: no such value

    uint32_t signals() const { return sets_seen - sets_at_start; }
};

void Publish(const View& view);
// The published view, none when no home screen has published on this device.
std::optional<View> ReadView();

}  // namespace home_screen
