// The device's keyboard input stream: what keybd_event delivered, and what it would type.
//
// Every keybd_event call, in any process of the device, appends one fixed-size record to the
// file "input.stream" in the device directory (one write per event, so events of several
// processes never mix). ReadInputEvents returns them in order; ClearInputStream empties the
// stream for every process. DecodeUsLayout replays a stream on a US keyboard layout and gives
// the text the focused application would receive, with every irregularity it met.
// Thread-safe. Host-only: device code never calls this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace device {

struct InputEvent {
    uint8_t vk;      // virtual-key code
    uint8_t scan;    // scan code
    uint32_t flags;  // KEYEVENTF_*
    uint32_t extra;  // extra information
    uint32_t tick;   // GetTickCount when the event was sent
    bool operator==(const InputEvent&) const = default;
};

std::filesystem::path InputStreamPath();
std::vector<InputEvent> ReadInputEvents();  // a torn last record (a crashed writer) is left out
// The events from index `first` on, for readers that follow a long stream as it grows.
std::vector<InputEvent> ReadInputEventsFrom(size_t first);
// How many whole events the stream holds, without reading them.
size_t CountInputEvents();
void ClearInputStream();

enum class AnomalyKind {
    kKeyUpWithoutDown,  // a key went up that was not down
    kKeyDownWhileDown,  // a key went down again without going up (typed again, as autorepeat)
    kKeyHeldAtEnd,      // still down when the stream ends (a stuck Shift, a lost key up)
    kNoCharacter,       // a key went down that types nothing on a US layout
};

struct InputAnomaly {
    AnomalyKind kind;
    size_t event;  // index of the event in the stream (for kKeyHeldAtEnd: its last key down)
    uint8_t vk;
    bool operator==(const InputAnomaly&) const = default;
};

struct DecodedInput {
    std::u16string text;
    std::vector<InputAnomaly> anomalies;  // in stream order; held keys last, by their key down
};

// Characters come from key downs: letters, digits, space, tab, Enter ("\r"), the OEM
// punctuation keys, backspace and escape, with Shift (either Shift key) and Caps Lock (toggled
// by each key down, letters only) followed through the stream. Virtual key 10 types a line
// feed, the device's own key for it. Shift, Control, Alt and Caps Lock type nothing and are
// not anomalies; Control and Alt are followed only as held keys.
DecodedInput DecodeUsLayout(const std::vector<InputEvent>& events);

// Readable forms for test messages (PrintTo is what GoogleTest uses).
std::string Describe(const InputEvent& event);
std::string Describe(const InputAnomaly& anomaly);
void PrintTo(const InputEvent& event, std::ostream* out);
void PrintTo(const InputAnomaly& anomaly, std::ostream* out);

}  // namespace device
