// The installer's flow as the emulator follows and reports it.
#include "installer_watch.h"

#include <windows.h>

#include "boot_report.h"
#include "device/boot.h"
#include "emulator.h"
#include "hostce/debug_record.h"
#include "hostce/remote_automation.h"
#include "hostce/window.h"
#include "installer_log.h"
#include "program_watch.h"
#include "programs.h"
#include "records_since.h"

namespace emulator {

namespace {

constexpr auto kFlowLimit = std::chrono::seconds(120);  // a reset's boot included

enum class FlowState { Ended, InMessageBox, TimedOut };

// A box is recorded once its window is complete and shown: until then its window may lack its
// buttons.
bool RecordedOpenBox(int pid) {
    for (const auto& box : hostce::window::DeviceMessageBoxes())
        if (box.pid == pid && box.state == hostce::window::DeviceBoxState::Open) return true;
    return false;
}

// Waits until the installer ends or waits in a box it is not to answer.
FlowState Follow(int pid, std::optional<int> answer, std::optional<Json>* open_box) {
    FlowState state = FlowState::TimedOut;
    WaitFor(
        [&] {
            if (ProgramEnded(pid)) {
                state = FlowState::Ended;
                return true;
            }
            if (!RecordedOpenBox(pid)) return false;
            auto tree = WindowTree(pid);
            const Json* box = tree ? FindOpenBox(*tree) : nullptr;
            if (!box) return false;
            if (answer && FindById((*box)["children"], *answer)) {
                // The answer may reset the device before the installer can reply.
                hostce::automation::ExecuteIn(pid, "answer " + std::to_string(*answer));
                return false;
            }
            *open_box = *box;
            state = FlowState::InMessageBox;
            return true;
        },
        kFlowLimit, std::chrono::milliseconds(25));
    return state;
}

// The installer's steps since the mark; the pid of a Tagwright its hooks started.
std::optional<int> ReportSteps(const InstallerMarks& marks, Report& report) {
    Json steps = Json::MakeArray();
    std::optional<int> tagwright;
    auto logged = installer::LoggedSteps();
    for (size_t i = marks.steps; i < logged.size(); ++i) {
        const std::string& step = logged[i];
        steps.Push(step);
        report.Line("  " + step);
        if (step.rfind(installer::kStartedProgram, 0) != 0) continue;
        size_t pid_at = installer::kStartedProgram.size(), path_at = step.find(' ', pid_at);
        std::string path = path_at == std::string::npos ? "" : step.substr(path_at + 1);
        if (IsProgramPath(path, kTagwright)) tagwright = std::atoi(step.c_str() + pid_at);
    }
    report.Set("steps", std::move(steps));
    return tagwright;
}

std::string LastStep() {
    auto steps = installer::LoggedSteps();
    return steps.empty() ? "(no step recorded)" : steps.back();
}

// How the installer ended: done (0), cancelled (1), ended by the reset, or failed.
void ReportEnd(int pid, bool reset, Report& report) {
    auto run = FindRun(pid);
    Json installer;
    installer.Set("pid", pid);
    installer.Set("exit_code", run && run->exit_code ? Json(*run->exit_code) : Json());
    std::string state = reset                                  ? "reset"
                        : !run || !run->exit_code              ? "died"
                        : *run->exit_code == 0                 ? "done"
                        : *run->exit_code == 1                 ? "cancelled"
                                                               : "failed";
    installer.Set("state", state);
    report.Set("installer", std::move(installer));
    if (state == "reset") report.Line("the device's reset ended the installer with every other program");
    else if (state == "done" || state == "cancelled") report.Line("the installer ended: " + state);
    else throw CommandError("the installer " + state + ": " + LastStep());
}

}  // namespace

InstallerMarks MarkInstallerRecords() {
    return InstallerMarks{installer::LoggedSteps().size(), hostce::window::DeviceMessageBoxes().size(),
                          hostce::debug::ReadDebugLog().size(), device::boot::LastBoot().boots};
}

void FollowInstaller(int pid, const InstallerMarks& marks, std::optional<int> answer, Report& report) {
    for (const char* member : {"steps", "boxes", "debug", "installer", "box", "boot", "tagwright"})
        report.Set(member, Json());
    std::optional<Json> box;
    FlowState state = Follow(pid, answer, &box);
    if (state == FlowState::TimedOut) throw CommandError("the installer neither ended nor asked in time");
    std::optional<int> tagwright = ReportSteps(marks, report);
    ReportBoxesSince(pid, marks.boxes, "  message box ", report);
    // The hooks' lines only: a Tagwright they started writes its own meanwhile.
    ReportDebugSince(pid, marks.debug, report);
    if (state == FlowState::InMessageBox) {
        report.Set("installer", Json().Set("pid", pid).Set("state", "message-box"));
        report.Set("box", *box);
        report.Line("the installer waits in its open message box (answer it with: tagwright-emu answer ...)");
        return;
    }
    device::boot::BootRecord boot = device::boot::LastBoot();
    bool reset = boot.boots != marks.boots;
    ReportEnd(pid, reset, report);
    if (reset) {
        ReportBoot(boot, report);
        return;
    }
    SettledHomeScreen();
    if (tagwright) FollowStartedTagwright(*tagwright, report);
}

}  // namespace emulator
