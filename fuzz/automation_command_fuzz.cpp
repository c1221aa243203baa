// Fuzz target: the automation command line (hostce::automation::Execute), against a dialog of
// this process with a push button, a check box, a drop-down list, a text and an edit box. Any
// text gets a reply (the reply itself may be empty: no message boxes), never a crash or a hang.
#include <cstdint>
#include <string_view>

#include <windows.h>

#include "hostce/automation.h"
#include "hostce/dialog_template.h"
#include "hostce/window.h"
#include "support/fuzz_support.h"

namespace {

const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(uintptr_t(0x400000));
constexpr uint16_t kDialogId = 100;
constexpr int kList = 1003;

hostce::DialogItemTemplate Control(const char16_t* cls, int id, DWORD style, int y, const char16_t* text) {
    hostce::DialogItemTemplate item;
    item.window_class.name = cls;
    item.id = uint32_t(id);
    item.style = style | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    item.x = 4, item.y = int16_t(y), item.cx = 100, item.cy = 12;
    item.title.name = text;
    return item;
}

BOOL CALLBACK DialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    for (const char16_t* entry : {u"first", u"second", u"third"})
        SendDlgItemMessageW(dialog, kList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    return TRUE;
}

HWND g_dialog = nullptr;

void Setup() {
    hostce::window::AnswerMessageBoxesWith(IDOK);
    hostce::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT;
    t.cx = 160, t.cy = 120;
    t.title = u"Fuzz";
    t.point_size = 8;
    t.items = {Control(u"Button", 1001, BS_PUSHBUTTON, 4, u"Push"), Control(u"Button", 1002, BS_AUTOCHECKBOX, 20, u"Check"),
               Control(u"ComboBox", kList, CBS_DROPDOWNLIST, 36, u""), Control(u"Static", 1004, SS_NOTIFY, 52, u"Text"),
               Control(u"Edit", 1005, ES_MULTILINE | ES_READONLY, 68, u"Edit")};
    hostce::window::RegisterDialogTemplate(kInstance, kDialogId, std::move(t));
    g_dialog = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryDevice(Setup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RenewDeviceEvery(10000);
    if (!g_dialog || !IsWindow(g_dialog)) {
        g_dialog = CreateDialogParamW(kInstance, MAKEINTRESOURCEW(kDialogId), nullptr, DialogProc, 0);
        FUZZ_EXPECT(g_dialog != nullptr);
    }
    hostce::automation::Execute(std::string_view(reinterpret_cast<const char*>(data), size));
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return 0;
}
