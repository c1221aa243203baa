// Automation as text commands (Execute), for the transport to other processes.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "automation_text.h"
#include "hostce/automation.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "hostce/instruments.h"

namespace hostce::automation {

using namespace hostce::instruments;

namespace {

using Words = std::vector<std::optional<std::string>>;

// Thrown by the argument readers below and caught in Execute, which turns it into "error: bad
// argument", so the commands themselves need no checks for malformed text.
struct BadArgument {};

// The i-th argument (after the verb); `fallback` when absent, BadArgument when malformed.
HWND HandleArg(const Words& w, size_t i) {
    // A missing word and a word without a value both give a null handle; only text that is no
    // hexadecimal handle throws.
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
        // std::stoi stops at the first character that is no digit: "12x" gives 12 with `used` 2 of
        // 3 characters, and is refused here.
        if (used != w[i]->size()) throw BadArgument{};
        return n;
    } catch (const std::logic_error&) {
        // std::stoi throws invalid_argument without digits and out_of_range for a number too big
        // for int; both are logic_errors. BadArgument is not, so the throw above passes this
        // handler by.
        throw BadArgument{};
    }
}

// `present` tells an argument left out from an empty text, which FindWindowCommand must pass on
// differently.
std::u16string WideArg(const Words& w, size_t i, bool* present) {
    *present = i < w.size() && w[i];
    return *present ? ToUtf16(*w[i]) : std::u16string();
}

// The forms that are given a handle answer with this, without a reason; those that look the target
// up explain a failure through Refused.
std::string Reply(bool ok) { return ok ? "ok" : "error: not done"; }

// Why an action found nothing to act on or was refused. "no ..." reasons say that the thing is
// not in this program at all; the others say what stands in the way.
std::string Refused(const std::string& reason) { return "error: " + reason; }

// The control with this id (front window first) and its top-level window, as described.
struct FoundControl {
    // Copies, because the window list that FindDescribed searches is gone once it returns.
    WindowInfo top, control;
};
std::optional<FoundControl> FindDescribed(int id) {
    // Depth first: a child's id is compared before its own children are searched, and those before
    // its next sibling. A top-level window's own id is not compared. It is a std::function so that
    // the lambda can call itself.
    std::function<const WindowInfo*(const WindowInfo&)> search = [&](const WindowInfo& w) -> const WindowInfo* {
        for (const auto& c : w.children) {
            if (c.id == id) return &c;
            if (const WindowInfo* found = search(c)) return found;
        }
        return nullptr;
    };
    for (const auto& top : ListWindows())
        if (const WindowInfo* found = search(top)) return FoundControl{top, *found};
    return std::nullopt;
}

// Called after an action failed. It reads the screen anew, so the reason describes the state now,
// not at the moment of the attempt. The checks run from the control being absent to its window
// being blocked; what passes them all is put down to time.
std::string ControlRefusal(int id) {
    auto found = FindDescribed(id);
    std::string name = "control " + std::to_string(id);
    if (!found) return Refused("no such control " + std::to_string(id));
    if (!found->control.visible) return Refused(name + " is hidden");
    if (!found->control.enabled) return Refused(name + " is disabled");
    // The control itself is enabled here; the disabled state of its top-level window is what keeps
    // input away.
    if (!found->top.enabled) return Refused(name + " is in a disabled window (a box or dialog above it waits)");
    return Refused(name + " did not take the input in time");
}

// A control under another window is out of a finger's reach.
std::optional<std::string> Covered(HWND control, int id) {
    // A null control counts as not covered, so that the caller goes on to report it as missing.
    std::string cover = control ? CoveredBy(control) : "";
    if (cover.empty()) return std::nullopt;
    return Refused("control " + std::to_string(id) + " is covered by " + cover);
}

// The cover is checked before the tap, so a covered control is never tapped. A null control skips
// both and ends in ControlRefusal, which finds the reason.
std::string TapIdCommand(int id) {
    HWND control = FindControlOnScreen(id);
    if (auto covered = Covered(control, id)) return *covered;
    if (control && Tap(control)) return "ok";
    return ControlRefusal(id);
}

std::string PickIdCommand(int id, int index) {
    HWND control = FindControlOnScreen(id);
    if (!control) return ControlRefusal(id);
    if (auto covered = Covered(control, id)) return *covered;
    WindowInfo info;
    // Describe also fails for a window that closed since the lookup, which then gets this same
    // reply.
    if (!Describe(control, &info) || info.class_name != "ComboBox")
        return Refused("control " + std::to_string(id) + " is no list");
    // Indexes count from 0: a list of 9 entries refuses 9 and above here, with its length in the
    // reply.
    if (index >= int(info.entries.size()))
        return Refused("list " + std::to_string(id) + " has no entry " + std::to_string(index) + " (it has " +
                       std::to_string(info.entries.size()) + ")");
    return PickEntry(control, index) ? "ok" : ControlRefusal(id);
}

std::string SheetTabCommand(int index) {
    HWND sheet = FindPropertySheet();
    if (!sheet) return Refused("no sheet open");
    // The switch is tried first; the sheet is described only to explain a failure.
    if (SwitchTab(sheet, index)) return "ok";
    WindowInfo info;
    Describe(sheet, &info);
    for (const auto& c : info.children) {
        if (c.class_name != "SysTabControl32") continue;
        // With 3 tabs, 0 to 2 pass. The negative test comes first because the cast to size_t would
        // turn -1 into a huge number.
        if (index < 0 || size_t(index) >= c.entries.size())
            return Refused("the sheet has no tab " + std::to_string(index) + " (it has " +
                           std::to_string(c.entries.size()) + ")");
        if (!c.enabled || !info.enabled) return Refused("the sheet's tabs are disabled");
    }
    return Refused("the sheet did not take the tab in time");
}

std::string AnswerCommand(int answer) {
    HWND box = OpenMessageBox();
    if (!box) return Refused("no box open");
    // The box found above is named in the call, so the answer and the button check below concern
    // the same box even if another opens meanwhile.
    if (AnswerMessageBox(answer, box)) return "ok";
    auto buttons = instruments::MessageBoxButtons(box);
    // Tells an answer the box does not offer from one it offers but did not take.
    if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end())
        return Refused("the open box has no button " + std::to_string(answer));
    return Refused("the box did not take the answer in time");
}

std::string OkCommand() {
    HWND window = GetForegroundWindow();
    if (!window) return Refused("no window in front");
    return PressOk(window) ? "ok" : Refused("the window in front has no OK, or it is disabled");
}

// One line for each box. With no box the reply is empty, not an error.
std::string Boxes() {
    std::ostringstream out;
    for (const auto& b : hostce::window::MessageBoxes())
        out << HexHandle(uintptr_t(b.box)) << " style=" << b.style << " answer=" << b.answer << " caption=\""
            << ToUtf8(b.caption) << "\" text=\"" << ToUtf8(b.text) << "\"\n";
    return out.str();
}

std::string ImageCommand(const Words& w) {
    Pixels pixels;
    if (!ImagePixels(uintptr_t(HandleArg(w, 1)), &pixels)) return "error: no image";
    std::string out = std::to_string(pixels.width) + " " + std::to_string(pixels.height) + " ";
    // Eight digits a pixel: a 16 by 16 image has 256 pixels and reserves 2048 characters after its
    // "16 16 ".
    out.reserve(out.size() + pixels.argb.size() * 8);
    // Eight digits and the terminator that snprintf writes; the append leaves the terminator out.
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
    // Null means any class or any title, while an empty text is a value to match. The two strings
    // are locals so that the pointers stay valid during the call.
    HWND found = instruments::FindOwnWindow(has_class ? cls.c_str() : nullptr, has_title ? title.c_str() : nullptr);
    return found ? HexHandle(uintptr_t(found)) : "error: no window";
}

std::string ForegroundCommand(const Words& w) {
    uintptr_t raw = uintptr_t(HandleArg(w, 1));
    // Handle 1a0 becomes 1a1. Any other third word is ignored and leaves the handle as given.
    if (w.size() > 2 && w[2] == std::optional<std::string>("lowbit")) raw |= 1;
    return Reply(SetForegroundWindow(reinterpret_cast<HWND>(raw)));
}

// Commands whose first argument decides their form: a top window handle, or none.
std::string TapId(const Words& w) {
    // The verb counts as a word, so a size above 2 means two arguments: "tap-id 1f0 1055" has a
    // hexadecimal window and a decimal id, "tap-id 1055" only the id.
    if (w.size() > 2) return Reply(Tap(FindControl(HandleArg(w, 1), NumberArg(w, 2, 0))));
    return TapIdCommand(NumberArg(w, 1, 0));
}

std::string TabCommand(const Words& w) {
    if (w.size() > 2) return Reply(SwitchTab(HandleArg(w, 1), NumberArg(w, 2, 0)));
    return SheetTabCommand(NumberArg(w, 1, 0));
}

const std::map<std::string, std::function<std::string(const Words&)>>& Commands() {
    // Never freed: at process exit the server's thread may still be answering a command, and a map
    // destroyed by then would be read after its end.
    static const auto* commands = new std::map<std::string, std::function<std::string(const Words&)>>{
        {"list", [](const Words&) { return ScreenPicture(); }},
        {"json", [](const Words&) { return ScreenJson(); }},
        {"screen-size",
         [](const Words&) {
             return std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(GetSystemMetrics(SM_CYSCREEN));
         }},
        {"boxes", [](const Words&) { return Boxes(); }},
        {"follow-screen",
         [](const Words&) {
             hostce::window::FollowDeviceScreen();
             return std::string("ok");
         }},
        {"turn",
         [](const Words&) {
             TurnScreen();
             return std::string("ok");
         }},
        {"tap", [](const Words& w) { return Reply(Tap(HandleArg(w, 1))); }},
        {"tap-id", TapId},
        {"pick", [](const Words& w) { return Reply(PickEntry(HandleArg(w, 1), NumberArg(w, 2, -1))); }},
        {"pick-id", [](const Words& w) { return PickIdCommand(NumberArg(w, 1, 0), NumberArg(w, 2, -1)); }},
        {"tab", TabCommand},
        {"ok",
         [](const Words& w) { return w.size() > 1 ? Reply(PressOk(HandleArg(w, 1))) : OkCommand(); }},
        {"answer",
         [](const Words& w) {
             // The answer comes first and the box second, the reverse of tap-id and tab, where the
             // window leads.
             if (w.size() > 2) return Reply(AnswerMessageBox(NumberArg(w, 1, 0), HandleArg(w, 2)));
             return AnswerCommand(NumberArg(w, 1, 0));
         }},
        {"find-window", FindWindowCommand},
        {"foreground", ForegroundCommand},
        {"is-window", [](const Words& w) { return std::string(IsWindow(HandleArg(w, 1)) ? "yes" : "no"); }},
        {"image", ImageCommand},
    };
    return *commands;
}

}  // namespace

std::string Execute(std::string_view command) {
    // The verb is word 0, so the arguments start at index 1 in every handler.
    Words words = CommandWords(command);
    if (words.empty() || !words[0]) return "error: unknown command";
    auto it = Commands().find(*words[0]);
    if (it == Commands().end()) return "error: unknown command";
    try {
        return it->second(words);
    } catch (const BadArgument&) {
        return "error: bad argument";
    }
}

}  // namespace hostce::automation
