// Message boxes: real modal windows with a text and buttons, recorded for tests and tools.
#include <algorithm>

#include "ce/kernel.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/window.h"
#include "device_message_boxes.h"
#include "window_state.h"

namespace hostce::win {
namespace {

// A message box here is an ordinary popup window whose BoxState is shared by the window and the
// MessageBoxW call that waits on it. MessageBoxW creates and shows the box, records it, lets a
// policy answer, then runs a modal loop until an answer is set or the window is gone. Button
// clicks, WM_CLOSE and the policy meet in Answer, which updates the state and the record together.
// Records, policy and answers are shared between threads under Lock().
constexpr int kTextId = 0xFFFF;

struct BoxState {
    std::vector<int> buttons;
    int default_button = IDOK;  // has the focus while the box is active
    // 0 means not answered yet; no button id is 0.
    int answer = 0;
    // Index of this box in Records::boxes. That list only grows between resets, so the index keeps
    // its meaning.
    size_t record = 0;
};

struct Records {
    std::vector<hostce::window::MessageBoxRecord> boxes;
    hostce::window::MessageBoxPolicy policy;
};

// Guarded by Lock().
Records& R() {
    // The first call comes with Lock() held, while the reset function takes Lock() itself, so it
    // can only run later, from a thread that does not hold it.
    static auto* records = [] {
        RegisterHostReset("message boxes", [] {
            auto lock = Lock();
            R() = Records{};
        });
        return new Records;
    }();
    return *records;
}

// The order matters twice: it is the left-to-right order on screen and what the MB_DEFBUTTON index
// counts through.
std::vector<int> ButtonsFor(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

const char16_t* ButtonText(int id) {
    switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"Abort";
    case IDRETRY: return u"Retry";
    case IDIGNORE: return u"Ignore";
    case IDYES: return u"Yes";
    case IDNO: return u"No";
    default: return u"";
    }
}

// The kind check is what makes the cast valid: extension is untyped, and only message boxes carry
// a BoxState.
std::shared_ptr<BoxState> StateOf(const WindowPtr& w) {
    return w && w->kind == Kind::MessageBox ? std::static_pointer_cast<BoxState>(w->extension) : nullptr;
}

// Answers a box (on its thread); ignores ids that are not its buttons.
void Answer(HWND box, int id) {
    {
        auto lock = Lock();
        auto state = StateOf(FindLocked(box));
        // The first answer wins: a later click, close or policy answer finds a nonzero value and
        // changes nothing.
        if (!state || state->answer ||
            std::find(state->buttons.begin(), state->buttons.end(), id) == state->buttons.end())
            return;
        state->answer = id;
        R().boxes[state->record].answer = id;
    }
    RecordBoxAnswered(box, id);
    auto lock = Lock();
    S().changed.notify_all();
}

LRESULT CALLBACK MessageBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    // Each button's control id is its answer code, so the low word can be passed on as it is.
    case WM_COMMAND:
        Answer(hwnd, LOWORD(wparam));
        return 0;
    case WM_ACTIVATE: {
        auto state = StateOf(Find(hwnd));
        if (state && LOWORD(wparam) != WA_INACTIVE) SetFocus(GetDlgItem(hwnd, state->default_button));
        return 0;
    }
    case WM_CLOSE: {
        // Closing counts as Cancel, or as OK for a box with OK alone.
        auto state = StateOf(Find(hwnd));
        if (!state) return 0;
        // A Yes/No or Abort/Retry/Ignore box has neither, so WM_CLOSE leaves it open and
        // unanswered.
        auto& b = state->buttons;
        if (std::find(b.begin(), b.end(), IDCANCEL) != b.end()) Answer(hwnd, IDCANCEL);
        else if (b.size() == 1) Answer(hwnd, b.front());
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// On a 480x640 screen the box is 448 wide at y 240. Two buttons take 2*96+16 = 208, so the first
// starts at (448-208)/2 = 120 and the second at 232.
HWND CreateBox(const std::u16string& text, const std::u16string& caption, UINT type, HWND owner,
               const std::shared_ptr<BoxState>& state) {
    int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    const int margin = 16, height = 160, button_w = 96, button_h = 32;
    HWND box = CreateWindowInternal((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0, u"#32770", caption, WS_POPUP | WS_CAPTION,
                                    margin, (screen_h - height) / 2, screen_w - 2 * margin, height, owner, 0, nullptr,
                                    nullptr, Kind::MessageBox);
    if (!box) return nullptr;
    {
        auto lock = Lock();
        auto w = FindLocked(box);
        // Procedure and state are set under one lock, before the box is shown, so MessageBoxProc
        // finds its state from its first message on.
        w->proc = MessageBoxProc;
        w->extension = state;
    }
    int inner_w = screen_w - 2 * margin;
    CreateWindowInternal(0, u"Static", text, WS_CHILD | WS_VISIBLE | SS_LEFT, margin, margin, inner_w - 2 * margin,
                         height - 3 * margin - button_h, box, kTextId, nullptr, nullptr, Kind::Plain);
    int n = int(state->buttons.size());
    int x = (inner_w - n * button_w - (n - 1) * margin) / 2;
    for (int id : state->buttons) {
        CreateWindowInternal(0, u"Button", ButtonText(id), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x,
                             height - margin - button_h, button_w, button_h, box, id, nullptr, nullptr, Kind::Plain);
        x += button_w + margin;
    }
    return box;
}

}  // namespace

// Needs Lock() held. A box that went away unanswered keeps answer 0 in its record, hence the extra
// check that its window still exists.
HWND NewestOpenBoxLocked() {
    auto& boxes = R().boxes;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if (it->answer == 0 && FindLocked(it->box)) return it->box;
    return nullptr;
}

std::vector<int> MessageBoxButtonsOf(HWND box) {
    auto lock = Lock();
    auto state = StateOf(FindLocked(box));
    return state ? state->buttons : std::vector<int>{};
}

}  // namespace hostce::win

using namespace hostce::win;

EXTERN_C int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    if (hostce::ShouldFail("MessageBoxW")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (hWnd && !FindOrFail(hWnd)) return 0;
    HWND owner = TopLevelOwner(hWnd);

    auto state = std::make_shared<BoxState>();
    state->buttons = ButtonsFor(uType);
    // MB_DEFBUTTON2 is 0x100, which shifts to index 1: IDNO for MB_YESNO. An index past the last
    // button is cut to the last one.
    state->default_button = state->buttons[std::min<size_t>((uType & MB_DEFMASK) >> 8, state->buttons.size() - 1)];
    // Read before the box exists, since activating the box moves the focus to its default button.
    HWND focus = GetFocus();
    std::u16string text = lpText ? lpText : u"";
    std::u16string caption = lpCaption ? lpCaption : u"Error";
    HWND box = CreateBox(text, caption, uType, owner, state);
    if (!box) return 0;

    // Remembered so that an owner that was already disabled stays disabled afterwards.
    bool owner_disabled = owner && IsWindowEnabled(owner);
    if (owner_disabled) EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOW);
    if (uType & MB_SETFOREGROUND) SetForegroundWindow(box);

    hostce::window::MessageBoxRecord record{box, text, caption, uType, hWnd, CurrentThread(), 0};
    hostce::window::MessageBoxPolicy policy;
    RecordBoxShown(record);  // in the device's record before automation can find the box
    {
        auto lock = Lock();
        state->record = R().boxes.size();
        R().boxes.push_back(record);
        // Copied so that the policy runs without the lock and may itself call functions that take
        // it.
        policy = R().policy;
        S().changed.notify_all();
    }

    // A policy returning 0 leaves the box to the modal loop. An answer the box has no button for
    // becomes the default button: IDOK on MB_YESNO with MB_DEFBUTTON2 gives IDNO.
    if (policy) {
        int answer = policy(record);
        if (answer) {
            auto& b = state->buttons;
            size_t def = std::min<size_t>((uType & MB_DEFMASK) >> 8, b.size() - 1);
            Answer(box, std::find(b.begin(), b.end(), answer) != b.end() ? answer : b[def]);
        }
    }
    auto answered = [&] {
        auto lock = Lock();
        return state->answer != 0 || !FindLocked(box);
    };
    RunModalLoop(answered, box);

    // Comes before the focus is restored: the check below turns down a disabled window, which the
    // owner would still be.
    if (owner_disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    // The focus goes back where it was when the box came up, by the time the box is gone.
    if (focus && IsWindow(focus) && IsWindowVisible(focus) && IsWindowEnabled(focus) && GetFocus() != focus)
        SetFocus(focus);
    if (IsWindow(box)) DestroyWindow(box);
    auto lock = Lock();
    S().changed.notify_all();
    // Still 0 when the box was destroyed or WM_QUIT ended the loop before any answer.
    return state->answer;
}

namespace hostce::window {

std::vector<MessageBoxRecord> MessageBoxes() {
    auto lock = Lock();
    return R().boxes;
}

// Applies to boxes shown from now on; one already in its modal loop has used its own copy.
void SetMessageBoxPolicy(MessageBoxPolicy policy) {
    auto lock = Lock();
    R().policy = std::move(policy);
}

void AnswerMessageBoxesWith(int answer) {
    if (answer == 0) SetMessageBoxPolicy({});
    else SetMessageBoxPolicy([answer](const MessageBoxRecord&) { return answer; });
}

}  // namespace hostce::window
