// The window system's device-wide state: the screen every program starts with, and the
// record of every program's message boxes.
#include <gtest/gtest.h>
#include <windows.h>

#include <unistd.h>

#include "hostce/append_file.h"
#include "hostce/device_dir.h"
#include "hostce/window.h"

namespace {

using hostce::window::DeviceBoxState;
using hostce::window::DeviceScreen;

// This is the size the running window system of this process uses. It can differ from the device's
// stored size read by Device(), and the test below compares the two.
std::pair<int, int> ProcessScreen() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }
std::pair<int, int> Device() { return {DeviceScreen().width, DeviceScreen().height}; }

TEST(DeviceScreen, ProgramsStartWithTheDevicesScreenAndWriteItBack) {
    // Needs a device on which no earlier test has left another screen size.
    EXPECT_EQ(Device(), std::make_pair(480, 640));
    ASSERT_EQ(ProcessScreen(), std::make_pair(480, 640));
    hostce::window::SetDeviceScreen(640, 480);
    EXPECT_EQ(ProcessScreen(), std::make_pair(480, 640)) << "a running window system keeps its screen";
    // Makes the process start its window system afresh, so the next metrics call takes up the
    // stored 640 x 480.
    hostce::ResetHostState();
    EXPECT_EQ(ProcessScreen(), std::make_pair(640, 480));
    // Turning the process's screen swaps its sides and stores the result: 640 x 480 becomes 480 x
    // 640 for the device as well.
    hostce::window::TurnScreen();
    EXPECT_EQ(Device(), std::make_pair(480, 640));
    hostce::window::SetScreenSize(300, 400);
    EXPECT_EQ(Device(), std::make_pair(300, 400));
    // This turns the stored screen only: the device goes from 300 x 400 to 400 x 300 while the
    // process keeps 300 x 400.
    hostce::window::TurnDeviceScreen();
    EXPECT_EQ(Device(), std::make_pair(400, 300));
    EXPECT_EQ(ProcessScreen(), std::make_pair(300, 400));
}

TEST(DeviceScreen, UnreadableFileMeansTheDefaultScreen) {
    // An empty file, words in place of numbers, a zero width and a negative width: each must give
    // the whole default size, even where the height is valid.
    for (const char* content : {"", "wide tall\n", "0 640\n", "-480 640\n"}) {
        // Emptied first because the next call appends; otherwise a row would be read together with
        // the rows before it.
        hostce::TruncateFile(hostce::DevicePath("screen"));
        hostce::AppendToFile(hostce::DevicePath("screen"), content);
        EXPECT_EQ(Device(), std::make_pair(480, 640)) << content;
    }
}

TEST(DeviceMessageBoxes, EveryBoxAndItsAnswerIsInTheDevicesRecord) {
    // With an answer set, MessageBoxW returns without waiting for a user. The second box has only
    // an OK button, so it answers IDOK although IDYES is set.
    hostce::window::AnswerMessageBoxesWith(IDYES);
    HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    // The tab, line break and backslash must come back from the record unchanged, and the null
    // caption is recorded as "Error".
    ASSERT_EQ(IDYES, MessageBoxW(nullptr, u"tab\there\nnew line \\ back", nullptr, MB_YESNO | MB_ICONQUESTION));
    ASSERT_EQ(IDOK, MessageBoxW(owner, u"Done", u"Tagwright", MB_OK));
    auto own = hostce::window::MessageBoxes();
    auto boxes = hostce::window::DeviceMessageBoxes();
    // The loop below indexes both entries, so a wrong count has to stop the test here.
    ASSERT_EQ(boxes.size(), 2u);
    const std::u16string texts[] = {u"tab\there\nnew line \\ back", u"Done"};
    const std::u16string captions[] = {u"Error", u"Tagwright"};
    const UINT styles[] = {MB_YESNO | MB_ICONQUESTION, MB_OK};
    const HWND owners[] = {nullptr, owner};
    const int answers[] = {IDYES, IDOK};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i].pid, getpid());
        // The record carries the program's name, so this depends on the test binary being called
        // test_window.
        EXPECT_EQ(boxes[i].program, "test_window");
        EXPECT_EQ(boxes[i].box, own[i].box);
        EXPECT_EQ(boxes[i].text, texts[i]);
        EXPECT_EQ(boxes[i].caption, captions[i]);
        EXPECT_EQ(boxes[i].style, styles[i]);
        EXPECT_EQ(boxes[i].owner, owners[i]);
        EXPECT_EQ(boxes[i].answer, answers[i]);
        EXPECT_EQ(boxes[i].state, DeviceBoxState::Answered);
    }
}

TEST(DeviceBeeps, EveryBeepIsInTheDevicesRecordWithItsProgramAndTick) {
    MessageBeep(MB_ICONASTERISK);
    DWORD between = GetTickCount();
    MessageBeep(MB_ICONEXCLAMATION);
    auto beeps = hostce::window::DeviceBeeps();
    ASSERT_EQ(beeps.size(), 2u);
    const UINT types[] = {MB_ICONASTERISK, MB_ICONEXCLAMATION};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(beeps[i].pid, getpid());
        EXPECT_EQ(beeps[i].program, "test_window");
        EXPECT_EQ(beeps[i].type, types[i]);
    }
    // The tick read between the beeps bounds both. Equality is allowed because all three can fall
    // within the same tick.
    EXPECT_LE(beeps[0].tick, between);
    EXPECT_GE(beeps[1].tick, between);
}

}  // namespace
