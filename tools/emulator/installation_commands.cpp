// Installation commands: Tagwright's CAB installed or removed through the CAB installer on the
// handheld, which runs CabHook's hooks.
#include <filesystem>
#include <optional>

#include <windows.h>

#include "emulator.h"
#include "error_text.h"
#include "hostce/ce_paths.h"
#include "hostce/device_dir.h"
#include "hostce/program_record.h"
#include "installer_watch.h"
#include "message_boxes.h"
#include "programs.h"

namespace emulator {

namespace {

// "--answer YES|NO|CANCEL": the hooks' questions answered as they come.
std::optional<int> ScriptedAnswer(Args& args) {
    // No option gives an empty result, which is passed on to FollowInstaller as it is and differs
    // from every real answer.
    auto name = args.Option("--answer");
    if (!name) return std::nullopt;
    int answer = AnswerFromName(*name);
    // Checked here, before the installer is started, so a bad answer can't leave it running with a
    // question open.
    if (answer != IDYES && answer != IDNO && answer != IDCANCEL)
        throw UsageError("bad answer '" + *name + "' (YES, NO or CANCEL)");
    return answer;
}

void RunInstaller(const char16_t* action, Args& args, Report& report) {
    std::optional<int> answer = ScriptedAnswer(args);
    args.Done();
    auto file = hostce::CePathToHost(kInstallerPath);
    // An empty result means the path has no place on the host; it is tested first because exists()
    // needs the value.
    if (!file || !std::filesystem::exists(*file))
        throw CommandError("this handheld has no CAB installer (run: tagwright-emu init)");
    if (auto busy = RunningProgram(kInstaller))
        throw CommandError("the installer runs already (pid " + std::to_string(busy->pid) +
                           "); answer its message box first");
    // Taken before the process starts, so the marks cover earlier runs alone and FollowInstaller
    // can compare against them.
    InstallerMarks marks = MarkInstallerRecords();
    // Must precede CreateProcessW to apply to the installer, whose output then goes to the console
    // log instead of this command's.
    hostce::SetChildOutput(hostce::DevicePath("console.log"));
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(kInstallerPath, action, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi))
        throw CommandError("cannot start the CAB installer: " + ErrorText(GetLastError()));
    // Closing the handles does not end the process; it is followed by its pid from here on.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    int pid = int(pi.dwProcessId);
    // The u16string makes this a comparison of text; two bare pointers would be compared by
    // address.
    report.Line("the CAB installer (pid " + std::to_string(pid) + ") runs the " +
                (action == std::u16string(u"install") ? "installation" : "removal") + " of Tagwright");
    FollowInstaller(pid, marks, answer, report);
}

}  // namespace

void InstallCommand(Args& args, Report& report) { RunInstaller(u"install", args, report); }

void UninstallCommand(Args& args, Report& report) { RunInstaller(u"uninstall", args, report); }

}  // namespace emulator
