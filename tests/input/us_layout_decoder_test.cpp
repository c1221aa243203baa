// Decoding an input stream on a US layout: characters, Shift and Caps Lock, irregularities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "device/input_stream.h"
#include "hostce/utf.h"

namespace {

using device::AnomalyKind;
using device::InputAnomaly;
using device::InputEvent;

// Feeds key streams to DecodeUsLayout and compares both of its results, the typed text and the
// list of irregularities. Most cases are table rows built with Down and Up, which leave scan code,
// extra value and tick at zero. The last test sends its keys through keybd_event instead and
// decodes what the device's stream gives back, so it covers the two parts working together.
InputEvent Down(uint8_t vk) { return {vk, 0, KEYEVENTF_SILENT, 0, 0}; }
InputEvent Up(uint8_t vk) { return {vk, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0, 0}; }

// Rows: a name, the stream, the decoded text, the irregularities expected.
struct DecodeRow {
    const char* name;
    std::vector<InputEvent> events;
    // A character comes from the key down, with the Shift and Caps Lock state of that moment, so a
    // key whose key up is missing still types.
    std::u16string text;
    // Each entry is a kind, the index of an event in the stream counted from 0, and the key code.
    // The lists are compared as wholes, so their order counts: keys still held at the end come
    // after what was found on the way.
    std::vector<InputAnomaly> anomalies;
};

// In the row with lost key ups, A goes down at 0, Shift at 1 and A again at 2. The second A still
// types, now shifted, which gives "aA". It is reported at index 2, and the report of A as held at
// the end also names 2, its latest key down, not 0. A key without a character is reported for its
// key down only: 0 and 2, not 1 and 3.
const DecodeRow kDecodeRows[] = {
    {"letter", {Down('A'), Up('A')}, u"a", {}},
    {"shifted letter", {Down(VK_SHIFT), Down('A'), Up('A'), Up(VK_SHIFT)}, u"A", {}},
    {"shift held over two keys", {Down(VK_SHIFT), Down('7'), Up('7'), Down('Q'), Up('Q'), Up(VK_SHIFT), Down('Q'), Up('Q')},
     u"&Qq", {}},
    {"left and right shift", {Down(0xA0), Down('1'), Up('1'), Up(0xA0), Down(0xA1), Down('2'), Up('2'), Up(0xA1)},
     u"!@", {}},
    {"digits and their shifted signs",
     {Down('0'), Up('0'), Down(VK_SHIFT), Down('0'), Up('0'), Down('9'), Up('9'), Up(VK_SHIFT)}, u"0)(", {}},
    {"punctuation keys",
     {Down(VK_OEM_1), Up(VK_OEM_1), Down(VK_OEM_2), Up(VK_OEM_2), Down(VK_OEM_5), Up(VK_OEM_5), Down(VK_OEM_7),
      Up(VK_OEM_7)},
     u";/\\'", {}},
    {"shifted punctuation keys",
     {Down(VK_SHIFT), Down(VK_OEM_3), Up(VK_OEM_3), Down(VK_OEM_4), Up(VK_OEM_4), Down(VK_OEM_PLUS), Up(VK_OEM_PLUS),
      Up(VK_SHIFT)},
     u"~{+", {}},
    {"tab, line feed, enter, space",
     {Down(VK_TAB), Up(VK_TAB), Down(10), Up(10), Down(VK_RETURN), Up(VK_RETURN), Down(VK_SPACE), Up(VK_SPACE)},
     u"\t\n\r ", {}},
    {"caps lock toggles letters only",
     {Down(VK_CAPITAL), Up(VK_CAPITAL), Down('A'), Up('A'), Down('1'), Up('1'), Down(VK_SHIFT), Down('A'), Up('A'),
      Up(VK_SHIFT)},
     u"A1a", {}},
    {"key up without key down", {Up('A'), Down('B'), Up('B')}, u"b", {{AnomalyKind::kKeyUpWithoutDown, 0, 'A'}}},
    {"shift stuck at the end", {Down(VK_SHIFT), Down('A'), Up('A')}, u"A", {{AnomalyKind::kKeyHeldAtEnd, 0, VK_SHIFT}}},
    {"lost key ups, reported by their key downs", {Down('A'), Down(VK_SHIFT), Down('A')}, u"aA",
     {{AnomalyKind::kKeyDownWhileDown, 2, 'A'},
      {AnomalyKind::kKeyHeldAtEnd, 1, VK_SHIFT},
      {AnomalyKind::kKeyHeldAtEnd, 2, 'A'}}},
    {"keys without a character", {Down(0), Up(0), Down(233), Up(233), Down('X'), Up('X')}, u"x",
     {{AnomalyKind::kNoCharacter, 0, 0}, {AnomalyKind::kNoCharacter, 2, 233}}},
    {"modifiers type nothing and are not irregular", {Down(VK_CONTROL), Up(VK_CONTROL), Down(VK_MENU), Up(VK_MENU)},
     u"", {}},
    {"empty stream", {}, u"", {}},
};

std::string Show(const std::vector<InputAnomaly>& anomalies) {
    std::string out;
    for (const auto& anomaly : anomalies) out += "  " + device::Describe(anomaly) + "\n";
    return out;
}

TEST(UsLayoutDecoder, DecodesTextAndReportsIrregularities) {
    for (const auto& row : kDecodeRows) {
        SCOPED_TRACE(row.name);
        auto decoded = device::DecodeUsLayout(row.events);
        // As UTF-8, a mismatch is printed as readable text.
        EXPECT_EQ(hostce::ToUtf8(decoded.text), hostce::ToUtf8(row.text));
        EXPECT_TRUE(decoded.anomalies == row.anomalies)
            << "expected:\n" << Show(row.anomalies) << "actual:\n" << Show(decoded.anomalies);
    }
}

TEST(UsLayoutDecoder, DecodesWhatKeybdEventSent) {
    keybd_event(VK_SHIFT, 0, KEYEVENTF_SILENT, 0);
    keybd_event('H', 0, KEYEVENTF_SILENT, 0);
    keybd_event('H', 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    keybd_event('I', 0, KEYEVENTF_SILENT, 0);
    keybd_event('I', 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    // This reads the whole stream, so the test needs it to be empty at the start.
    auto decoded = device::DecodeUsLayout(device::ReadInputEvents());
    EXPECT_EQ(hostce::ToUtf8(decoded.text), "Hi");
    EXPECT_TRUE(decoded.anomalies.empty()) << Show(decoded.anomalies);
}

}  // namespace
