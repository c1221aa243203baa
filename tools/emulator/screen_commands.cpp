// Screen commands: what the running programs show, and a user's hand on it.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include <windows.h>

#include "emulator.h"
#include "hostce/remote_automation.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "installer_watch.h"
#include "message_boxes.h"
#include "program_watch.h"
#include "programs.h"
#include "scan_watch.h"
#include "screen_layout.h"
#include "screen_picture.h"

namespace emulator {

namespace {

// Windows that do not move with the screen end the wait here.
constexpr auto kTurnLimit = std::chrono::seconds(3);

// How long a box the action opened may take from its window to its record.
constexpr auto kBoxRecordLimit = std::chrono::seconds(5);
constexpr int kCheckStyles[] = {BS_CHECKBOX, BS_AUTOCHECKBOX, BS_RADIOBUTTON, BS_3STATE, BS_AUTO3STATE,
                                BS_AUTORADIOBUTTON};

void SetActionMembers(Report& report) {
    for (const char* member : {"pid", "tapped", "control", "box"}) report.Set(member, Json());
}

bool IsCheckable(const Json& control) {
    if (control["class"].AsString() != "Button") return false;
    int type = int(control["style"].AsInt() & BS_TYPEMASK);
    for (int style : kCheckStyles)
        if (type == style) return true;
    return false;
}

// The control's state after the action, as "control" and a line: checked or not, the entry
// picked. A control the action removed (its window closed) is reported as gone.
void ReportControl(const std::optional<Json>& tree, int id, Report& report) {
    const Json* control = tree ? FindById(*tree, id) : nullptr;
    if (!control) {
        report.Line("  control " + std::to_string(id) + " is gone: its window closed");
        return;
    }
    const Json& c = *control;
    Json state = Json()
                     .Set("class", c["class"])
                     .Set("id", c["id"])
                     .Set("text", c["text"])
                     .Set("checked", IsCheckable(c) ? c["checked"] : Json())
                     .Set("selection", c["entries"].Size() ? c["selection"] : Json())
                     .Set("entry", Json());
    int64_t selection = c["selection"].AsInt(-1);
    if (selection >= 0 && size_t(selection) < c["entries"].Size())
        state.Set("entry", c["entries"].AsArray()[size_t(selection)]);
    if (IsCheckable(c))
        report.Line("  control " + std::to_string(id) + " is " + (c["checked"].AsInt() ? "checked" : "not checked"));
    if (state["entry"].IsString())
        report.Line("  list " + std::to_string(id) + " shows entry " + std::to_string(selection) + ": " +
                    Quoted(hostce::ToUtf16(state["entry"].AsString())));
    report.Set("control", std::move(state));
}

// A message box the action opened and left open in program `pid`, as a `boxes` entry.
void ReportBoxLeftOpen(int pid, size_t boxes_before, const std::optional<Json>& tree, Report& report) {
    const Json* open = tree ? FindOpenBox(*tree) : nullptr;
    // A box open before the action is not the action's: no record of it is to come.
    if (!open || OpenBefore(pid, (*open)["hwnd"].AsString(), boxes_before)) return;
    std::optional<Json> box;
    WaitFor([&] { return (box = OpenBoxSince(pid, boxes_before)).has_value(); }, kBoxRecordLimit);
    if (!box) return;
    report.Set("box", *box);
    report.Line("  a message box is open: " + Quoted(hostce::ToUtf16((*box)["text"].AsString())) +
                " (answer it with: tagwright-emu answer ...)");
}

// Runs one automation command in whichever running program takes it; that program's pid.
int Act(const std::string& command, const std::string& what, Report& report) {
    // The home screen is the handheld's own: with it alone, no program runs.
    auto programs = hostce::automation::ServingPrograms();
    if (std::all_of(programs.begin(), programs.end(), [](const auto& p) { return p.name.rfind(kHomeScreen, 0) == 0; }))
        throw CommandError("no program is running");
    std::string refusal;
    auto pid = ExecuteInAny(command, &refusal);
    if (refusal.rfind("error: ", 0) == 0) refusal.erase(0, 7);
    if (!pid) throw CommandError("cannot " + what + (refusal.empty() ? "" : ": " + refusal));
    report.Set("pid", *pid);
    report.Line(what + " (pid " + std::to_string(*pid) + ")");
    return *pid;
}

std::string Number(Args& args, const char* what) { return std::to_string(ParseUnsigned(args.Next(what), what)); }

}  // namespace

void ScreenCommand(Args& args, Report& report) {
    auto png = args.Option("--png");
    args.Done();
    for (const char* member : {"screen", "png", "width", "height"}) report.Set(member, Json());
    if (!png) {
        report.Set("screen", ScreenJson());
        report.Line(ScreenText());
        return;
    }
    Json screen = ScreenJson();
    ProgramImages images;
    ScreenPicture picture(screen, images.Lookup());
    std::string error;
    if (!picture.WritePng(*png, &error)) throw CommandError("cannot write " + *png + ": " + error);
    report.Set("png", std::filesystem::absolute(*png).string());
    report.Set("width", picture.Width());
    report.Set("height", picture.Height());
    report.Line("the screen (" + std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) + ") in " +
                *png);
}

void TapCommand(Args& args, Report& report) {
    SetActionMembers(report);
    size_t boxes_before = hostce::window::DeviceMessageBoxes().size();
    if (!args.Flag("--at")) {
        std::string id = Number(args, "control id");
        args.Done();
        int pid = Act("tap-id " + id, "tap control " + id, report);
        auto tree = WindowTree(pid);
        ReportControl(tree, std::stoi(id), report);
        ReportBoxLeftOpen(pid, boxes_before, tree, report);
        return;
    }
    int x = int(ParseUnsigned(args.Next("x"), "x")), y = int(ParseUnsigned(args.Next("y"), "y"));
    args.Done();
    Json screen = ScreenJson();
    auto tap = TapAt(screen, x, y);
    if (!tap) throw CommandError("nothing to tap at " + std::to_string(x) + ", " + std::to_string(y));
    std::string reply = Execute(tap->pid, tap->command);
    if (reply != "ok") throw CommandError("cannot tap " + tap->description + ": " + reply);
    report.Set("pid", tap->pid);
    report.Set("tapped", tap->description);
    if (!tap->control.IsNull()) {
        const Json& c = tap->control;
        report.Set("control", Json()
                                  .Set("class", c["class"])
                                  .Set("id", c["id"])
                                  .Set("entries", c["entries"])
                                  .Set("selection", c["selection"]));
    }
    report.Line("tapped " + tap->description + " (pid " + std::to_string(tap->pid) + ")");
    ReportBoxLeftOpen(tap->pid, boxes_before, WindowTree(tap->pid), report);
}

void PickCommand(Args& args, Report& report) {
    std::string id = Number(args, "control id");
    std::string index = Number(args, "entry index");
    args.Done();
    SetActionMembers(report);
    size_t boxes_before = hostce::window::DeviceMessageBoxes().size();
    int pid = Act("pick-id " + id + " " + index, "pick entry " + index + " of control " + id, report);
    auto tree = WindowTree(pid);
    ReportControl(tree, std::stoi(id), report);
    ReportBoxLeftOpen(pid, boxes_before, tree, report);
}

void TabCommand(Args& args, Report& report) {
    std::string index = Number(args, "tab index");
    args.Done();
    SetActionMembers(report);
    report.Set("page", Json());
    size_t boxes_before = hostce::window::DeviceMessageBoxes().size();
    int pid = Act("tab " + index, "switch to tab " + index, report);
    auto tree = WindowTree(pid);
    // The sheet's tab strip says which page it shows now.
    const Json* strip = tree ? FindByClass(*tree, kTabStripClass) : nullptr;
    if (strip) {
        int64_t shown = (*strip)["selection"].AsInt(-1);
        const auto& entries = (*strip)["entries"].AsArray();
        std::string title = shown >= 0 && size_t(shown) < entries.size() ? entries[size_t(shown)].AsString() : "";
        report.Set("page", Json().Set("index", shown).Set("title", title));
        report.Line("  the sheet shows tab " + std::to_string(shown) + ": " + Quoted(hostce::ToUtf16(title)));
    }
    ReportBoxLeftOpen(pid, boxes_before, tree, report);
}

void OkCommand(Args& args, Report& report) {
    args.Done();
    SetActionMembers(report);
    size_t boxes_before = hostce::window::DeviceMessageBoxes().size();
    int pid = Act("ok", "press OK", report);
    ReportBoxLeftOpen(pid, boxes_before, WindowTree(pid), report);
}

// A hook waiting in the installer's box: the answer lets the installation or removal go on,
// and the command follows it as install does. Answering may reset the device before the
// installer can reply.
bool AnswerInstaller(int answer, Report& report) {
    auto installer = RunningProgram(kInstaller);
    auto tree = installer ? WindowTree(installer->pid) : std::nullopt;
    if (!tree || !FindOpenBox(*tree)) return false;
    InstallerMarks marks = MarkInstallerRecords();
    marks.boxes = 0;  // the boxes of the whole flow, this one included
    auto reply = hostce::automation::ExecuteIn(installer->pid, "answer " + std::to_string(answer));
    if (reply && *reply != "ok") throw CommandError("cannot answer the message box with " + AnswerName(answer) + ": " + *reply);
    report.Set("pid", installer->pid);
    report.Line("answer the installer's message box with " + AnswerName(answer) + " (pid " +
                std::to_string(installer->pid) + ")");
    FollowInstaller(installer->pid, marks, std::nullopt, report);
    return true;
}

void AnswerCommand(Args& args, Report& report) {
    std::string name = args.Next("answer (OK, YES, NO or CANCEL)");
    args.Done();
    int answer = AnswerFromName(name);
    if (!answer) throw UsageError("bad answer '" + name + "' (OK, YES, NO or CANCEL)");
    if (AnswerInstaller(answer, report)) return;
    // Once answered, what Tagwright's box held up goes on: its start-up, or a scan.
    auto tagwright = RunningProgram(kTagwright);
    bool starting = tagwright && StartingUp(tagwright->pid);
    std::optional<ScanWatch> watch;
    if (tagwright) watch.emplace(tagwright->pid);
    int pid = Act("answer " + std::to_string(answer), "answer the message box with " + AnswerName(answer), report);
    if (!tagwright || pid != tagwright->pid) return;
    if (starting) FollowStartUp(pid, report);
    else watch->WaitForScanEnd(report);
}

void TurnCommand(Args& args, Report& report) {
    args.Done();
    auto programs = hostce::automation::ServingPrograms();
    // A program turns its own windows with the screen; without one the device's screen turns.
    if (programs.empty()) {
        hostce::window::TurnDeviceScreen();
    } else {
        // One program turns the device's screen; the others follow it.
        std::string before = ScreenJson()["programs"].Dump();
        Execute(programs.front().pid, "turn");
        for (size_t i = 1; i < programs.size(); ++i) Execute(programs[i].pid, "follow-screen");
        // The windows lay themselves out on their own threads: wait until the picture has
        // changed and then holds still.
        std::string last = before;
        WaitFor(
            [&] {
                std::string now = ScreenJson()["programs"].Dump();
                bool settled = now != before && now == last;
                last = now;
                return settled;
            },
            kTurnLimit, std::chrono::milliseconds(25));
    }
    auto [width, height] = hostce::window::DeviceScreen();
    report.Set("width", width);
    report.Set("height", height);
    report.Line("screen " + std::to_string(width) + " x " + std::to_string(height) +
                (width > height ? ", landscape" : ", portrait"));
}

}  // namespace emulator
