// Reports of a boot, and the home screen's settled view.
#include "boot_report.h"

#include "emulator.h"
#include "error_text.h"
#include "hostce/kernel.h"
#include "hostce/process_identity.h"
#include "hostce/utf.h"
#include "program_watch.h"
#include "programs.h"

namespace emulator {

namespace {

constexpr auto kHomeScreenLimit = std::chrono::seconds(20);

}  // namespace

void ReportBoot(const device::boot::BootRecord& boot, Report& report) {
    Json started = Json::MakeArray();
    report.Line("the handheld booted (boot " + std::to_string(boot.boots) + "); its serial driver is " +
                (boot.serial_driver_up ? "up: \"COM3:\" is there" : "off: no \"COM3:\""));
    // Only remembered in the loop, because the waits on them must follow the "boot" entry. If a
    // path was started twice, the later pid wins.
    std::optional<int> tagwright, home_screen;
    for (const auto& program : boot.started) {
        std::string path = hostce::ToUtf8(program.path);
        started.Push(Json().Set("program", path).Set("pid", program.pid).Set("error", program.error));
        // A pid of zero means the program did not start, and `error` then says why.
        if (program.pid) {
            report.Line("  the boot started " + path + " (pid " + std::to_string(program.pid) + ")");
            if (IsProgramPath(path, kTagwright)) tagwright = program.pid;
            if (IsProgramPath(path, kHomeScreen)) home_screen = program.pid;
        } else {
            report.Line("  the boot could not start " + path + ": " + ErrorText(program.error));
        }
    }
    report.Set("boot", Json()
                           .Set("number", boot.boots)
                           .Set("serial_driver", boot.serial_driver_up ? "up" : "off")
                           .Set("started", std::move(started)));
    // Called for its wait alone; the view is dropped. It can throw CommandError, by which time
    // "boot" is already in the report.
    if (home_screen) SettledHomeScreen(home_screen);
    if (tagwright) FollowStartedTagwright(*tagwright, report);
}

std::optional<home_screen::View> SettledHomeScreen(std::optional<int> pid) {
    if (!pid) {
        auto home = RunningProgram(kHomeScreen);
        if (!home) return std::nullopt;
        pid = home->pid;
    }
    // The pid and start time together identify the process, so a later process given the same pid
    // is not mistaken for it.
    auto start_time = hostce::ProcessStartTime(*pid);
    std::optional<home_screen::View> view;
    bool settled = WaitFor(
        [&] {
            // A home screen that has ended stops the wait at once instead of using up the limit;
            // the check after the wait turns this into nullopt.
            if (!start_time || !hostce::ProcessLives(*pid, *start_time)) return true;
            // The view is read before the event, so a set arriving in between makes the counts
            // differ and the wait goes on.
            view = home_screen::ReadView();
            if (!view || view->pid != *pid || view->start_time != *start_time) return false;
            auto event = hostce::kernel::FindEvent(u"REVOZO_RELOAD");
            // With 3 sets made and 2 seen, this stays false until the view shows 3 and the event
            // is no longer signalled.
            return event && !event->signalled && event->sets == view->sets_seen;
        },
        kHomeScreenLimit);
    if (!settled) throw CommandError("the home screen did not take its signals in time");
    if (!start_time || !hostce::ProcessLives(*pid, *start_time)) return std::nullopt;
    return view;
}

}  // namespace emulator
