// Automation across processes: a windowed program serves its screen to the device's other
// processes, and its runs and message boxes stay on record; FindWindowW, raising and keys
// reach it as well.
#include <gtest/gtest.h>
#include <windows.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "hostce/append_file.h"
#include "hostce/automation.h"
#include "hostce/device_dir.h"
#include "hostce/program_record.h"
#include "hostce/remote_automation.h"
#include "hostce/window.h"
#include "hostce/window_directory.h"
#include "kernel/child.h"
#include "support/poll_until.h"

namespace automation = hostce::automation;
using hostce::window::DeviceBoxState;

namespace {

constexpr char16_t kChild[] = u"\\Windows\\wchild.exe";

struct Child {
    PROCESS_INFORMATION pi{};
    int started_pid = 0;  // kept after FinishChild clears pi
    int pid() const { return started_pid; }
};

// A missing reply becomes a text that equals no expected answer, so a comparison fails with a
// readable value instead of touching an empty optional.
std::string Remote(const Child& child, const std::string& command) {
    return automation::ExecuteIn(child.pid(), command).value_or("<no reply>");
}

// The picture line of the window with this title.
std::string LineOf(const std::string& picture, const std::string& title) {
    // The match keeps iterators into the picture, so the picture must outlive it; the result is
    // copied out as a string before returning.
    std::smatch m;
    // The title goes into the pattern as it stands, so it must hold no regular expression
    // characters. The quotes around it make the whole title match, and excluding newlines keeps
    // the match within one line of the picture.
    std::regex line("[^\\n]*\"" + title + "\"[^\\n]*");
    return std::regex_search(picture, m, line) ? m.str() : "";
}

// Asks the child for a fresh picture on each call. A title that is not in the picture gives an
// empty line and so counts as not in front.
bool Foreground(const Child& child, const std::string& title) {
    return LineOf(Remote(child, "list"), title).find(" foreground") != std::string::npos;
}

// The popup, made last, exists and the main window is in front again.
bool Ready(const Child& child) {
    // Both checks read the same picture, so they describe one moment. The popup is checked too
    // because the main window can already be in front before the popup has been made.
    std::string picture = Remote(child, "list");
    return !LineOf(picture, "Popup").empty() && LineOf(picture, "Child Title").find(" foreground") != std::string::npos;
}

// Starts the window child and waits (real time, generously bounded) until it serves with its
// windows all made (the main window brought to the front last).
Child StartServingChild() {
    kernel_test::InstallProgram(kChild, WINDOW_CHILD);
    Child child;
    child.pi = kernel_test::StartProgram(kChild, "serve");
    // The id is copied at once because the tests still need it for socket paths and records after
    // the process has been finished.
    child.started_pid = int(child.pi.dwProcessId);
    EXPECT_NE(child.pid(), 0);
    auto serving = [&] {
        // The child is asked for its picture only once it is listed as serving; until then the
        // poll just tries again.
        for (const auto& p : automation::ServingPrograms())
            if (p.pid == child.pid() && Ready(child)) return true;
        return false;
    };
    // A function that returns a value cannot use the ASSERT macros, so a timeout is recorded as a
    // failure and the test goes on with the child it has.
    if (!testing_support::PollUntil(serving, std::chrono::milliseconds(10))) ADD_FAILURE() << "the child never served";
    return child;
}

TEST(RemoteAutomation, ChildProgramIsDrivenFromAnotherProcess) {
    // Set before the child starts, and the other way round from the 480x640 seen in the last test
    // here, so the child's "640x480" shows that it follows the device.
    hostce::window::SetDeviceScreen(640, 480);
    // This has to come before the child starts, since its first act is to print the line that is
    // read back at the end.
    hostce::SetChildOutput(hostce::DevicePath("console.log"));
    Child child = StartServingChild();
    auto programs = automation::ServingPrograms();
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].name, "wchild.exe");

    EXPECT_EQ(Remote(child, "screen-size"), "640x480");
    std::string json = Remote(child, "json");
    EXPECT_NE(json.find("\"class\":\"TwChild\",\"id\":0,\"text\":\"Child Title\""), std::string::npos) << json;
    // The tap makes the child open a modal box, yet the reply comes while that box is still open;
    // otherwise the Open state below could not be seen.
    EXPECT_EQ(Remote(child, "tap-id 1001"), "ok");
    auto boxes = hostce::window::DeviceMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].pid, child.pid());
    EXPECT_EQ(boxes[0].program, "wchild.exe");
    EXPECT_EQ(boxes[0].text, u"Pressed");
    EXPECT_EQ(boxes[0].caption, u"Child");
    EXPECT_EQ(boxes[0].style, UINT(MB_OKCANCEL));
    EXPECT_NE(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].state, DeviceBoxState::Open);
    // 2 is the value of IDCANCEL, which the box offers because of its MB_OKCANCEL style.
    EXPECT_EQ(Remote(child, "answer 2"), "ok");
    boxes = hostce::window::DeviceMessageBoxes();
    // Still one entry: answering updates the record of the box rather than adding another.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].state, DeviceBoxState::Answered);
    EXPECT_EQ(boxes[0].answer, IDCANCEL);

    // "Quit" posts the quit message with code 7, which the child's WinMain returns, so the same 7
    // appears as the exit code and in the run record.
    EXPECT_EQ(Remote(child, "tap-id 1002"), "ok");
    EXPECT_EQ(kernel_test::FinishChild(child.pi), 7u);
    auto runs = hostce::ProgramRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].pid, child.pid());
    EXPECT_EQ(runs[0].name, "wchild.exe");
    EXPECT_EQ(runs[0].command_line, "serve");
    EXPECT_EQ(runs[0].state, hostce::RunState::Ended);
    EXPECT_EQ(runs[0].exit_code, 7u);
    // A program that ends by itself leaves neither a listing nor its entry in the automation
    // directory, unlike the killed one further down.
    EXPECT_TRUE(automation::ServingPrograms().empty());
    EXPECT_FALSE(std::filesystem::exists(hostce::DevicePath("automation") / std::to_string(child.pid())));
    EXPECT_EQ(hostce::ReadWholeFile(hostce::DevicePath("console.log")), "window child serve\n");
}

TEST(RemoteAutomation, FindWindowReachesOtherProgramsThroughProxyHandles) {
    Child child = StartServingChild();
    HWND proxy = FindWindowW(u"TwChild", u"Child Title");
    ASSERT_NE(proxy, nullptr);
    // Finding the same window again gives the same handle, so handles to another program's window
    // can be compared.
    EXPECT_EQ(FindWindowW(u"TwChild", u"Child Title"), proxy);
    EXPECT_EQ(FindWindowW(u"TwChild", u"No Such Title"), nullptr);
    EXPECT_TRUE(IsWindow(proxy));
    WCHAR text[32];
    // The last error is reset first so that the code checked below can only come from
    // GetWindowTextW. The proxy passes IsWindow, but its text cannot be read from here.
    SetLastError(0);
    EXPECT_EQ(GetWindowTextW(proxy, text, 32), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));

    // The low bit brings the main window's last active popup to the front.
    EXPECT_TRUE(Foreground(child, "Child Title"));
    EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(proxy) | 1)));
    EXPECT_TRUE(Foreground(child, "Popup"));
    // Without the low bit the main window itself comes forward, even though its popup was active
    // last.
    EXPECT_TRUE(SetForegroundWindow(proxy));
    EXPECT_TRUE(Foreground(child, "Child Title"));

    EXPECT_EQ(Remote(child, "tap-id 1002"), "ok");
    EXPECT_EQ(kernel_test::FinishChild(child.pi), 7u);
    // The handle outlives the window it stands for; once the child has ended it must fail like any
    // stale handle.
    EXPECT_FALSE(IsWindow(proxy));
    EXPECT_FALSE(SetForegroundWindow(proxy));
    EXPECT_EQ(FindWindowW(u"TwChild", u"Child Title"), nullptr);
}

TEST(RemoteAutomation, MinimisingBringsAnotherProgramsWindowForwardAndKeysGoThere) {
    Child child = StartServingChild();
    // Made after the child has finished raising its own windows, so this one takes the front of
    // the whole device.
    HWND mine = CreateWindowExW(0, u"Static", u"Mine", WS_POPUP | WS_VISIBLE, 0, 26, 200, 200, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(GetForegroundWindow(), mine);
    EXPECT_FALSE(Foreground(child, "Child Title"));

    ShowWindow(mine, SW_MINIMIZE);

    auto front = hostce::windows::Foreground();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, child.pid()) << "the next window of the device is another program's";
    EXPECT_EQ(GetForegroundWindow(), nullptr) << "no window of this process is in front";
    auto order = hostce::windows::ZOrder();
    ASSERT_FALSE(order.empty());
    EXPECT_TRUE(order.back().own()) << "the minimised window is at the back";
    EXPECT_EQ(order.front().pid, child.pid());
    EXPECT_TRUE(Foreground(child, "Popup")) << "the next window in the device's order: the child's popup, which "
                                               "stays in front of its main window";

    // The program in front gets the keys, at its focused control: a tap gives "Press" the
    // focus (and shows its box, answered), the focus comes back to it, and Space presses it.
    EXPECT_EQ(Remote(child, "tap-id 1001"), "ok");
    // The box has to be closed before the keys are sent, or Space would go to the box instead of
    // the button.
    EXPECT_EQ(Remote(child, "answer 2"), "ok");
    // False is the key going down and true the key coming up; the two calls make one press.
    hostce::window::DeliverKey(VK_SPACE, false);
    hostce::window::DeliverKey(VK_SPACE, true);
    auto boxes = hostce::window::DeviceMessageBoxes();
    // The child handles the keys in its own time, so the record is polled, for about five seconds
    // at most (500 rounds of 10 ms). The count to wait for is two because the first, answered box
    // stays on record.
    for (int i = 0; i < 500 && boxes.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        boxes = hostce::window::DeviceMessageBoxes();
    }
    ASSERT_EQ(boxes.size(), 2u) << "Space on the focused button showed its box again";
    EXPECT_EQ(boxes[1].state, DeviceBoxState::Open);
    EXPECT_EQ(Remote(child, "answer 2"), "ok");
    EXPECT_EQ(Remote(child, "tap-id 1002"), "ok");
    EXPECT_EQ(kernel_test::FinishChild(child.pi), 7u);
    DestroyWindow(mine);
}

TEST(RemoteAutomation, KilledProgramIsForgottenAndItsBoxLeftWithoutOwner) {
    Child child = StartServingChild();
    EXPECT_EQ(Remote(child, "tap-id 1001"), "ok");
    // The process gets no chance to clean up, so its socket entry stays behind and its box is
    // still open on record.
    TerminateProcess(child.pi.hProcess, 3);
    kernel_test::FinishChild(child.pi);
    auto socket = hostce::DevicePath("automation") / std::to_string(child.pid());
    EXPECT_TRUE(std::filesystem::exists(socket));  // nobody removed it

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(automation::ExecuteIn(child.pid(), "list"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // not the 30 s timeout
    EXPECT_TRUE(automation::ServingPrograms().empty());
    EXPECT_FALSE(std::filesystem::exists(socket));

    auto runs = hostce::ProgramRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].state, hostce::RunState::Died);
    // The 3 given to TerminateProcess is not on record: a run that died has no exit code, which
    // sets it apart from one that ended.
    EXPECT_EQ(runs[0].exit_code, std::nullopt);
    auto boxes = hostce::window::DeviceMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].state, DeviceBoxState::OwnerGone);
}

TEST(RemoteAutomation, ServerFollowsTheDeviceAndReachesDeepDirectories) {
    auto first = hostce::DeviceDir();
    // The 120 characters of this name alone exceed the 108 bytes that a Unix socket address can
    // hold on Linux, so the server's path cannot be used there in the plain way.
    auto deep = first / std::string(120, 'd');
    automation::ServeWithWindows();
    HWND window = CreateWindowExW(0, u"Static", u"here", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_NE(window, nullptr);
    auto own = std::to_string(getpid());
    EXPECT_TRUE(std::filesystem::exists(first / "automation" / own));

    // The variable must change before the reset, so that the state built afterwards belongs to the
    // new directory.
    setenv("TAGWRIGHT_DEVICE", deep.c_str(), 1);
    hostce::ResetHostState();
    // The reset alone takes the entry out of the old directory, before any window exists on the
    // new device.
    EXPECT_FALSE(std::filesystem::exists(first / "automation" / own));
    // Creating a window after the reset starts the serving again, now in the deep directory,
    // without another call to ServeWithWindows.
    ASSERT_NE(CreateWindowExW(0, u"Static", u"deep", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, NULL, NULL, NULL, NULL),
              nullptr);
    auto programs = automation::ServingPrograms();
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].pid, getpid());
    // This process's own server answers on its thread while the test thread waits.
    EXPECT_EQ(automation::ExecuteIn(getpid(), "find-window Static deep"),
              automation::ExecuteIn(getpid(), "find-window - \"deep\""));
    EXPECT_EQ(automation::ExecuteIn(getpid(), "screen-size"), "480x640");

    // Going back stops the server in the deep directory and leaves the variable as it was for
    // whatever runs later in this process.
    setenv("TAGWRIGHT_DEVICE", first.c_str(), 1);
    hostce::ResetHostState();
    EXPECT_FALSE(std::filesystem::exists(deep / "automation" / own));
}

}  // namespace
