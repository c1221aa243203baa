// Handheld commands: the reset button, what the home screen shows, and the handheld's clock.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include <windows.h>

#include "boot_report.h"
#include "device/boot.h"
#include "emulator.h"
#include "hostce/clock.h"
#include "hostce/utf.h"
#include "programs.h"

namespace emulator {

namespace {

// Resets the handheld, shows the home screen's entries, and reads or sets the clock. Reboot and
// home each take one picture of the running programs or the screen and report from it. The clock
// actions all end in ShowClock, so what they report is the time read back from the platform.
// ParseTime guards the way in and TimeText formats the way out, both as YYYY-MM-DD HH:MM:SS.
std::string TimeText(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(t.wYear), unsigned(t.wMonth),
                  unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute), unsigned(t.wSecond));
    return text;
}

// "YYYY-MM-DD" and "HH:MM:SS" as a valid local time, with its day of the week.
SYSTEMTIME ParseTime(const std::string& date, const std::string& time) {
    std::tm tm{};
    char rest = 0;
    // The %c at the end catches anything after the last number: "2024-03-15" converts 3 fields and
    // passes, "2024-03-15x" converts 4 and fails.
    bool parsed = std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &rest) == 3 &&
                  std::sscanf(time.c_str(), "%2d:%2d:%2d%c", &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &rest) == 3;
    // tm keeps the numbers as typed, while checked takes the offsets that timegm expects: for
    // 2024-03-15, tm holds 2024 and 3, checked 124 and 2. timegm works in UTC, so the host's
    // daylight saving changes make no hour invalid.
    std::tm checked = tm;
    checked.tm_year -= 1900;
    checked.tm_mon -= 1;
    // timegm normalises an impossible date (31 April becomes 1 May): it must come back unchanged.
    bool valid = parsed && tm.tm_year >= 1601 && tm.tm_year <= 9999 && timegm(&checked) != -1 &&
                 checked.tm_year == tm.tm_year - 1900 && checked.tm_mon == tm.tm_mon - 1 && checked.tm_mday == tm.tm_mday &&
                 checked.tm_hour == tm.tm_hour && checked.tm_min == tm.tm_min && checked.tm_sec == tm.tm_sec;
    if (!valid) throw UsageError("bad time '" + date + " " + time + "' (YYYY-MM-DD HH:MM:SS)");
    // The weekday comes from checked, where timegm filled it in. Both structures count from Sunday
    // as 0, so Friday 2024-03-15 gives 5 without conversion.
    return SYSTEMTIME{WORD(tm.tm_year), WORD(tm.tm_mon), WORD(checked.tm_wday), WORD(tm.tm_mday),
                      WORD(tm.tm_hour), WORD(tm.tm_min), WORD(tm.tm_sec), 0};
}

}  // namespace

void RebootCommand(Args& args, Report& report) {
    args.Done();
    // The names are collected before the reset, which gives back only the pids of what it ended.
    std::vector<hostce::ProgramRun> running = RunningPrograms();
    std::vector<int> ended;
    device::boot::BootRecord boot = device::boot::Reset(&ended);
    Json ended_json = Json::MakeArray();
    for (int pid : ended) {
        // A program that started after the list was taken has no name here: the JSON gets null and
        // the line says "a program".
        std::optional<std::string> name;
        for (const auto& run : running)
            if (run.pid == pid) name = run.name;
        ended_json.Push(Json().Set("pid", pid).Set("program", name ? Json(*name) : Json()));
        report.Line("the reset ended " + name.value_or("a program") + " (pid " + std::to_string(pid) + ")");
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
    // Entries are numbered from 1, so index 0 is App1. An empty one is still listed, as null and
    // "(none)", which keeps the numbers of those after it.
    for (size_t i = 0; i < view->entries.size(); ++i) {
        const auto& entry = view->entries[i];
        std::string name = "App" + std::to_string(i + 1);
        entries.Push(Json().Set("name", name).Set("value", entry ? Json(hostce::ToUtf8(*entry)) : Json()));
        report.Line("  " + name + ": " + (entry ? Quoted(*entry) : "(none)"));
    }
    report.Set("pid", view->pid);
    report.Set("signals", view->signals());
    report.Set("reloads", view->reloads);
    report.Set("entries", std::move(entries));
}

namespace {

void ShowClock(Args&, Report& report) {
    auto fixed = hostce::clock::DeviceLocalTime();
    SYSTEMTIME now{};
    // The time is read the same way in both cases; fixed only decides whether the clock is
    // described as standing or running.
    GetLocalTime(&now);
    report.Set("fixed", fixed.has_value());
    report.Set("local_time", TimeText(now));
    report.Line("the handheld's clock " + std::string(fixed ? "stands at " : "runs with the host's: ") + TimeText(now));
}

void SetClock(Args& args, Report& report) {
    std::string date = args.Next("date (YYYY-MM-DD)");
    std::string time = args.Next("time (HH:MM:SS)");
    args.Done();
    // ParseTime throws on a bad date or time before the clock is set, so the old setting stays.
    hostce::clock::SetDeviceLocalTime(ParseTime(date, time));
    ShowClock(args, report);
}

void RunClock(Args& args, Report& report) {
    args.Done();
    // No value means no fixed time: the clock runs with the host's again.
    hostce::clock::SetDeviceLocalTime(std::nullopt);
    ShowClock(args, report);
}

constexpr Action kClockActionList[] = {
    {"set", "DATE TIME", SetClock},
    {"run", "", RunClock},
};

}  // namespace

// Without a word, clock runs ShowClock. The "action" field is left off here, so the JSON does not
// name the action.
const ActionTable kClockActions{kClockActionList, "action", "clock action", ShowClock};

}  // namespace emulator
