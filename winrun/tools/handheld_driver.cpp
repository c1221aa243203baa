// The driver of a Wine run: plays the handheld's hardware (tags, GPS fix, buttons, power
// transitions, boot) through the stand-ins' shared section and the user through user32
// (windows and controls with their texts and states, taps, message boxes, the Done button).
// One command per run; each returns once its effect has happened and prints what it found.
// Exit status: 0 done, 1 refused or timed out (the reason on stderr), 2 bad usage.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <gpsapi.h>
#include <pm.h>
#include "handheld_state.h"

using handheld::State;

namespace {

// Default limit for WaitUntil, and the longest wait for a single process in Press and Reboot.
// Start gives its own 60 seconds, Focus its own 5.
constexpr DWORD kWaitMs = 20000;

// The returned 1 is the exit status for a refusal, so a command, or a lambda run inside With, can
// end in "return Fail(...)".
int Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

std::string Utf8(const wchar_t* text) {
    char out[2048];
    // Length -1 makes the conversion include the terminator, so out can be read as a C string. If
    // the UTF-8 form does not fit in 2048 bytes the call returns 0, and the result is an empty
    // string rather than a cut one.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    return n > 0 ? std::string(out) : std::string();
}

// Polls until done() or the time is up.
template <class F>
bool WaitUntil(F&& done, DWORD ms = kWaitMs) {
    // The unsigned difference taken from this start stays right when the tick count wraps: from
    // 0xFFFFFFF0 to 0x10 it is 32 ms. done() is tested before the clock, so a condition that
    // already holds returns without sleeping.
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        Sleep(20);
    }
    return true;
}

std::string ClassOf(HWND hwnd) {
    wchar_t name[128] = L"";
    GetClassNameW(hwnd, name, 128);
    return Utf8(name);
}

std::string TextOf(HWND hwnd) {
    wchar_t text[1024] = L"";
    // WM_GETTEXT is sent because GetWindowText does not fetch the text of a control in another
    // process. A hung window costs 2 seconds at most and leaves the text empty, since the buffer
    // starts zeroed.
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, LPARAM(text), SMTO_ABORTIFHUNG, 2000, nullptr);
    // A picture control's text is its resource's number.
    if (text[0] == 0xFFFF) return "#" + std::to_string(unsigned(text[1]));
    return Utf8(text);
}

std::string ProcessName(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // The "?" equals no program name, so OfProgram is false for a process that cannot be opened,
    // such as one that has just ended.
    if (!process) return "?";
    wchar_t path[MAX_PATH] = L"";
    DWORD size = MAX_PATH;
    QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    const wchar_t* name = wcsrchr(path, L'\\');
    return Utf8(name ? name + 1 : path);
}

std::vector<HWND> TopWindows() {
    std::vector<HWND> windows;
    // EnumWindows runs from the top of the Z order down, and the searches that promise "topmost
    // first" rest on that order. A lambda without captures is needed for the callback, so the
    // vector travels through LPARAM.
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
            return TRUE;
        },
        LPARAM(&windows));
    return windows;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    // Goes through all descendants, not just direct children, so controls on the pages inside a
    // property sheet are found too.
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM param) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
            return TRUE;
        },
        LPARAM(&children));
    return children;
}

bool OfProgram(HWND hwnd, const char* program) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return _stricmp(ProcessName(pid).c_str(), program) == 0;
}

// The visible top-level windows of the deliverables (and the installer), topmost first.
std::vector<HWND> ProgramWindows() {
    std::vector<HWND> found;
    // Keeps the order of TopWindows. Hidden windows are left out here, while ProgramRuns counts
    // them.
    for (HWND hwnd : TopWindows())
        if (IsWindowVisible(hwnd) && (OfProgram(hwnd, "Tagwright.exe") || OfProgram(hwnd, "wceload.exe")))
            found.push_back(hwnd);
    return found;
}

// A control's state, as the emulator's screen lists it.
std::string StateOf(HWND hwnd) {
    // Each part brings its own leading space, so PrintWindow can append the result directly and an
    // ordinary control adds nothing. A hidden, unticked check box gives " hidden unchecked".
    std::string state;
    if (!IsWindowVisible(hwnd)) state += " hidden";
    if (!IsWindowEnabled(hwnd)) state += " disabled";
    std::string cls = ClassOf(hwnd);
    if (_stricmp(cls.c_str(), "Button") == 0) {
        // The kind of button is a number in the low style bits, not a set of flags, so it is
        // masked out and compared whole. Push buttons and group boxes match none of the four and
        // get no check state.
        LONG type = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            state += SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? " checked" : " unchecked";
    } else if (_stricmp(cls.c_str(), "ComboBox") == 0) {
        // The index counts from 0 and is -1 when nothing is selected.
        LRESULT sel = SendMessageW(hwnd, CB_GETCURSEL, 0, 0);
        state += " selected=" + std::to_string(long(sel));
        state += " count=" + std::to_string(long(SendMessageW(hwnd, CB_GETCOUNT, 0, 0)));
    } else if (_stricmp(cls.c_str(), "ListBox") == 0) {
        state += " selected=" + std::to_string(long(SendMessageW(hwnd, LB_GETCURSEL, 0, 0)));
    } else if (_stricmp(cls.c_str(), WC_TABCONTROLA) == 0) {
        state += " tab=" + std::to_string(long(SendMessageW(hwnd, TCM_GETCURSEL, 0, 0)));
    }
    return state;
}

void PrintWindow(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // The property's value is a command id stored as a handle: IDOK or another non-null value,
    // printed as CANCEL. A window without the property gives null and prints neither.
    HANDLE done = GetPropW(hwnd, L"TagwrightDoneButton");
    std::printf("window %s class=%s title=\"%s\" rect=%ld,%ld,%ld,%ld%s%s\n", ProcessName(pid).c_str(),
                ClassOf(hwnd).c_str(), TextOf(hwnd).c_str(), r.left, r.top, r.right, r.bottom,
                done ? (done == HANDLE(IDOK) ? " done=OK" : " done=CANCEL") : "",
                GetForegroundWindow() == hwnd ? " foreground" : "");
    for (HWND child : Children(hwnd)) {
        // A child destroyed since the list was made has no root any more and is skipped here.
        if (GetAncestor(child, GA_ROOT) != hwnd) continue;
        std::printf("  control %d class=%s text=\"%s\"%s\n", GetDlgCtrlID(child), ClassOf(child).c_str(),
                    TextOf(child).c_str(), StateOf(child).c_str());
    }
}

// The first visible, enabled control with this id in the programs' windows, topmost first.
HWND FindControl(int id, std::string* why) {
    // An id may occur more than once, so a hidden or disabled match does not end the search; a
    // later usable one still wins. The caller passes an empty *why, which ends up holding the
    // reason for the last match passed over.
    for (HWND top : ProgramWindows())
        for (HWND child : Children(top)) {
            if (GetDlgCtrlID(child) != id) continue;
            if (!IsWindowVisible(child)) {
                *why = "control " + std::to_string(id) + " is hidden";
                continue;
            }
            if (!IsWindowEnabled(child)) {
                *why = "control " + std::to_string(id) + " is disabled";
                continue;
            }
            return child;
        }
    // A reason already present means the id exists but could not be used, which tells more than
    // "no such control".
    if (why->empty()) *why = "no such control " + std::to_string(id);
    return nullptr;
}

// Lets the programs handle what was posted: every window's thread answers a message.
void Settle() {
    // Sent messages are handled before posted ones, so one answered WM_NULL does not prove that
    // the posted work is done. Three rounds with pauses give it time, and listing the windows anew
    // each round takes in those that have just opened. A window that does not answer costs 200 ms
    // a round.
    for (int round = 0; round < 3; ++round) {
        for (HWND hwnd : ProgramWindows()) SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 200, nullptr);
        Sleep(50);
    }
}

HWND MessageBoxWindow() {
    // Recognises a message box by its make-up: the dialog class, a text control with id 0xFFFF,
    // and an OK, Yes or Cancel button. IDYES is needed for a Yes/No box, which has neither of the
    // others. The Done property rules out the programs' own dialogs.
    for (HWND hwnd : ProgramWindows())
        if (ClassOf(hwnd) == "#32770" && GetDlgItem(hwnd, 0xFFFF) && !GetPropW(hwnd, L"TagwrightDoneButton") &&
            (GetDlgItem(hwnd, IDOK) || GetDlgItem(hwnd, IDYES) || GetDlgItem(hwnd, IDCANCEL)))
            return hwnd;
    return nullptr;
}

HWND MainDialog() {
    // The main dialog is told from the program's other windows by having both controls, 1051 and
    // 1052, as direct children.
    for (HWND hwnd : ProgramWindows())
        if (OfProgram(hwnd, "Tagwright.exe") && GetDlgItem(hwnd, 1052) && GetDlgItem(hwnd, 1051)) return hwnd;
    return nullptr;
}

int Tap(int id) {
    std::string why;
    HWND control = FindControl(id, &why);
    if (!control) return Fail(why.c_str());
    std::string cls = ClassOf(control);
    if (_stricmp(cls.c_str(), "Button") == 0) {
        // Posted, not sent: the click may open a modal dialog or a box, and a sent message would
        // not return until that was closed by a later command.
        PostMessageW(control, BM_CLICK, 0, 0);
    } else {
        HWND parent = GetParent(control);
        // Other classes do not understand BM_CLICK, so the parent gets the notification itself.
        // BN_CLICKED and STN_CLICKED are both 0, so this also serves for a tapped static control.
        PostMessageW(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(control));
    }
    Settle();
    return 0;
}

// Picks an entry of a combo box as the user does: selection, then the owner hears of it.
int Pick(int id, int index) {
    std::string why;
    HWND control = FindControl(id, &why);
    if (!control) return Fail(why.c_str());
    LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
    // With 3 entries, 0 to 2 pass and 3 is refused; an empty list refuses every index.
    if (index < 0 || index >= count) return Fail("no such entry");
    // CB_SETCURSEL does not notify the parent, hence the CBN_SELCHANGE below. It is sent, so the
    // new selection is in place before the owner's handler reads it; the notification is posted
    // because the handler may open a window.
    SendMessageW(control, CB_SETCURSEL, index, 0);
    PostMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(control));
    Settle();
    return 0;
}

// Selects a page of the open property sheet as a tap on its tab does.
int Tab(int index) {
    for (HWND top : ProgramWindows())
        for (HWND child : Children(top))
            if (_stricmp(ClassOf(child).c_str(), WC_TABCONTROLA) == 0) {
                // The message goes to the sheet, which changes both page and tab. Setting the
                // selection on the tab control alone would leave the old page showing.
                HWND sheet = GetParent(child);
                PostMessageW(sheet, PSM_SETCURSEL, index, 0);
                Settle();
                return 0;
            }
    return Fail("no sheet open");
}

int Ok() {
    for (HWND hwnd : ProgramWindows()) {
        HANDLE done = GetPropW(hwnd, L"TagwrightDoneButton");
        if (!done) continue;
        // The property's value is used as the command id, so a window marked IDOK receives IDOK
        // and one marked IDCANCEL receives IDCANCEL. The topmost marked window takes it.
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(int(INT_PTR(done)), BN_CLICKED), 0);
        Settle();
        return 0;
    }
    return Fail("no window with a Done button");
}

int Answer(const char* answer) {
    // Case does not matter, and a word other than YES, NO or CANCEL counts as OK.
    int id = _stricmp(answer, "YES") == 0 ? IDYES : _stricmp(answer, "NO") == 0 ? IDNO
           : _stricmp(answer, "CANCEL") == 0 ? IDCANCEL : IDOK;
    HWND box = nullptr;
    // The box may still be on its way from an earlier command, so this waits for it. Boxes, in
    // contrast, fails at once when none is open.
    if (!WaitUntil([&] { return (box = MessageBoxWindow()) != nullptr; })) return Fail("no box open");
    HWND button = GetDlgItem(box, id);
    if (!button) return Fail("the box has no such button");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button));
    // Waits for the box to go, so that the next command does not find the same one again.
    WaitUntil([&] { return !IsWindow(box); });
    return 0;
}

int Boxes() {
    HWND box = MessageBoxWindow();
    if (!box) return Fail("no box open");
    std::printf("box title=\"%s\" text=\"%s\"\n", TextOf(box).c_str(), TextOf(GetDlgItem(box, 0xFFFF)).c_str());
    return 0;
}

bool ProgramRuns(const char* program) {
    // Goes by top-level windows, hidden ones included, so a program that has hidden its dialog
    // still counts as running.
    for (HWND hwnd : TopWindows())
        if (OfProgram(hwnd, program)) return true;
    return false;
}

// Starts a program by its CE path; waits for a window of it when asked.
bool Launch(const std::wstring& path, const std::wstring& arguments, HANDLE* process) {
    // The quotes keep a path with spaces, such as the one under Program Files, together as the
    // program's first argument.
    std::wstring command = L"\"" + path + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    // CreateProcessW may write into its command line, so it gets a writable, terminated copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    // A caller that passes a pointer owns the handle and must close it. On failure *process is
    // left as it was.
    if (process) *process = pi.hProcess;
    else CloseHandle(pi.hProcess);
    return true;
}

// As the shell starts it: returns when the main status dialog is up, a box waits, or it ended.
int Start() {
    HANDLE process = nullptr;
    if (!Launch(L"\\Program Files\\Tagwright\\Tagwright.exe", L"", &process)) return Fail("cannot start Tagwright");
    // The process handle is polled as well, so an early end stops the wait instead of using up the
    // 60 seconds. It counts as up: the code is printed and the exit status is 0.
    bool up = WaitUntil([&] {
        return MainDialog() || MessageBoxWindow() || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    }, 60000);
    Settle();
    DWORD code = 0;
    // The end is checked before the windows because the exit code means something only once the
    // process is signalled; until then it would read as still active.
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code)) {
        std::printf("ended with %lu\n", code);
    } else if (MainDialog()) {
        std::printf("main dialog up\n");
    } else if (MessageBoxWindow()) {
        std::printf("waits in a box\n");
    }
    CloseHandle(process);
    return up ? 0 : Fail("Tagwright did not come up");
}

// Waits until no Tagwright process is left.
int WaitExit() {
    return WaitUntil([] { return !ProgramRuns("Tagwright.exe"); }) ? 0 : Fail("Tagwright still runs");
}

DWORD EndScanCount() {
    return handheld::With([](State& s) {
        DWORD n = 0;
        for (DWORD i = 0; i < s.event_count && i < handheld::kEventRecords; ++i)
            if (wcscmp(s.events[i].name, L"RfidEndScan") == 0) ++n;
        return n;
    });
}

std::wstring ReadString(HKEY key, const wchar_t* name) {
    wchar_t value[MAX_PATH] = L"";
    // One character is held back because registry strings need not be stored with a terminator;
    // the zeroed array then supplies it. A missing or too long value reads as empty.
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS) return L"";
    return value;
}

// The keyboard driver's press: the register holds the button while the program the registry
// maps to it starts and runs; then the press waits for the scan it started to end.
int Press(DWORD button) {
    wchar_t path[64];
    // Button 2, for example, is looked up under ControlPanel\Keybd\PressRelease\2. A missing key
    // leaves app empty, and then nothing is started.
    swprintf(path, 64, L"ControlPanel\\Keybd\\PressRelease\\%lu", button);
    HKEY key = nullptr;
    std::wstring app, arguments;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        app = ReadString(key, L"AppName");
        arguments = ReadString(key, L"CmdLine");
        RegCloseKey(key);
    }
    std::printf("button %lu starts \"%s\"\n", button, Utf8(app.c_str()).c_str());
    // Counted before the program starts. Taken later, the number could already include a quick
    // scan, and the wait below would run out.
    DWORD scans = EndScanCount();
    // Set before Launch, so the started program finds the button held from its first instruction.
    // It is released once that program has ended or its wait has run out, and also when nothing
    // was started.
    handheld::With([&](State& s) { return s.button_register = button; });
    HANDLE process = nullptr;
    bool started = !app.empty() && Launch(app, arguments, &process);
    if (started) {
        WaitForSingleObject(process, kWaitMs);
        CloseHandle(process);
    }
    handheld::With([&](State& s) { return s.button_register = handheld::kNoButtonHeld; });
    // A button with no program mapped to it is a valid press that does nothing, so it succeeds
    // without waiting for a scan.
    if (!started) return app.empty() ? 0 : Fail("cannot start the button's program");
    // A message box ends the wait too, as the program may put one up instead of finishing a scan.
    if (!WaitUntil([&] { return EndScanCount() > scans || MessageBoxWindow(); })) return Fail("no scan ended");
    Settle();
    return 0;
}

int Events() {
    return handheld::With([](State& s) {
        // event_count keeps growing while the records are reused in a ring, so the oldest one left
        // is event_count - kEventRecords. With a ring of 4 and a count of 6, records 2 to 5 are
        // printed, from slots 2, 3, 0 and 1.
        DWORD first = s.event_count > handheld::kEventRecords ? s.event_count - handheld::kEventRecords : 0;
        for (DWORD i = first; i < s.event_count; ++i) {
            const auto& e = s.events[i % handheld::kEventRecords];
            std::printf("%s %lu\n", Utf8(e.name).c_str(), e.data);
        }
        return 0;
    });
}

int Log() {
    return handheld::With([](State& s) {
        // The same ring reckoning as in Events, for the debug lines.
        DWORD first = s.debug_count > handheld::kDebugLines ? s.debug_count - handheld::kDebugLines : 0;
        for (DWORD i = first; i < s.debug_count; ++i) {
            // Line ends that the program wrote itself are stripped, so each entry gets exactly one
            // from the printf and no blank lines appear.
            std::string line = Utf8(s.debug_lines[i % handheld::kDebugLines]);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            std::printf("%s\n", line.c_str());
        }
        return 0;
    });
}

int Hardware() {
    return handheld::With([](State& s) {
        std::printf("pod %02X\nregion %lu\npower line level %lu output %lu\nmodule %s%s\n", s.pod_register,
                    s.flash_region, s.gpio_level[1], s.gpio_output[1], s.module_powered ? "powered" : "unpowered",
                    s.asleep ? " asleep" : "");
        // The stored value is printed only when has_stored is set, so a parameter without one
        // cannot be mistaken for a stored 0.
        for (const auto& p : s.numeric)
            std::printf("parameter %lu value %lu%s\n", p.number, p.value,
                        p.has_stored ? (" stored " + std::to_string(p.stored)).c_str() : "");
        std::printf("led %lu\nunattended %lu\ngps open %lu\nresets %lu\nserial driver %s\n", s.led_status[4],
                    s.unattended_count, s.gps_open, s.reset_requests, s.serial_driver_up ? "up" : "down");
        return 0;
    });
}

int TagCommand(int argc, wchar_t** argv) {
    if (argc >= 4 && wcscmp(argv[2], L"add") == 0) {
        size_t length = wcslen(argv[3]);
        // The wcscpy below relies on this bound: tag.id must have room for kMaxTagId characters
        // and a terminator. An empty or longer id counts as bad usage and leaves the section
        // untouched.
        if (length == 0 || length > handheld::kMaxTagId) return 2;
        return handheld::With([&](State& s) {
            // Checked before the count is raised, so the array is not overrun. Fail's 1 passes
            // through With and becomes the exit status. An id already in the field is not looked
            // for; adding it again takes another slot.
            if (s.tag_count == handheld::kMaxTags) return Fail("the field is full");
            auto& tag = s.tags[s.tag_count++];
            tag.length = DWORD(length);
            wcscpy(tag.id, argv[3]);
            return 0;
        });
    }
    // The assignment's value, 0, doubles as the exit status. The old ids stay in the array;
    // tag_count alone says which entries count.
    if (argc >= 3 && wcscmp(argv[2], L"clear") == 0) return handheld::With([](State& s) { return int(s.tag_count = 0); });
    return 2;
}

int GpsCommand(int argc, wchar_t** argv) {
    if (argc >= 3 && wcscmp(argv[2], L"none") == 0)
        return handheld::With([](State& s) { return int(s.gps_valid = 0); });
    if (argc < 5 || wcscmp(argv[2], L"fix") != 0) return 2;
    double latitude = _wtof(argv[3]), longitude = _wtof(argv[4]);
    return handheld::With([&](State& s) {
        // Just these two fields are marked valid. "gps none" clears the flags and leaves the old
        // coordinates in place.
        s.gps_valid = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
        s.gps_latitude = latitude;
        s.gps_longitude = longitude;
        return 0;
    });
}

// A power transition, as the power manager broadcasts it to every registered queue; returns
// once the queues are read.
int PowerCommand(const wchar_t* which) {
    DWORD flags = 0;
    const wchar_t* name = which;
    // Only these two names get past this point, which also keeps the name copied below well inside
    // the message buffer.
    if (wcscmp(which, L"unattended") == 0) flags = POWER_STATE_UNATTENDED;
    else if (wcscmp(which, L"on") == 0) flags = POWER_STATE_ON;
    else return 2;
    BYTE message[16 + 2 * MAX_PATH] = {};
    // The length is in bytes and includes the terminator: "on" gives 6 and a message of 18 bytes,
    // "unattended" gives 22 and 34. The 12 bytes before the name are the three DWORDs of the
    // header.
    DWORD length = DWORD((wcslen(name) + 1) * sizeof(WCHAR));
    DWORD header[3] = {PBT_TRANSITION, flags, length};
    std::memcpy(message, header, 12);
    std::memcpy(message + 12, name, length);
    DWORD size = 12 + length;
    int written = handheld::With([&](State& s) {
        int n = 0;
        // An id of 0 is an unused slot. The printed number counts the queues for which PutMessage
        // succeeded, not the ones registered.
        for (DWORD id : s.power_queue_ids)
            if (id && handheld::PutMessage(s, id, message, size)) ++n;
        return n;
    });
    std::printf("delivered to %d queue(s)\n", written);
    // Looks at all queues in use, not just the power ones, so other unread messages hold this up
    // too. With no queue in use it is true at once.
    bool read = WaitUntil([] {
        return handheld::With([](State& s) {
            for (const auto& q : s.queues)
                if (q.in_use && q.count) return false;
            return true;
        });
    });
    Settle();
    return read ? 0 : Fail("the transition was not read");
}

// The handheld's boot as far as the run needs it: the serial driver's switch read, the
// hardware cold, the start-up folder's programs are the test's business.
int Boot() {
    HKEY key = nullptr;
    DWORD enable = 0, size = sizeof enable, type = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Drivers\\BuiltIn\\Serial3", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // A failed read or a value of another type may have left bytes in enable, so it is set
        // back to 0. A missing key keeps the initial 0; in each case the driver stays down.
        if (RegQueryValueExW(key, L"Enable", nullptr, &type, reinterpret_cast<BYTE*>(&enable), &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            enable = 0;
        RegCloseKey(key);
    }
    handheld::With([&](State& s) {
        // The lines are cleared before ApplyPowerLine is called, so that it works from the cold
        // levels and not from those of the last run.
        for (DWORD line = 0; line < handheld::kGpioLines; ++line) s.gpio_level[line] = s.gpio_output[line] = 0;
        handheld::ApplyPowerLine(&s);
        s.serial_driver_up = enable != 0;
        s.port_holder_pid = 0;
        s.unattended_count = 0;
        s.button_register = handheld::kNoButtonHeld;
        return 0;
    });
    std::printf("serial driver %s\n", enable ? "up" : "down");
    return 0;
}

// The reset: every program of the handheld ends at once (the driver, the key recorder and Wine's
// own processes stay), then the boot.
int Reboot() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    const wchar_t* programs[] = {L"Tagwright.exe", L"TagTrigger.exe", L"wceload.exe"};
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        for (const wchar_t* program : programs) {
            if (_wcsicmp(entry.szExeFile, program) != 0) continue;
            HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
            if (!process) continue;
            TerminateProcess(process, 1);
            // TerminateProcess returns before the process is gone. Waiting here, for which
            // SYNCHRONIZE was requested, keeps a dying program from changing the shared section
            // after Boot has set it.
            WaitForSingleObject(process, kWaitMs);
            CloseHandle(process);
        }
    CloseHandle(snapshot);
    return Boot();
}

// A screenshot of the whole screen as a 24-bit BMP.
int Shot(const wchar_t* file) {
    HDC screen = GetDC(nullptr);
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old one
    // goes back first.
    SelectObject(memory, old);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = w;
    // A positive height asks for rows from the bottom up, the usual order in a BMP, so the pixels
    // can be written just as they come.
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    // BMP rows are padded to a multiple of 4 bytes. A width of 481 needs 1443 bytes and gets 1444;
    // a width of 480 needs 1440 and stays there.
    DWORD stride = (DWORD(w) * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(stride * h);
    // At 24 bits there is no colour table to return, so the bare header is enough where a
    // BITMAPINFO is expected.
    GetDIBits(memory, bitmap, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54 bytes.
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + DWORD(pixels.size());
    FILE* out = _wfopen(file, L"wb");
    if (!out) return Fail("cannot write the picture");
    std::fwrite(&header, sizeof header, 1, out);
    std::fwrite(&info, sizeof info, 1, out);
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    std::fclose(out);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return 0;
}

int Focus() {
    for (HWND hwnd : TopWindows())
        if (ClassOf(hwnd) == "KeyRecorder") {
            SetForegroundWindow(hwnd);
            SetFocus(hwnd);
            // The foreground may change a little after the request, so the command returns once
            // the change shows; keys sent before that would go to another window.
            return WaitUntil([&] { return GetForegroundWindow() == hwnd; }, 5000) ? 0 : Fail("no focus");
        }
    return Fail("no key recorder");
}

int Usage() {
    std::fprintf(stderr,
                 "usage: handheld COMMAND\n"
                 "  reset                the section back to a fresh handheld\n"
                 "  boot                 the serial driver's switch read, the hardware cold\n"
                 "  reboot               every program of the handheld ends, then the boot\n"
                 "  start                Tagwright as the shell starts it; waits for its main dialog\n"
                 "  wait-exit            waits until Tagwright has ended\n"
                 "  screen               every window of the programs with its controls and states\n"
                 "  tap ID | pick ID N | tab N | ok | answer OK|YES|NO|CANCEL | box\n"
                 "  focus                the key recorder to the foreground\n"
                 "  press N              the scan button N, as the keyboard driver presses it\n"
                 "  tag add ID | tag clear | gps fix LAT LON | gps none | power unattended|on\n"
                 "  events | log | hw    the scan events with their data, debug lines, hardware\n"
                 "  shot FILE.bmp        the screen as a picture\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Usage();
    std::wstring command = argv[1];
    // The comma runs Reset and then gives 0, so the lambda's result serves as the exit status.
    if (command == L"reset") return handheld::With([](State& s) { return handheld::Reset(&s), 0; });
    if (command == L"boot") return Boot();
    if (command == L"reboot") return Reboot();
    if (command == L"start") return Start();
    if (command == L"wait-exit") return WaitExit();
    if (command == L"screen") {
        for (HWND hwnd : ProgramWindows()) PrintWindow(hwnd);
        return 0;
    }
    // The argument count is part of the match, so "tap" without an id falls through to Usage.
    // TagCommand and GpsCommand check their own counts and return 2 without printing the usage
    // text.
    if (command == L"tap" && argc == 3) return Tap(_wtoi(argv[2]));
    if (command == L"pick" && argc == 4) return Pick(_wtoi(argv[2]), _wtoi(argv[3]));
    if (command == L"tab" && argc == 3) return Tab(_wtoi(argv[2]));
    if (command == L"ok") return Ok();
    // The converted string lives until the end of this statement, so the pointer stays valid for
    // the whole of Answer, its waits included.
    if (command == L"answer" && argc == 3) return Answer(Utf8(argv[2]).c_str());
    if (command == L"box") return Boxes();
    if (command == L"focus") return Focus();
    if (command == L"press" && argc == 3) return Press(DWORD(_wtoi(argv[2])));
    if (command == L"tag") return TagCommand(argc, argv);
    if (command == L"gps") return GpsCommand(argc, argv);
    if (command == L"power" && argc == 3) return PowerCommand(argv[2]);
    if (command == L"events") return Events();
    if (command == L"log") return Log();
    if (command == L"hw") return Hardware();
    if (command == L"shot" && argc == 3) return Shot(argv[2]);
    return Usage();
}
