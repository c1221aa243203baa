// Program commands: start Tagwright as the shell would, and stop it through its exit button
// (or kill it, as a crash would).
#include <signal.h>

#include <optional>
#include <string>

#include <windows.h>

#include "emulator.h"
#include "hostce/utf.h"
#include "error_text.h"
#include "hostce/ce_paths.h"
#include "hostce/debug_record.h"
#include "hostce/device_dir.h"
#include "hostce/remote_automation.h"
#include "hostce/window.h"
#include "device_lock.h"
#include "listener.h"
#include "program_watch.h"
#include "programs.h"
#include "records_since.h"

namespace emulator {

namespace {

constexpr char16_t kProgramPath[] = u"\\Windows\\Tagwright.exe";
constexpr auto kStopLimit = std::chrono::seconds(60);

// Another Tagwright than `pid` running: one that ran before, or one started meanwhile (by a
// second start at the same moment, the installer or a boot).
std::optional<hostce::ProgramRun> OtherTagwright(int pid, const std::optional<hostce::ProgramRun>& before) {
    if (before) return before;
    for (const auto& run : RunningPrograms())
        if (run.pid != pid && IsProgram(run.name, kTagwright)) return run;
    return std::nullopt;
}

void ReportEnded(HANDLE process, int pid, const std::optional<hostce::ProgramRun>& before, size_t boxes_before,
                 size_t log_before, Report& report) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    report.Set("exit_code", code);
    // A Tagwright that finds another running brings it to the front and ends with 0.
    auto already = code == 0 ? OtherTagwright(pid, before) : std::nullopt;
    if (already) {
        auto front = ProgramInFront();
        bool in_front = front && front->pid == already->pid;
        report.Set("state", in_front ? "brought-to-front" : "running-behind");
        report.Set("running", RunJson(*already));
        report.Line("Tagwright already runs (pid " + std::to_string(already->pid) + "): the new process (pid " +
                    std::to_string(pid) + ") " +
                    (in_front ? "brought the running one to the front" : "left it behind the window in front") +
                    " and ended with exit code " + std::to_string(code));
        return;
    }
    report.Set("state", "ended");
    report.Line("Tagwright (pid " + std::to_string(pid) + ") ended during start-up with exit code " +
                std::to_string(code));
    ReportBoxesSince(pid, boxes_before, "  it showed the message box: ", report);
    ReportDebugSince(pid, log_before, report);
    throw CommandError("Tagwright did not start");
}

// The window that holds the exit button comes to the front, as the second instance's start
// would bring it.
void BringExitButtonForward(int pid) {
    auto tree = WindowTree(pid);
    if (!tree) return;
    for (const auto& top : (*tree)["windows"].AsArray())
        if (FindById(top["children"], kExitButton)) {
            hostce::automation::ExecuteIn(pid, "foreground " + top["hwnd"].AsString());
            return;
        }
}

}  // namespace

void StartCommand(Args& args, Report& report) {
    args.Done();
    for (const char* member : {"pid", "state", "screen", "box", "exit_code", "running", "boxes", "debug"})
        report.Set(member, Json());
    report.Set("splash_progress", Json::MakeArray());
    auto file = hostce::CePathToHost(kProgramPath);
    if (!file || !std::filesystem::exists(*file))
        throw CommandError("Tagwright is not installed on this device (run: tagwright-emu install)");
    EnsureListener();
    // Two starts at once: the second sees the first's Tagwright and reports what it did to it.
    DeviceLock one_start("emulator-start.lock");
    auto already = RunningProgram(kTagwright);
    size_t boxes_before = hostce::window::DeviceMessageBoxes().size();
    size_t log_before = hostce::debug::ReadDebugLog().size();
    hostce::SetChildOutput(hostce::DevicePath("console.log"));
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(kProgramPath, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi))
        throw CommandError("cannot start \\Windows\\Tagwright.exe: " + ErrorText(GetLastError()));
    CloseHandle(pi.hThread);
    StartWatch w;
    w.pid = int(pi.dwProcessId);
    w.ended = [process = pi.hProcess] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; };
    report.Set("pid", w.pid);
    report.Line("started \\Windows\\Tagwright.exe (pid " + std::to_string(w.pid) + ")");
    StartOutcome outcome = WatchStart(w, report);
    switch (outcome) {
        case StartOutcome::Ended: ReportEnded(pi.hProcess, w.pid, already, boxes_before, log_before, report); break;
        case StartOutcome::InMessageBox:
            report.Set("state", "message-box");
            report.Set("box", *w.box);
            report.Line("Tagwright waits in a message box: " + Quoted(hostce::ToUtf16(BoxText(*w.box))) +
                        " (answer it with: tagwright-emu answer OK)");
            break;
        case StartOutcome::Up:
            report.Set("state", "running");
            report.Set("screen", ScreenJson());
            report.Line(RunningLine(w.pid));
            report.Line(ScreenText());
            break;
        case StartOutcome::TimedOut: throw CommandError("Tagwright neither came up nor ended in time");
    }
    CloseHandle(pi.hProcess);
}

void StopCommand(Args& args, Report& report) {
    bool kill_now = args.Flag("--kill");
    args.Done();
    auto run = RunningProgram(kTagwright);
    if (!run) throw CommandError("Tagwright is not running");
    if (kill_now) {
        // As a crash ends it: no line of its shutdown runs.
        if (kill(run->pid, SIGKILL) != 0) throw CommandError("cannot kill Tagwright (pid " + std::to_string(run->pid) + ")");
    } else {
        // A user brings a Tagwright that runs behind another window to the front first.
        BringExitButtonForward(run->pid);
        // The program may end before its reply is on its way: no reply is not yet a failure.
        auto reply = hostce::automation::ExecuteIn(run->pid, "tap-id " + std::to_string(kExitButton));
        if (reply && *reply != "ok") throw CommandError("cannot tap the exit button: " + *reply);
    }
    std::optional<hostce::ProgramRun> ended;
    bool done = WaitFor(
        [&] {
            ended = FindRun(run->pid);
            return !ended || ended->state != hostce::RunState::Running;
        },
        kStopLimit, std::chrono::milliseconds(20));
    if (!done) throw CommandError("Tagwright (pid " + std::to_string(run->pid) + ") did not end");
    report.Set("program", RunJson(*ended));
    std::string how = ended->exit_code ? "exit code " + std::to_string(*ended->exit_code) : RunStateName(ended->state);
    report.Line("Tagwright (pid " + std::to_string(run->pid) + ") ended: " + how);
    bool listener = StopListener();
    report.Set("listener_stopped", listener);
    if (listener) report.Line("stopped the event listener");
}

}  // namespace emulator
