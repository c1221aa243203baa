// Windows across the device's programs with no automation anywhere: the device's window
// directory finds and tests another program's windows, and requests to that program raise them
// and give them the keyboard's keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

#include "hostce/remote_automation.h"
#include "hostce/window.h"
#include "hostce/window_directory.h"
#include "kernel/child.h"
#include "support/poll_until.h"

namespace {

constexpr char16_t kPlainChild[] = u"\\Windows\\plain.exe";

// A key of the device's keyboard (the keyboard driver's side of keybd_event).
void Press(uint8_t vk) {
    hostce::window::DeliverKey(vk, false);
    hostce::window::DeliverKey(vk, true);
}

TEST(WindowsAcrossPrograms, AProgramFindsRaisesAndTypesIntoAnothersWindowWithoutAutomation) {
    kernel_test::InstallProgram(kPlainChild, PLAIN_WINDOW_CHILD);
    HANDLE ready = CreateEventW(NULL, FALSE, FALSE, u"PlainReady");
    HANDLE keys = CreateEventW(NULL, TRUE, FALSE, u"PlainKeys");
    PROCESS_INFORMATION child = kernel_test::StartProgram(kPlainChild, "");
    ASSERT_NE(child.hProcess, nullptr);
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    HWND mine = CreateWindowExW(0, u"Static", u"Mine", WS_POPUP | WS_VISIBLE, 0, 26, 480, 588, NULL, NULL, NULL, NULL);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(GetForegroundWindow(), mine);
    EXPECT_TRUE(hostce::automation::ServingPrograms().empty());

    HWND other = FindWindowW(u"plainchild", u"ACROSS");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, mine);
    EXPECT_EQ(FindWindowW(NULL, u"Across"), other);
    EXPECT_EQ(FindWindowW(u"PlainChild", u"Elsewhere"), nullptr);
    EXPECT_TRUE(IsWindow(other));

    EXPECT_TRUE(SetForegroundWindow(other));
    auto front = hostce::windows::Foreground();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, int(child.dwProcessId));
    EXPECT_EQ(GetForegroundWindow(), nullptr) << "no window of this program is in front";

    Press('A');
    Press('B');
    EXPECT_TRUE(testing_support::PollUntil([&] { return GetEventData(keys) == 2; }, std::chrono::milliseconds(5)));
    Press('Q');  // closes the other program's window: the program ends
    EXPECT_EQ(kernel_test::FinishChild(child), 0u);
    EXPECT_FALSE(IsWindow(other));
    EXPECT_FALSE(SetForegroundWindow(other));
    EXPECT_EQ(FindWindowW(u"PlainChild", NULL), nullptr);
    EXPECT_EQ(GetEventData(keys), 3u);
    DestroyWindow(mine);
    CloseHandle(keys);
    CloseHandle(ready);
}

}  // namespace
