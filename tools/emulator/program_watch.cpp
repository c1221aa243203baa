// Watching Tagwright come up after a start.
#include "program_watch.h"

#include <string>

#include "emulator.h"
#include "hostce/utf.h"
#include "programs.h"

namespace emulator {

namespace {

// The limit for the whole start-up, not for one step of it: WatchStart measures it from its first
// poll, and splash progress does not extend it.
constexpr auto kStartLimit = std::chrono::seconds(90);  // generous: sanitizer builds start slowly

// The progress bar's position and range as the window tree reports them.
struct Progress {
    int64_t pos = 0, high = 0;
    bool operator==(const Progress&) const = default;
};
// Reads the position and range from the bar's nested "progress" object, with the flat
// "progress_pos" and "progress_high" fields as fallbacks. None means that the tree holds no bar,
// which is different from a bar standing at 0.
std::optional<Progress> SplashProgress(const Json& tree) {
    const Json* bar = FindById(tree, kProgressBar);
    if (!bar) return std::nullopt;
    const Json& p = (*bar)["progress"];
    return Progress{p["pos"].AsInt((*bar)["progress_pos"].AsInt()), p["high"].AsInt((*bar)["progress_high"].AsInt())};
}

std::string ProgressBar(const Progress& p) {
    const int width = 20;
    // Multiplies before dividing, since pos / high alone would truncate to 0 until the bar is
    // full: 3 of 8 gives 60 / 8 = 7 marks. A range of 0 draws an empty bar instead of dividing by
    // zero.
    int filled = p.high > 0 ? int(p.pos * width / p.high) : 0;
    return "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "] " +
           std::to_string(p.pos) + "/" + std::to_string(p.high);
}

}  // namespace

// Polls every 25 ms until the lambda returns true. The outcome starts as TimedOut and keeps that
// value unless a poll decides otherwise. The caller must set w.pid and w.ended first; w.box is
// filled only for InMessageBox.
StartOutcome WatchStart(StartWatch& w, Report& report) {
    StartOutcome outcome = StartOutcome::TimedOut;
    Json progress_seen = Json::MakeArray();
    std::optional<Progress> last_progress;
    std::string last_tree;
    WaitFor(
        [&] {
            // Asked before the tree, because a program that has ended gives no tree and the poll
            // would then return false until the limit.
            if (w.ended()) {
                outcome = StartOutcome::Ended;
                return true;
            }
            auto tree = WindowTree(w.pid);
            if (!tree) return false;
            // The first progress differs from the empty last_progress, so it is reported too.
            // After that, only a change of position or range adds a line, not each poll.
            if (auto p = SplashProgress(*tree); p && p != last_progress) {
                last_progress = p;
                progress_seen.Push(p->pos);
                report.Line("  splash " + ProgressBar(*p));
            }
            // Checked before the test for Up, so a box open over the settled main dialog still
            // counts as waiting. The box is copied because the pointer leads into this poll's
            // tree.
            if (const Json* box = FindOpenBox(*tree)) {
                w.box = *box;
                outcome = StartOutcome::InMessageBox;
                return true;
            }
            // Up: the main status dialog is there, the splash is gone, and two looks in a row
            // agree (its thread has settled).
            std::string dump = tree->Dump();
            bool up = FindById(*tree, kExitButton) && !FindById(*tree, kProgressBar) && dump == last_tree;
            last_tree = dump;
            if (up) outcome = StartOutcome::Up;
            return up;
        },
        kStartLimit, std::chrono::milliseconds(25));
    // Set for a time-out as well, so the progress is in the report before FollowStartUp throws.
    report.Set("splash_progress", std::move(progress_seen));
    return outcome;
}

void FollowStartedTagwright(int pid, Report& report) {
    report.Line("Tagwright started (pid " + std::to_string(pid) + ")");
    FollowStartUp(pid, report);
}

// False also when the program does not answer, so false alone does not prove that the main dialog
// is up.
bool StartingUp(int pid) {
    auto tree = WindowTree(pid);
    return tree && !FindById(*tree, kExitButton);
}

void FollowStartUp(int pid, Report& report) {
    StartWatch w;
    w.pid = pid;
    w.ended = [pid] { return ProgramEnded(pid); };
    StartOutcome outcome = WatchStart(w, report);
    Json tagwright;
    tagwright.Set("pid", pid);
    switch (outcome) {
        case StartOutcome::Up:
            tagwright.Set("state", "running");
            report.Line(RunningLine(pid));
            break;
        case StartOutcome::InMessageBox:
            tagwright.Set("state", "message-box");
            // The box has a value here: WatchStart stores it before it chooses this outcome.
            tagwright.Set("box", *w.box);
            report.Line("Tagwright waits in a message box: " + Quoted(hostce::ToUtf16(BoxText(*w.box))));
            break;
        case StartOutcome::Ended: {
            auto run = FindRun(pid);
            tagwright.Set("state", "ended");
            // A program can count as ended without any run record, or with one that lacks an exit
            // code. Both give a null exit code here and leave the code out of the line below.
            tagwright.Set("exit_code", run && run->exit_code ? Json(*run->exit_code) : Json());
            report.Line("Tagwright (pid " + std::to_string(pid) + ") ended" +
                        (run && run->exit_code ? " with exit code " + std::to_string(*run->exit_code) : ""));
            break;
        }
        // Leaves before "tagwright" is set, so a time-out reports no state for the program.
        case StartOutcome::TimedOut: throw CommandError("Tagwright neither came up nor ended in time");
    }
    report.Set("tagwright", std::move(tagwright));
}

}  // namespace emulator
