// Automation as text commands (Execute), for the transport to other processes.
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "automation_text.h"
#include "hostce/automation.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "window/window_state.h"

namespace hostce::automation {
namespace {

using Words = std::vector<std::optional<std::string>>;

// Thrown by the argument readers and caught in Execute, so the command handlers need no error path
// of their own for malformed arguments.
struct BadArgument {};

// The i-th argument (after the verb); `fallback` when absent, BadArgument when malformed.
HWND HandleArg(const Words& w, size_t i) {
    // A missing argument and one written as - both give the null handle; only malformed text
    // throws.
    if (i >= w.size() || !w[i]) return nullptr;
    auto value = ParseHexHandle(*w[i]);
    if (!value) throw BadArgument{};
    return reinterpret_cast<HWND>(*value);
}

int NumberArg(const Words& w, size_t i, int fallback) {
    if (i >= w.size() || !w[i]) return fallback;
    try {
        size_t used = 0;
        int n = std::stoi(*w[i], &used, 10);
        // stoi stops at the first character that is no digit: "12x" yields 12 with 2 of 3
        // characters used, and is refused here.
        if (used != w[i]->size()) throw BadArgument{};
        return n;
    } catch (const std::logic_error&) {
        // stoi reports text without a number as invalid_argument and a value beyond int as
        // out_of_range, both logic_errors. BadArgument is not derived from logic_error, so the
        // throw above passes this handler by.
        throw BadArgument{};
    }
}

// `present` tells an absent word from an empty text, since both return an empty string.
std::u16string WideArg(const Words& w, size_t i, bool* present) {
    *present = i < w.size() && w[i];
    return *present ? ToUtf16(*w[i]) : std::u16string();
}

std::string Reply(bool ok) { return ok ? "ok" : "error: not done"; }

std::string Boxes() {
    std::ostringstream out;
    for (const auto& b : hostce::window::MessageBoxes())
        out << HexHandle(uintptr_t(b.box)) << " style=" << b.style << " answer=" << b.answer << " caption=\""
            << ToUtf8(b.caption) << "\" text=\"" << ToUtf8(b.text) << "\"\n";
    return out.str();
}

// The reply is width, height and then eight hexadecimal digits per pixel with no separators: a 1
// by 1 image holding 0xff00ff00 reads "1 1 ff00ff00".
std::string ImageCommand(const Words& w) {
    Pixels pixels;
    if (!ImagePixels(uintptr_t(HandleArg(w, 1)), &pixels)) return "error: no image";
    std::string out = std::to_string(pixels.width) + " " + std::to_string(pixels.height) + " ";
    out.reserve(out.size() + pixels.argb.size() * 8);
    // Eight digits and snprintf's terminator; only the digits are appended.
    char digits[9];
    for (uint32_t p : pixels.argb) {
        std::snprintf(digits, sizeof digits, "%08x", p);
        out.append(digits, 8);
    }
    return out;
}

std::string FindWindowCommand(const Words& w) {
    bool has_class, has_title;
    std::u16string cls = WideArg(w, 1, &has_class), title = WideArg(w, 2, &has_title);
    // An absent word is passed as a null pointer, while a quoted empty word is passed as a pointer
    // to empty text.
    HWND found = hostce::win::FindOwnWindow(has_class ? cls.c_str() : nullptr, has_title ? title.c_str() : nullptr);
    return found ? HexHandle(uintptr_t(found)) : "error: no window";
}

std::string ForegroundCommand(const Words& w) {
    uintptr_t raw = uintptr_t(HandleArg(w, 1));
    // RemoteSetForeground clears the low bit to look up its proxy and sends this word in its
    // place, so the bit is put back on the real handle here.
    if (w.size() > 2 && w[2] == std::optional<std::string>("lowbit")) raw |= 1;
    return Reply(SetForegroundWindow(reinterpret_cast<HWND>(raw)));
}

// Commands whose first argument decides their form: a top window handle, or none.
std::string TapId(const Words& w) {
    // The verb counts as a word, so more than two words means two arguments: "tap-id 10000 5"
    // looks for control 5 in window 0x10000, "tap-id 5" for control 5 on the screen.
    if (w.size() > 2) return Reply(Tap(FindControl(HandleArg(w, 1), NumberArg(w, 2, 0))));
    return Reply(Tap(FindControlOnScreen(NumberArg(w, 1, 0))));
}

std::string TabCommand(const Words& w) {
    if (w.size() > 2) return Reply(SwitchTab(HandleArg(w, 1), NumberArg(w, 2, 0)));
    return Reply(SwitchTab(FindPropertySheet(), NumberArg(w, 1, 0)));
}

// Built on first use and never destroyed, so a command that arrives while other statics are being
// torn down still finds the table.
const std::map<std::string, std::function<std::string(const Words&)>>& Commands() {
    static const auto* commands = new std::map<std::string, std::function<std::string(const Words&)>>{
        {"list", [](const Words&) { return ScreenPicture(); }},
        {"json", [](const Words&) { return ScreenJson(); }},
        {"screen-size",
         [](const Words&) {
             return std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(GetSystemMetrics(SM_CYSCREEN));
         }},
        {"boxes", [](const Words&) { return Boxes(); }},
        {"turn",
         [](const Words&) {
             TurnScreen();
             return std::string("ok");
         }},
        {"tap", [](const Words& w) { return Reply(Tap(HandleArg(w, 1))); }},
        {"tap-id", TapId},
        {"pick", [](const Words& w) { return Reply(PickEntry(HandleArg(w, 1), NumberArg(w, 2, -1))); }},
        {"pick-id",
         [](const Words& w) { return Reply(PickEntry(FindControlOnScreen(NumberArg(w, 1, 0)), NumberArg(w, 2, -1))); }},
        {"tab", TabCommand},
        {"ok", [](const Words& w) { return Reply(PressOk(HandleArg(w, 1))); }},
        {"answer", [](const Words& w) { return Reply(AnswerMessageBox(NumberArg(w, 1, 0), HandleArg(w, 2))); }},
        {"find-window", FindWindowCommand},
        {"foreground", ForegroundCommand},
        {"is-window", [](const Words& w) { return std::string(IsWindow(HandleArg(w, 1)) ? "yes" : "no"); }},
        {"image", ImageCommand},
    };
    return *commands;
}

}  // namespace

std::string Execute(std::string_view command) {
    Words words = CommandWords(command);
    // CommandWords returns an empty list for blank and for malformed text alike, so an unclosed
    // quote is also answered as an unknown command.
    if (words.empty() || !words[0]) return "error: unknown command";
    auto it = Commands().find(*words[0]);
    if (it == Commands().end()) return "error: unknown command";
    // Only BadArgument becomes a reply; another exception from a handler goes on to the caller.
    try {
        return it->second(words);
    } catch (const BadArgument&) {
        return "error: bad argument";
    }
}

}  // namespace hostce::automation
