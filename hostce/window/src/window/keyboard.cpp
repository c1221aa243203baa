// Key strokes reaching windows: the keyboard's keys go into the input of the program whose
// window is in front, to the window with the focus on that window's thread; the key state
// follows the keys as the thread takes them; TranslateMessage makes the characters.
#include <array>
#include <optional>
#include <string>

#include "ce/input.h"
#include "ce/time.h"
#include "hostce/window.h"
#include "hostce/window_directory.h"
#include "window_proxies.h"
#include "window_state.h"

namespace hostce::win {
namespace {

constexpr uint8_t kLineFeedKey = 10;

// Guarded by Lock(): which keys are down, as of the key messages taken so far.
std::array<bool, 256>& KeysDown() {
    static auto* keys = new std::array<bool, 256>{};
    return *keys;
}

bool ShiftDown() {
    auto& k = KeysDown();
    return k[VK_SHIFT] || k[0xA0] || k[0xA1];
}

// The character a key makes on a US layout; none for keys that make none.
std::optional<char16_t> CharacterOf(uint8_t vk, bool shift) {
    static constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";
    if (vk >= 'A' && vk <= 'Z') return char16_t(shift ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return shift ? kShiftedDigits[vk - '0'] : char16_t(vk);
    struct Pair {
        uint8_t vk;
        char16_t plain, shifted;
    };
    static constexpr Pair kKeys[] = {
        {VK_BACK, u'\b', u'\b'},      {VK_TAB, u'\t', u'\t'},       {kLineFeedKey, u'\n', u'\n'},
        {VK_RETURN, u'\r', u'\r'},    {VK_ESCAPE, u'\x1B', u'\x1B'}, {VK_SPACE, u' ', u' '},
        {VK_OEM_1, u';', u':'},       {VK_OEM_PLUS, u'=', u'+'},    {VK_OEM_COMMA, u',', u'<'},
        {VK_OEM_MINUS, u'-', u'_'},   {VK_OEM_PERIOD, u'.', u'>'},  {VK_OEM_2, u'/', u'?'},
        {VK_OEM_3, u'`', u'~'},       {VK_OEM_4, u'[', u'{'},       {VK_OEM_5, u'\\', u'|'},
        {VK_OEM_6, u']', u'}'},       {VK_OEM_7, u'\'', u'"'},
    };
    for (const auto& k : kKeys)
        if (k.vk == vk) return shift ? k.shifted : k.plain;
    return std::nullopt;
}

LPARAM KeyData(bool up) { return up ? LPARAM(0xC0000001u) : LPARAM(1); }

// Posts the key to the focused window of the thread of this process's window `front`.
void PostKeyHere(HWND front, uint8_t vk, bool up) {
    auto lock = Lock();
    auto w = FindLocked(front);
    QueuePtr q = w ? QueueOfLocked(w->thread) : nullptr;
    if (!q) return;
    HWND target = FindLocked(q->focus) ? q->focus : front;
    Posted p;
    p.msg = MSG{target, UINT(up ? WM_KEYUP : WM_KEYDOWN), WPARAM(vk), KeyData(up), GetTickCount(), {}};
    q->posted.push_back(std::move(p));
    q->cv.notify_all();
}

}  // namespace

void NoteKeyTakenLocked(const MSG& msg) {
    if (msg.message == WM_KEYDOWN) KeysDown()[msg.wParam & 0xFF] = true;
    if (msg.message == WM_KEYUP) KeysDown()[msg.wParam & 0xFF] = false;
}

bool KeyIsDown(uint8_t vk) {
    auto lock = Lock();
    return KeysDown()[vk];
}

}  // namespace hostce::win

using namespace hostce::win;

EXTERN_C BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg || lpMsg->message != WM_KEYDOWN || !lpMsg->hwnd) return FALSE;
    QueuePtr q = CurrentQueue();
    auto lock = Lock();
    auto c = CharacterOf(uint8_t(lpMsg->wParam), ShiftDown());
    if (!c) return FALSE;
    // The character is the next message the thread takes.
    Posted p;
    p.msg = MSG{lpMsg->hwnd, WM_CHAR, WPARAM(*c), lpMsg->lParam, lpMsg->time, {}};
    q->posted.push_front(std::move(p));
    return TRUE;
}

namespace hostce::window {

void DeliverKey(uint8_t vk, bool up) {
    auto front = hostce::windows::Foreground(true);
    if (!front) return;
    if (front->own()) {
        PostKeyHere(ToHwnd(front->hwnd), vk, up);
        return;
    }
    RemoteKey(front->pid, front->start_time, front->hwnd, vk, up);
}

void DeliverKeyTo(uintptr_t front, uint8_t vk, bool up) {
    if (FindOrFail(ToHwnd(front))) PostKeyHere(ToHwnd(front), vk, up);
}

}  // namespace hostce::window
