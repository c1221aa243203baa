// The keystroke emitter: the key events of every character, the keystroke delay, the typed text.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <windows.h>

#include "app/settings.h"
#include "device/input_stream.h"
#include "hostce/clock.h"
#include "hostce/utf.h"
#include "scan/type_text.h"

namespace {

using device::InputEvent;
using Events = std::vector<InputEvent>;

constexpr uint32_t kStartTick = 100000;

// The US keyboard, key by key: virtual key, its character without Shift and with Shift (0: the
// key is not used shifted). Letters are added by ExpectedEvents.
struct UsKey {
    BYTE vk;
    char16_t plain;
    char16_t shifted;
};

const UsKey kUsKeys[] = {
    {'1', u'1', u'!'},           {'2', u'2', u'@'},          {'3', u'3', u'#'},           {'4', u'4', u'$'},
    {'5', u'5', u'%'},           {'6', u'6', u'^'},          {'7', u'7', u'&'},           {'8', u'8', u'*'},
    {'9', u'9', u'('},           {'0', u'0', u')'},          {VK_OEM_MINUS, u'-', u'_'},  {VK_OEM_PLUS, u'=', u'+'},
    {VK_OEM_3, u'`', u'~'},      {VK_OEM_4, u'[', u'{'},     {VK_OEM_6, u']', u'}'},      {VK_OEM_5, u'\\', u'|'},
    {VK_OEM_1, u';', u':'},      {VK_OEM_7, u'\'', u'"'},    {VK_OEM_COMMA, u',', u'<'},  {VK_OEM_PERIOD, u'.', u'>'},
    {VK_OEM_2, u'/', u'?'},      {VK_SPACE, u' ', 0},        {VK_TAB, u'\t', 0},          {VK_RETURN, u'\r', 0},
    {10, u'\n', 0},
};

InputEvent Down(BYTE vk, uint32_t tick = kStartTick) { return {vk, 0, KEYEVENTF_SILENT, 0, tick}; }
InputEvent Up(BYTE vk, uint32_t tick = kStartTick) { return {vk, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0, tick}; }

Events Press(BYTE vk, uint32_t tick = kStartTick) { return {Down(vk, tick), Up(vk, tick)}; }
Events ShiftPress(BYTE vk, uint32_t tick = kStartTick) {
    return {Down(VK_SHIFT, tick), Down(vk, tick), Up(vk, tick), Up(VK_SHIFT, tick)};
}

// What one character must send, derived from the keyboard above: its key, with Shift when it
// is the key's shifted character; any other code up to 255 is its own key; above, nothing.
Events ExpectedEvents(char16_t c, uint32_t tick) {
    if (c > 255) return {};
    if (c >= u'a' && c <= u'z') return Press(BYTE(c - u'a' + 'A'), tick);
    if (c >= u'A' && c <= u'Z') return ShiftPress(BYTE(c), tick);
    for (const auto& key : kUsKeys) {
        if (key.plain == c) return Press(key.vk, tick);
        if (key.shifted != 0 && key.shifted == c) return ShiftPress(key.vk, tick);
    }
    return Press(BYTE(c), tick);
}

std::string Show(const Events& events) {
    std::string out;
    for (const auto& event : events) out += "  " + device::Describe(event) + "\n";
    return out;
}

std::string Show(const std::vector<hostce::clock::SleepRecord>& sleeps) {
    std::string out;
    for (const auto& sleep : sleeps)
        out += "  " + std::to_string(sleep.milliseconds) + " ms at tick " + std::to_string(sleep.tick) + "\n";
    return out;
}

class TypeTextTest : public testing::Test {
protected:
    void SetUp() override {
        saved_delay_ = KeystrokeDelay;
        KeystrokeDelay = 0;
        hostce::clock::SetManual(true);
        hostce::clock::SetTickNow(kStartTick);
    }
    void TearDown() override { KeystrokeDelay = saved_delay_; }

    static void ExpectEvents(const Events& expected) {
        Events actual = device::ReadInputEvents();
        EXPECT_TRUE(actual == expected) << "expected:\n" << Show(expected) << "actual:\n" << Show(actual);
    }

private:
    DWORD saved_delay_ = 0;
};

// All 256 codes in one record, with a delay of 1 ms: on the manual clock each character's
// events carry their own tick (start + position + 1), which sorts them back to their code.
TEST_F(TypeTextTest, EveryCodeUpTo255SendsItsKeysAndNothingElse) {
    KeystrokeDelay = 1;
    std::u16string all;
    for (int code = 0; code <= 255; ++code) all += char16_t(code);
    EXPECT_EQ(TypeText(all.c_str(), INT(all.size())), 1);
    Events actual = device::ReadInputEvents();
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        uint32_t tick = kStartTick + uint32_t(code) + 1;
        Events sent;
        for (const auto& event : actual)
            if (event.tick == tick) sent.push_back(event);
        Events expected = ExpectedEvents(char16_t(code), tick);
        EXPECT_TRUE(sent == expected) << "expected:\n" << Show(expected) << "actual:\n" << Show(sent);
    }
    size_t total = 0;
    for (int code = 0; code <= 255; ++code) total += ExpectedEvents(char16_t(code), 0).size();
    EXPECT_EQ(actual.size(), total) << "events outside the characters' ticks";
}

// Spot checks of the table, written out: a table mistake shared by the code and the keyboard
// description above would still show here.
struct SpotRow {
    char16_t c;
    Events events;
};

TEST_F(TypeTextTest, SpotChecksOfTheTable) {
    const SpotRow rows[] = {
        {u'a', Press(65)},        {u'A', ShiftPress(65)},   {u'7', Press(55)},       {u'&', ShiftPress(55)},
        {u'\n', Press(10)},       {u'\r', Press(13)},       {u'\0', Press(0)},       {u'\u00E9', Press(233)},
        {u'"', ShiftPress(222)},  {u'\'', Press(222)},      {u'_', ShiftPress(189)}, {u'~', ShiftPress(192)},
        {u'\u007F', Press(127)},  {u'\u00FF', Press(255)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("code " + std::to_string(int(row.c)));
        device::ClearInputStream();
        TypeText(&row.c, 1);
        ExpectEvents(row.events);
    }
}

TEST_F(TypeTextTest, CodesAbove255AreSkipped) {
    const char16_t above[] = {0x100, 0x20AC, 0xD83D, 0xDE00, 0xFFFF};
    EXPECT_EQ(TypeText(above, ARRAYSIZE(above)), 1);
    ExpectEvents({});
}

TEST_F(TypeTextTest, ExactlyCountCharactersAreTypedTerminatorOrNot) {
    const char16_t text[] = u"a\0bcd";
    EXPECT_EQ(TypeText(text, 3), 1);
    Events expected = Press('A');
    for (const Events& part : {Press(0), Press('B')}) expected.insert(expected.end(), part.begin(), part.end());
    ExpectEvents(expected);
}

TEST_F(TypeTextTest, NoCharactersMeansNoEventsAndNoSleep) {
    KeystrokeDelay = 50;
    for (INT count : {0, -1, INT_MIN}) {
        SCOPED_TRACE("count " + std::to_string(count));
        EXPECT_EQ(TypeText(TEXT("abc"), count), 1);
        ExpectEvents({});
        EXPECT_TRUE(hostce::clock::Sleeps().empty());
    }
}

// The delay comes before each character, skipped ones included: each character's events
// carry the tick after its own sleep.
TEST_F(TypeTextTest, TheDelayComesBeforeEveryCharacter) {
    KeystrokeDelay = 50;
    const char16_t text[] = {u'a', 0x20AC, u'B'};
    EXPECT_EQ(TypeText(text, 3), 1);
    Events expected = Press('A', kStartTick + 50);
    Events shifted = ShiftPress('B', kStartTick + 150);
    expected.insert(expected.end(), shifted.begin(), shifted.end());
    ExpectEvents(expected);

    auto sleeps = hostce::clock::Sleeps();
    const uint32_t expected_ticks[] = {kStartTick, kStartTick + 50, kStartTick + 100};
    ASSERT_EQ(sleeps.size(), 3u) << Show(sleeps);
    for (size_t i = 0; i < sleeps.size(); ++i) {
        EXPECT_EQ(sleeps[i].milliseconds, 50u) << Show(sleeps);
        EXPECT_EQ(sleeps[i].tick, expected_ticks[i]) << Show(sleeps);
    }
}

TEST_F(TypeTextTest, TwentyCharactersAtFiftyMillisecondsTakeASecond) {
    KeystrokeDelay = 50;
    EXPECT_EQ(TypeText(TEXT("E2003412DC0301181234"), 20), 1);
    EXPECT_EQ(hostce::clock::TotalSleptMs(), 1000u);
    EXPECT_EQ(GetTickCount() - kStartTick, 1000u);
}

// Rows: records as a scan assembles them; each must arrive as typed, with no key left down.
TEST_F(TypeTextTest, TheFocusedApplicationReceivesTheRecord) {
    std::u16string printable;
    for (char16_t c = 32; c < 127; ++c) printable += c;
    const std::u16string records[] = {
        printable,
        u"E2003412DC03011812345678\r\n",
        u"#E2003412DC030118\t2017-03-07$\n",
        u"\"Quote\" & 'apostrophe' {braces} [brackets] <angles> a|b\\c ~`^_",
    };
    for (const auto& record : records) {
        SCOPED_TRACE(hostce::ToUtf8(record));
        device::ClearInputStream();
        TypeText(record.c_str(), INT(record.size()));
        auto decoded = device::DecodeUsLayout(device::ReadInputEvents());
        EXPECT_EQ(hostce::ToUtf8(decoded.text), hostce::ToUtf8(record));
        for (const auto& anomaly : decoded.anomalies) ADD_FAILURE() << device::Describe(anomaly);
    }
    EXPECT_TRUE(hostce::clock::Sleeps().empty()) << "no sleep with a delay of 0";
}

}  // namespace
