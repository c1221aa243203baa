// Test support: dialog templates built in code and registered for the dialog calls.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "hostce/dialog_template.h"
#include "hostce/window.h"

namespace window_test {

// A fixed number used as a module handle. Templates are registered under it, so a dialog call has
// to pass this same handle to find them.
inline HINSTANCE TestInstance() { return reinterpret_cast<HINSTANCE>(uintptr_t(0x400000)); }

// Positions and sizes are in dialog units and must fit in 16 bits. The control is made a visible
// child whatever style is passed.
inline hostce::DialogItemTemplate Control(const char16_t* cls, int id, DWORD style, int x, int y, int cx, int cy,
                                          const char16_t* text = u"", uint16_t image = 0) {
    hostce::DialogItemTemplate item;
    item.window_class.name = cls;
    item.id = uint32_t(id);
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = int16_t(x), item.y = int16_t(y), item.cx = int16_t(cx), item.cy = int16_t(cy);
    // A title is either a resource number or a text; a nonzero image wins and the text is then
    // ignored.
    if (image) item.title.ordinal = image;
    else item.title.name = text;
    return item;
}

inline hostce::DialogTemplate Dialog(DWORD style, int cx, int cy, std::initializer_list<hostce::DialogItemTemplate> items,
                                     const char16_t* title = u"", uint16_t points = 8) {
    hostce::DialogTemplate t;
    // The point size and typeface below count only when this flag is set.
    t.style = style | DS_SETFONT;
    t.cx = int16_t(cx), t.cy = int16_t(cy);
    t.title = title;
    t.point_size = points;
    t.typeface = u"MS Sans Serif";
    t.items = items;
    return t;
}

// Returns the id in the form the dialog calls take, so the result can be passed straight on.
inline LPCWSTR Register(uint16_t id, hostce::DialogTemplate t) {
    hostce::window::RegisterDialogTemplate(TestInstance(), id, std::move(t));
    return MAKEINTRESOURCEW(id);
}

}  // namespace window_test
