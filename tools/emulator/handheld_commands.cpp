// Handheld commands: the reset button, and what the home screen shows.
#include <string>

#include "boot_report.h"
#include "device/boot.h"
#include "emulator.h"
#include "hostce/utf.h"
#include "programs.h"

namespace emulator {

void RebootCommand(Args& args, Report& report) {
    args.Done();
    std::vector<hostce::ProgramRun> running = RunningPrograms();
    std::vector<int> ended;
    device::boot::BootRecord boot = device::boot::Reset(&ended);
    Json ended_json = Json::MakeArray();
    for (int pid : ended) {
        std::string name = "pid " + std::to_string(pid);
        for (const auto& run : running)
            if (run.pid == pid) name = run.name + " (pid " + std::to_string(pid) + ")";
        ended_json.Push(Json().Set("pid", pid).Set("program", name));
        report.Line("the reset ended " + name);
    }
    report.Set("ended", std::move(ended_json));
    ReportBoot(boot, report);
}

void HomeCommand(Args& args, Report& report) {
    args.Done();
    auto view = SettledHomeScreen();
    if (!view) throw CommandError("the home screen is not running (run: tagwright-emu reboot)");
    Json entries = Json::MakeArray();
    report.Line("home screen (pid " + std::to_string(view->pid) + "): since it started, " +
                std::to_string(view->signals()) + " \"REVOZO_RELOAD\" signal(s), " + std::to_string(view->reloads) +
                " reload(s)");
    for (size_t i = 0; i < view->entries.size(); ++i) {
        const auto& entry = view->entries[i];
        std::string name = "App" + std::to_string(i + 1);
        entries.Push(Json().Set("name", name).Set("value", entry ? Json(hostce::ToUtf8(*entry)) : Json()));
        report.Line("  " + name + ": " + (entry ? "\"" + Visible(*entry) + "\"" : "(none)"));
    }
    report.Set("pid", view->pid);
    report.Set("signals", view->signals());
    report.Set("reloads", view->reloads);
    report.Set("entries", std::move(entries));
}

}  // namespace emulator
