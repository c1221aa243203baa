// Host-side controls and records of the window system, for tests and tools (never device code).
//
// - Screen: its size (480 x 640 portrait by default) and turning it, which sends
//   WM_SETTINGCHANGE with SETTINGCHANGE_RESET to every top-level window (on the window's own
//   thread; TurnScreen returns without waiting for other threads to handle it). The size is
//   device state: a process's window system starts from the device's screen (also after
//   ResetHostState), and SetScreenSize and TurnScreen write it back.
// - Sounds: every MessageBeep, in order.
// - Message boxes: every MessageBoxW call is recorded when its box is shown; the record gets
//   its answer when the box closes. A policy may answer boxes as they are shown, so that
//   single-threaded tests of code that shows boxes do not block; without one a box waits for
//   an answer as a user gives it (hostce/instruments.h, AnswerMessageBox).
// - Dialog templates: tests may register parsed templates under (instance, id); the dialog
//   and property sheet calls look there before the module's resources.
// All state is per process (except where device-wide is said), thread-safe, and cleared by
// hostce::ResetHostState.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ce/window.h"
#include "hostce/dialog_template.h"

namespace hostce::window {

// Pixel metrics of the simulated screen's furniture and of dialog units.
constexpr int kTaskbarHeight = 26;   // the shell's bar at the top of the screen
constexpr int kMenuBarHeight = 26;   // SHCreateMenuBar's bar at the bottom
constexpr int kDialogBaseUnitX = 6;  // average character width of the 8-point dialog font, pixels
constexpr int kDialogBaseUnitY = 13; // character height of the 8-point dialog font, pixels

void SetScreenSize(int width, int height);
// Swaps width and height and notifies the top-level windows.
void TurnScreen();
// Takes the device's screen as another program left it (after its TurnScreen), and notifies
// the top-level windows when it changed.
void FollowDeviceScreen();

// The device's screen, for tools without windows: what programs started from now on get.
// Neither changes the calling process's window system.
struct ScreenSize {
    int width = 480, height = 640;
};
ScreenSize DeviceScreen();
void SetDeviceScreen(int width, int height);
void TurnDeviceScreen();

std::vector<UINT> MessageBeeps();

// Keys: a key of the device's keyboard (keybd_event) goes into the input of the program whose
// window is in front (the device's foreground window): this process's, or another program's
// as a request that program answers. There the window with the focus of that window's thread
// gets WM_KEYDOWN or WM_KEYUP. No program in front: the key reaches no window.
void DeliverKey(uint8_t vk, bool up);

// Every MessageBeep of every program of the device, oldest first (kept in the device
// directory, so beeps of programs that have ended stay listed).
struct DeviceBeep {
    int pid = 0;
    std::string program;  // as in its program record
    UINT type = 0;        // MessageBeep's argument
    uint32_t tick = 0;    // GetTickCount of the beeping process at the beep
};
std::vector<DeviceBeep> DeviceBeeps();

struct MessageBoxRecord {
    HWND box = nullptr;         // the box's window, gone once answered
    std::u16string text;
    std::u16string caption;     // as given; a null caption is recorded as "Error", as the platform shows it
    UINT style = 0;
    HWND owner = nullptr;
    uint32_t thread = 0;        // the calling thread (GetCurrentThreadId)
    int answer = 0;             // IDOK, IDYES, ...; 0 while the box is open
};
std::vector<MessageBoxRecord> MessageBoxes();

// Every box of every program of the device (device-wide, oldest first; kept in the device
// directory, so boxes of programs that have ended stay listed). A box without an answer is
// open while its program runs, and OwnerGone once the program has ended.
enum class DeviceBoxState { Open, Answered, OwnerGone };
struct DeviceMessageBox {
    int pid = 0;
    std::string program;        // the showing program's name (as in its program record)
    HWND box = nullptr;         // the box's handle in that process
    std::u16string text;
    std::u16string caption;
    UINT style = 0;
    HWND owner = nullptr;       // as given to MessageBoxW, a handle in that process
    int answer = 0;
    DeviceBoxState state = DeviceBoxState::Open;
};
std::vector<DeviceMessageBox> DeviceMessageBoxes();

// The policy sees each box as it is shown and returns the answer, or 0 to leave the box open
// for an answer as a user gives it. An answer that is not one of the box's buttons becomes
// the box's default button (so "answer everything with OK" also closes Yes/No boxes). An
// empty function clears it.
using MessageBoxPolicy = std::function<int(const MessageBoxRecord&)>;
void SetMessageBoxPolicy(MessageBoxPolicy policy);
// Shorthand: answer every box with `answer` as soon as it is shown (0 clears the policy).
void AnswerMessageBoxesWith(int answer);

void RegisterDialogTemplate(HINSTANCE instance, uint16_t id, DialogTemplate dialog_template);

}  // namespace hostce::window
