// The window system's process state: windows, classes and per-thread message queues.
//
// One mutex (Lock()) guards all of it. Window and dialog procedures are always called with the
// mutex released, so that they may call any window function, from any depth of nesting.
// Window objects are shared_ptr: a procedure running on a window keeps it alive after its
// handle has been destroyed (IsWindow is then false and every call on the handle fails).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <optional>

#include "ce/window.h"
#include "hostce/dialog_template.h"
#include "hostce/window_directory.h"

namespace hostce::win {

using ThreadId = uint32_t;
ThreadId CurrentThread();

std::unique_lock<std::mutex> Lock();

struct WindowClass {
    std::u16string name;
    WNDCLASSW wc{};
    bool system = false;
};

enum class Kind { Plain, Dialog, MessageBox, PropertySheet, MenuBar };

// The state of the built-in controls (the fields their class uses).
struct ControlState {
    int check = BST_UNCHECKED;                // buttons
    std::vector<std::u16string> items;        // combo box entries
    std::vector<LPARAM> item_data;
    int selection = CB_ERR;
    bool dropped = false;
    int dropped_height = 0;                   // drop-down combo box: its height with the list open
    int low = 0, high = 100, pos = 0, step = 10;  // progress bar
    HANDLE image = nullptr;                   // static bitmap or icon
    HBITMAP owned_bitmap = nullptr;           // loaded for the template; deleted with the control
    uint16_t image_resource = 0;              // the template's bitmap or icon id
    int tab_selection = -1;                   // property sheet tab strip
};

struct DialogState {
    DLGPROC proc = nullptr;
    LONG msg_result = 0;
    LONG user = 0;
    bool ended = false;
    int end_result = 0;
    int base_x = 0, base_y = 0;   // dialog base units of the template's font
    HFONT font = nullptr;
    HFONT owned_font = nullptr;   // made from the template (DS_SETFONT); deleted with the dialog
    int title_button = 0;         // IDOK or IDCANCEL when SHInitDialog gave the title bar one
    uint16_t template_id = 0;     // the resource id of the template, when loaded by id
    HWND saved_focus = nullptr;   // the control that had the focus when the dialog lost activation
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0, ex_style = 0;
    LONG user_data = 0;
    int id = 0;
    HWND parent = nullptr, owner = nullptr;
    RECT rect{};                  // in the parent's client coordinates (screen for top level)
    std::u16string text;
    ThreadId thread = 0;
    bool alive = true;            // false from the moment the handle is gone
    bool destroying = false;
    bool needs_paint = false;
    std::vector<HWND> children;   // in creation order (the dialog manager's tab order)
    std::vector<uint8_t> extra;
    HFONT font = nullptr;
    HWND last_active_popup = nullptr;
    Kind kind = Kind::Plain;
    ControlState control;
    std::unique_ptr<DialogState> dialog;
    std::shared_ptr<void> extension;  // message box / property sheet bookkeeping
};
using WindowPtr = std::shared_ptr<Window>;

struct SentMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result = 0;
    bool done = false;
    std::condition_variable* reply = nullptr;  // the waiting sender's; null for SendNotifyMessage
};

struct Posted {
    MSG msg{};
    uint64_t input = 0;           // automation input: its serial number
};

struct Queue {
    ThreadId thread = 0;
    uint64_t generation = 0;
    std::deque<Posted> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
    int quit_code = 0;
    bool waiting = false;         // blocked in a message wait with nothing to do
    int in_send = 0;              // handling a message sent from another thread
    HWND focus = nullptr;
    // Automation input: the serial of the last one retrieved, of the one whose dispatch is
    // next, and of the last whose dispatch returned.
    uint64_t input_posted = 0, input_taken = 0, input_dispatching = 0, input_done = 0;
    MSG taken_input{};
    std::condition_variable cv;
};
using QueuePtr = std::shared_ptr<Queue>;

struct State {
    std::unordered_map<uintptr_t, WindowPtr> windows;
    std::vector<HWND> z_order;    // top-level windows, front first
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::unordered_map<ThreadId, QueuePtr> queues;
    uintptr_t next_handle = 0x10000;
    uint64_t generation = 1;
    HWND foreground = nullptr;
    int screen_w = 480, screen_h = 640;
    std::condition_variable changed;  // any queue went idle, a box closed, a window died
};
State& S();  // requires Lock()

// Lookups under the lock. Null for unknown or destroyed handles.
WindowPtr FindLocked(HWND hwnd);
WindowPtr Find(HWND hwnd);
// As Find, and sets ERROR_INVALID_WINDOW_HANDLE when there is no such window.
WindowPtr FindOrFail(HWND hwnd);
QueuePtr CurrentQueue();
QueuePtr QueueOfLocked(ThreadId thread);
HWND ToHwnd(uintptr_t value);
uintptr_t FromHwnd(HWND hwnd);

// Calls the window's procedure on the calling thread (mutex released); 0 for a dead window.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Sends a notification to the window's parent: WM_COMMAND (id, code) from the control.
void NotifyParent(HWND control, WORD code);

// Retrieves and handles messages until `done` holds (checked after each message); WM_QUIT
// ends the loop and is posted again for the outer loop. Messages for `dialog` go through
// IsDialogMessageW.
void RunModalLoop(const std::function<bool()>& done, HWND dialog);
// Handles every message that is waiting for the calling thread, without blocking.
void PumpPending();
// Waits (real time) until the thread is idle in a message wait with an empty queue, or the
// predicate holds (called with the lock held); false on timeout.
bool WaitForThreadIdle(ThreadId thread, int timeout_ms, const std::function<bool()>& also_done = {});
// Posts user input to a window's thread; returns its serial (0 when the window is gone).
uint64_t PostInput(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Waits until input `serial` of the thread was handled (its dispatch returned, or the thread
// is idle in a nested message wait after taking it), or the predicate holds; false on timeout.
bool WaitForInput(ThreadId thread, uint64_t serial, int timeout_ms, const std::function<bool()>& also_done = {});

// Window creation for the built-in parts (dialogs, message boxes, sheets, menu bars).
HWND CreateWindowInternal(DWORD ex_style, const std::u16string& class_name, const std::u16string& title, DWORD style,
                          int x, int y, int w, int h, HWND parent, int id, HINSTANCE instance, LPVOID param,
                          Kind kind, std::unique_ptr<DialogState> dialog = nullptr);
void Activate(HWND hwnd);
// The window that becomes active when the active one goes: one of this process, or another
// program's (which then becomes the device's foreground window), or none.
struct NextActive {
    HWND own = nullptr;
    std::optional<hostce::windows::TopWindow> other;
};
void ActivateNext(const NextActive& next);
// Tells the device's window order of a change of the top-level window's state (shown, hidden,
// enabled, topmost), or moves it to the front or back there.
void PublishLocked(const Window& w, hostce::windows::Place place = hostce::windows::Place::Keep);
// This process's foreground window, or null when the device's foreground window is another
// program's or none.
HWND OwnForegroundLocked();
void RegisterSystemClasses();
bool ClassNameIs(HWND hwnd, std::u16string_view name);
// FindWindowW among this process's own windows.
HWND FindOwnWindow(LPCWSTR class_name, LPCWSTR title);
std::u16string Lowercase(std::u16string_view text);

// Dialogs built from a parsed template.
// `place`, when given, overrides the template's position and size (pixels in the parent).
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& dialog_template, HWND parent, DLGPROC proc,
                              LPARAM param, bool modal, DWORD extra_style = 0, DWORD removed_style = 0,
                              const RECT* place = nullptr);
// Creates the dialog owned by the parent's top-level window and runs it: the owner is
// disabled meanwhile; the result of EndDialog, or -1 when the dialog could not run.
int RunModalDialog(HINSTANCE instance, const DialogTemplate& dialog_template, HWND parent, DLGPROC proc, LPARAM param);
HWND TopLevelOwner(HWND hwnd);
// The template registered by a test or compiled into the module's resources (with its
// resource id noted when named by one).
bool LoadDialogTemplate(HINSTANCE instance, LPCWSTR name, DialogTemplate* out);
bool LoadTemplateBytes(HINSTANCE instance, LPCWSTR name, DialogTemplate* out);
// Parses template bytes; false with ERROR_INVALID_DATA when they are not a whole template.
bool ParseTemplateOrFail(const void* bytes, size_t size, DialogTemplate* out);
// A static control's bitmap or icon named by its template (loaded from the module).
void SetTemplateImage(HWND control, HINSTANCE instance, uint16_t resource);

// Window procedures of the built-in classes.
LRESULT CALLBACK DialogWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MenuBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabProc(HWND, UINT, WPARAM, LPARAM);

// The dialog manager: a dialog's tab stops in tab order (through child dialogs), and the
// focus moved on from a control (or a window holding it) that is hidden or disabled: to the
// next tab stop of its top-level window, or none.
std::vector<HWND> TabStops(HWND dialog);
// WM_ACTIVATE of a dialog or sheet: keeps the focused control when it goes inactive and gives
// the focus back (or to the first tab stop) when it becomes active again.
void FollowActivation(HWND dialog, WPARAM wparam);
void MoveFocusFrom(HWND leaving);

inline DWORD StyleOf(HWND hwnd) { return DWORD(GetWindowLongW(hwnd, GWL_STYLE)); }

// The key state as of the key messages the process's threads have taken (under the lock).
void NoteKeyTakenLocked(const MSG& msg);
bool KeyIsDown(uint8_t vk);

// Message boxes: the newest one still open (null if none), and a box's buttons.
HWND NewestOpenBoxLocked();
std::vector<int> MessageBoxButtonsOf(HWND box);

// Host-internal messages (above the platform's 16-bit message range).
constexpr UINT kMsgPickEntry = 0x10001;    // combo box: wParam index to pick, or -1 to close
constexpr UINT kMsgSelectTab = 0x10002;    // tab strip: wParam index tapped

}  // namespace hostce::win

namespace hostce::window {

// Tells the observers (hostce/window_observer.h) that a window is being made.
void TellWindowMade();
// The key for this process's window `front` (another program's DeliverKey reaching it).
void DeliverKeyTo(uintptr_t front, uint8_t vk, bool up);

}  // namespace hostce::window
