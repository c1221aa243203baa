// The screen as JSON, for tools that read it from another process.
#include <nlohmann/json.hpp>

#include "automation_text.h"
#include "ce/window.h"
#include "hostce/automation.h"
#include "hostce/instruments.h"

namespace hostce::automation {

using namespace hostce::instruments;

namespace {

using Json = nlohmann::ordered_json;

// Edges as the platform gives them, so a reader gets the width as right minus left.
Json RectJson(const RECT& r) { return {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}}; }

// Calls itself for each child, so the JSON nests as the windows do. The ordered JSON type keeps
// the fields in the order written here.
Json WindowJson(const WindowInfo& w) {
    // Stays null for a window without a font, so a reader can tell that from a font with empty
    // values.
    Json font = nullptr;
    if (w.has_font)
        font = {{"height", w.font.height}, {"weight", w.font.weight}, {"italic", w.font.italic}, {"face", w.font.face}};
    // Made an array at once: a default value would print as null, not [], for a window without
    // children.
    Json children = Json::array();
    for (const auto& child : w.children) children.push_back(WindowJson(child));
    // Handles are text in the form the commands accept, so a reader can send "hwnd" back in a tap
    // unchanged.
    return {{"hwnd", HexHandle(uintptr_t(w.hwnd))},
            {"owner", HexHandle(uintptr_t(w.owner))},
            {"kind", w.kind},
            {"class", w.class_name},
            {"id", w.id},
            {"text", w.text},
            {"rect", RectJson(w.rect)},
            {"style", w.style},
            {"ex_style", w.ex_style},
            {"visible", w.visible},
            {"enabled", w.enabled},
            {"foreground", w.foreground},
            {"minimized", w.minimized},
            {"z", w.z},
            {"checked", w.checked},
            {"entries", w.entries},
            {"selection", w.selection},
            {"progress", {{"pos", w.progress_pos}, {"low", w.progress_low}, {"high", w.progress_high}}},
            {"image", w.image},
            {"image_handle", HexHandle(w.image_handle)},
            {"font", std::move(font)},
            {"dropped", w.dropped},
            {"dropped_rect", RectJson(w.dropped_rect)},
            {"title_button", w.title_button},
            {"thread", w.thread},
            {"template", w.dialog_template},
            {"children", std::move(children)}};
}

}  // namespace

std::string ScreenJson() {
    Json windows = Json::array();
    for (const auto& w : ListWindows()) windows.push_back(WindowJson(w));
    Json screen = {{"screen", {{"width", GetSystemMetrics(SM_CXSCREEN)}, {"height", GetSystemMetrics(SM_CYSCREEN)}}},
                   {"windows", std::move(windows)}};
    // Compact, on one line, with non-ASCII text left as UTF-8. The replace handler puts U+FFFD for
    // invalid bytes, where the default would throw.
    return screen.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace hostce::automation
