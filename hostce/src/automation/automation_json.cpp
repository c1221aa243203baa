// The screen as JSON, for tools that read it from another process.
#include <sstream>

#include "automation_text.h"
#include "ce/window.h"
#include "hostce/automation.h"

namespace hostce::automation {
namespace {

void RectJson(const RECT& r, std::ostringstream& out) {
    out << "{\"left\":" << r.left << ",\"top\":" << r.top << ",\"right\":" << r.right << ",\"bottom\":" << r.bottom
        << '}';
}

// Writes one window and, by calling itself, nests its children inside it. Handles are written as
// hexadecimal strings in the form ParseHexHandle accepts, so a tool can copy one straight into a
// command.
void WindowJson(const WindowInfo& w, std::ostringstream& out) {
    out << "{\"hwnd\":\"" << HexHandle(uintptr_t(w.hwnd)) << "\",\"owner\":\"" << HexHandle(uintptr_t(w.owner))
        << "\",\"kind\":" << JsonString(w.kind) << ",\"class\":" << JsonString(w.class_name) << ",\"id\":" << w.id
        << ",\"text\":" << JsonString(w.text) << ",\"rect\":";
    RectJson(w.rect, out);
    // boolalpha stays set on the stream, so each bool written from here on, in later windows too,
    // comes out as the true or false that JSON expects instead of 1 or 0.
    out << ",\"style\":" << w.style
        << ",\"ex_style\":" << w.ex_style << ",\"visible\":" << std::boolalpha << w.visible
        << ",\"enabled\":" << w.enabled << ",\"foreground\":" << w.foreground << ",\"minimized\":" << w.minimized << ",\"z\":" << w.z
        << ",\"checked\":" << w.checked << ",\"entries\":[";
    // The comma goes before each entry but the first: entries a and b give ["a","b"], and no
    // entries give [].
    for (size_t i = 0; i < w.entries.size(); ++i) out << (i ? "," : "") << JsonString(w.entries[i]);
    out << "],\"selection\":" << w.selection << ",\"progress\":{\"pos\":" << w.progress_pos
        << ",\"low\":" << w.progress_low << ",\"high\":" << w.progress_high << "},\"image\":" << w.image
        << ",\"image_handle\":\"" << HexHandle(w.image_handle) << "\",\"font\":";
    // The key is already written, so a window without a font still needs a value here.
    if (w.has_font)
        out << "{\"height\":" << w.font.height << ",\"weight\":" << w.font.weight << ",\"italic\":" << w.font.italic
            << ",\"face\":" << JsonString(w.font.face) << '}';
    else
        out << "null";
    out << ",\"dropped\":" << w.dropped << ",\"dropped_rect\":";
    RectJson(w.dropped_rect, out);
    out << ",\"title_button\":" << w.title_button << ",\"thread\":" << w.thread
        << ",\"template\":" << w.dialog_template << ",\"children\":[";
    for (size_t i = 0; i < w.children.size(); ++i) {
        if (i) out << ',';
        WindowJson(w.children[i], out);
    }
    // Closes the children array, then the window's object.
    out << "]}";
}

}  // namespace

// With no windows the result is still a complete document, ending in an empty "windows" array.
std::string ScreenJson() {
    std::ostringstream out;
    out << "{\"screen\":{\"width\":" << GetSystemMetrics(SM_CXSCREEN) << ",\"height\":" << GetSystemMetrics(SM_CYSCREEN)
        << "},\"windows\":[";
    auto windows = ListWindows();
    for (size_t i = 0; i < windows.size(); ++i) {
        if (i) out << ',';
        WindowJson(windows[i], out);
    }
    out << "]}";
    return out.str();
}

}  // namespace hostce::automation
