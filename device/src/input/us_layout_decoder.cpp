// Replays an input stream on a US keyboard layout: the text the focused application receives.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "ce/input.h"
#include "device/input_stream.h"

namespace device {
namespace {

// Turns recorded key events into typed text plus a list of anomalies. DecodeUsLayout walks the
// events once, remembering which keys are down and whether caps lock is on; letters are computed
// directly and other keys go through CharactersOf. Text comes from key downs alone, while key ups
// only release keys. Anomalies do not stop the decoding, and the Describe and PrintTo functions
// render events and anomalies as readable text.
constexpr uint8_t kLineFeedKey = 10;
constexpr uint8_t kLeftShift = 0xA0, kRightShift = 0xA1;

// Both members are equal for keys that shift does not change, such as Tab.
struct KeyCharacters {
    char16_t plain;
    char16_t shifted;
};

// The characters of the keys that type one on a US layout; letters are handled apart.
std::optional<KeyCharacters> CharactersOf(uint8_t vk) {
    static constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";
    // The string is ordered by digit: key '2' gives index 2, which is '@'.
    if (vk >= '0' && vk <= '9') return KeyCharacters{char16_t(vk), kShiftedDigits[vk - '0']};
    switch (vk) {
    case VK_BACK: return KeyCharacters{u'\b', u'\b'};
    case VK_TAB: return KeyCharacters{u'\t', u'\t'};
    case kLineFeedKey: return KeyCharacters{u'\n', u'\n'};
    case VK_RETURN: return KeyCharacters{u'\r', u'\r'};
    case VK_ESCAPE: return KeyCharacters{u'\x1B', u'\x1B'};
    case VK_SPACE: return KeyCharacters{u' ', u' '};
    case VK_OEM_1: return KeyCharacters{u';', u':'};
    case VK_OEM_PLUS: return KeyCharacters{u'=', u'+'};
    case VK_OEM_COMMA: return KeyCharacters{u',', u'<'};
    case VK_OEM_MINUS: return KeyCharacters{u'-', u'_'};
    case VK_OEM_PERIOD: return KeyCharacters{u'.', u'>'};
    case VK_OEM_2: return KeyCharacters{u'/', u'?'};
    case VK_OEM_3: return KeyCharacters{u'`', u'~'};
    case VK_OEM_4: return KeyCharacters{u'[', u'{'};
    case VK_OEM_5: return KeyCharacters{u'\\', u'|'};
    case VK_OEM_6: return KeyCharacters{u']', u'}'};
    case VK_OEM_7: return KeyCharacters{u'\'', u'"'};
    default: return std::nullopt;
    }
}

bool IsShift(uint8_t vk) { return vk == VK_SHIFT || vk == kLeftShift || vk == kRightShift; }

bool IsModifier(uint8_t vk) {
    return IsShift(vk) || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL || (vk >= 0xA2 && vk <= 0xA5);
}

const char* KindName(AnomalyKind kind) {
    switch (kind) {
    case AnomalyKind::kKeyUpWithoutDown: return "key up without key down";
    case AnomalyKind::kKeyDownWhileDown: return "key down while down";
    case AnomalyKind::kKeyHeldAtEnd: return "key held at end";
    case AnomalyKind::kNoCharacter: return "key types no character";
    }
    // Reached only for a value outside the cases above.
    return "?";
}

}  // namespace

DecodedInput DecodeUsLayout(const std::vector<InputEvent>& events) {
    DecodedInput decoded;
    // Holds event indexes, so a key still down at the end can be traced to its event. The 256
    // slots cover every uint8_t key code, so no bounds check is needed.
    std::array<std::optional<size_t>, 256> down_since{};  // the key down of each held key
    bool caps_lock = false;
    auto shift_held = [&] { return down_since[VK_SHIFT] || down_since[kLeftShift] || down_since[kRightShift]; };
    for (size_t i = 0; i < events.size(); ++i) {
        uint8_t vk = events[i].vk;
        if (events[i].flags & KEYEVENTF_KEYUP) {
            if (!down_since[vk]) decoded.anomalies.push_back({AnomalyKind::kKeyUpWithoutDown, i, vk});
            down_since[vk].reset();
            continue;
        }
        // A repeated down is noted but still types its character again, and the key's stored index
        // moves to this later event.
        if (down_since[vk]) decoded.anomalies.push_back({AnomalyKind::kKeyDownWhileDown, i, vk});
        down_since[vk] = i;
        // Toggles on each key down, repeats included; the release changes nothing.
        if (vk == VK_CAPITAL) caps_lock = !caps_lock;
        // Modifiers must leave here, or they would be reported as keys that type no character.
        if (IsModifier(vk)) continue;
        if (vk >= 'A' && vk <= 'Z') {
            // Shift and caps lock cancel out: for 'A' (65), either one alone gives 'A', while both
            // or neither give 65 + 32 = 97, 'a'.
            decoded.text += char16_t(shift_held() != caps_lock ? vk : vk + ('a' - 'A'));
        } else if (auto characters = CharactersOf(vk)) {
            // Caps lock plays no part here: with it on and shift up, the '1' key still types '1'.
            decoded.text += shift_held() ? characters->shifted : characters->plain;
        } else {
            decoded.anomalies.push_back({AnomalyKind::kNoCharacter, i, vk});
        }
    }
    std::vector<InputAnomaly> held;
    for (size_t vk = 0; vk < down_since.size(); ++vk)
        if (down_since[vk]) held.push_back({AnomalyKind::kKeyHeldAtEnd, *down_since[vk], uint8_t(vk)});
    // The loop above collects by key code, so sorting restores event order: 'A' (65) held since
    // event 2 comes before Shift (16) held since event 5. These entries then follow the anomalies
    // found during the walk.
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.event < b.event; });
    decoded.anomalies.insert(decoded.anomalies.end(), held.begin(), held.end());
    return decoded;
}

std::string Describe(const InputEvent& event) {
    return std::string(event.flags & KEYEVENTF_KEYUP ? "up " : "down ") + std::to_string(event.vk) +
           " scan " + std::to_string(event.scan) + " flags " + std::to_string(event.flags) + " extra " +
           std::to_string(event.extra) + " tick " + std::to_string(event.tick);
}

std::string Describe(const InputAnomaly& anomaly) {
    return std::string(KindName(anomaly.kind)) + ": vk " + std::to_string(anomaly.vk) + " at event " +
           std::to_string(anomaly.event);
}

void PrintTo(const InputEvent& event, std::ostream* out) { *out << Describe(event); }
void PrintTo(const InputAnomaly& anomaly, std::ostream* out) { *out << Describe(anomaly); }

}  // namespace device
