// Running programs and their windows.
#include "programs.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <windows.h>

#include "cli.h"
#include "hostce/process_identity.h"
#include "hostce/remote_automation.h"
#include "hostce/window.h"
#include "hostce/window_directory.h"

namespace emulator {

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;  // the static that shows a message box's text

// The window list inside a program's "json" reply (a bare list, or an object holding one).
const Json& WindowList(const Json& reply) { return reply.IsArray() ? reply : reply["windows"]; }

// Searches depth first: a window is tested before its children, and its whole subtree before its
// next sibling. With the front window listed first, the match nearest the front wins. The result
// points into `windows`, so the caller must keep that tree alive while using it.
template <class Match>
const Json* FindWindow(const Json& windows, const Match& match) {
    for (const auto& w : WindowList(windows).AsArray()) {
        if (match(w)) return &w;
        if (const Json* found = FindWindow(w["children"], match)) return found;
    }
    return nullptr;
}

}  // namespace

// Copies the runs still marked Running, in the order of the record; ended and died runs are left
// out.
std::vector<hostce::ProgramRun> RunningPrograms() {
    std::vector<hostce::ProgramRun> running;
    for (auto& run : hostce::ProgramRuns())
        if (run.state == hostce::RunState::Running) running.push_back(run);
    return running;
}

bool IsProgram(const std::string& run_name, const std::string& name) {
    // Recorded as the file was started: "Tagwright.exe" when installed by copy.
    std::string stem = std::filesystem::path(run_name).stem().string();
    // The sizes must be compared first, because std::equal reads as many characters from `name` as
    // the stem has. Only the recorded name loses its extension, so `name` has to come without one.
    return stem.size() == name.size() && std::equal(stem.begin(), stem.end(), name.begin(), [](char a, char b) {
               // The cast matters for characters above 127: std::tolower is undefined for negative
               // values other than EOF.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool IsProgramPath(const std::string& ce_path, const std::string& name) {
    // Without a backslash, rfind gives npos, and npos + 1 wraps to 0, so a bare file name is taken
    // whole. "\\Windows\\wceload.exe" is cut to "wceload.exe".
    return IsProgram(ce_path.substr(ce_path.rfind('\\') + 1), name);
}

// With several runs of the same program, the first one in the record is returned.
std::optional<hostce::ProgramRun> RunningProgram(const std::string& name) {
    for (auto& run : RunningPrograms())
        if (IsProgram(run.name, name)) return run;
    return std::nullopt;
}

std::optional<hostce::ProgramRun> FindRun(int pid) {
    std::optional<hostce::ProgramRun> found;
    for (auto& run : hostce::ProgramRuns())
        if (run.pid == pid) found = run;  // the newest run of a reused pid
    return found;
}

bool ProgramEnded(int pid) {
    auto run = FindRun(pid);
    // The record decides when there is one, and a run that died counts as ended too. Without a
    // record, the process itself is asked: if it has a start time, it is alive and has just not
    // recorded its start yet.
    return run ? run->state != hostce::RunState::Running : !hostce::ProcessStartTime(pid);
}

std::string RunStateName(hostce::RunState state) {
    switch (state) {
        case hostce::RunState::Running: return "running";
        case hostce::RunState::Ended: return "ended";
        case hostce::RunState::Died: return "died";
    }
    return "unknown";
}

Json RunJson(const hostce::ProgramRun& run) {
    Json j;
    j.Set("pid", run.pid);
    j.Set("name", run.name);
    j.Set("state", RunStateName(run.state));
    // Null when no exit code is recorded, so the key is there for running programs too.
    j.Set("exit_code", run.exit_code ? Json(*run.exit_code) : Json());
    return j;
}

// Only silence throws. A reply that is an error text is returned like any other, and the caller
// has to look at it.
std::string Execute(int pid, const std::string& command) {
    auto reply = hostce::automation::ExecuteIn(pid, command);
    if (!reply) throw CommandError("program " + std::to_string(pid) + " did not answer '" + command + "'");
    return *reply;
}

// Stops at the first "ok", so later programs never get the command. After the replies "error: no
// X", "error: disabled" and "error: no X", *refusal holds "error: disabled": the first fills the
// empty string, the second replaces it, the third is passed over. On success it may still hold an
// earlier program's refusal, so read it only when no pid is returned.
std::optional<int> ExecuteInAny(const std::string& command, std::string* refusal) {
    refusal->clear();
    for (const auto& program : hostce::automation::ServingPrograms()) {
        auto reply = hostce::automation::ExecuteIn(program.pid, command);
        // A program that does not answer is passed over and leaves no refusal.
        if (!reply) continue;
        if (*reply == "ok") return program.pid;
        // A program that has the target says more than one that has none ("error: no ...").
        if (refusal->empty() || reply->rfind("error: no ", 0) != 0) *refusal = *reply;
    }
    return std::nullopt;
}

// Each call asks the program anew, so two calls can show different states. Pointers found in one
// tree belong to that tree only.
std::optional<Json> WindowTree(int pid) {
    auto reply = hostce::automation::ExecuteIn(pid, "json");
    if (!reply) return std::nullopt;
    return Json::Parse(*reply);
}

const Json* FindById(const Json& windows, int id) {
    return FindWindow(windows, [id](const Json& w) { return w["id"].AsInt() == id; });
}

const Json* FindByClass(const Json& windows, const std::string& class_name) {
    return FindWindow(windows, [&](const Json& w) { return w["class"].AsString() == class_name; });
}

const Json* FindOpenBox(const Json& windows) {
    return FindWindow(windows, [](const Json& w) { return w["kind"].AsString() == "message box"; });
}

std::string BoxText(const Json& box) {
    // Searches the box's children rather than the box, so its own entry, whose text is the
    // caption, cannot match. A box without that static gives an empty text.
    const Json* text = FindById(box["children"], kMessageBoxTextId);
    return text ? (*text)["text"].AsString() : "";
}

// Also none when the foreground window belongs to a program that does not serve automation.
std::optional<hostce::automation::ServingProgram> ProgramInFront() {
    auto front = hostce::windows::Foreground();
    if (!front) return std::nullopt;
    for (const auto& program : hostce::automation::ServingPrograms())
        if (program.pid == front->pid) return program;
    return std::nullopt;
}

std::string RunningLine(int pid) {
    auto front = ProgramInFront();
    if (front && front->pid == pid) return "Tagwright runs; its main status dialog is up";
    // Reached for any front program other than `pid`, and also when none is found, which the line
    // words as "no program".
    return "Tagwright runs behind the window in front (" + (front ? front->name : std::string("no program")) +
           "): it started minimised";
}

std::string ScreenText() {
    std::ostringstream out;
    auto size = hostce::window::DeviceScreen();
    out << "screen " << size.width << 'x' << size.height << '\n';
    auto front = ProgramInFront();
    out << "in front: " << (front ? front->name + " (pid " + std::to_string(front->pid) + ")" : "no program") << '\n';
    for (const auto& program : hostce::automation::ServingPrograms()) {
        auto picture = hostce::automation::ExecuteIn(program.pid, "list");
        // A program that does not answer gets no section, though the "in front" line above may
        // still name it.
        if (!picture) continue;
        out << program.name << " (pid " << program.pid << ")\n";
        // The program's picture starts with its own "screen" line.
        std::istringstream lines(*picture);
        std::string line;
        // Drops every line that begins with "screen ", not only the first, since the size is
        // already printed once at the top.
        while (std::getline(lines, line))
            if (line.rfind("screen ", 0) != 0) out << line << '\n';
    }
    return out.str();
}

Json ScreenJson() {
    Json screen;
    auto size = hostce::window::DeviceScreen();
    screen.Set("width", size.width);
    screen.Set("height", size.height);
    Json programs = Json::MakeArray();
    for (const auto& program : hostce::automation::ServingPrograms()) {
        auto tree = WindowTree(program.pid);
        if (!tree) continue;
        Json p;
        p.Set("pid", program.pid);
        p.Set("name", program.name);
        // Stores the bare list whichever form the reply had, so readers of "windows" need to
        // handle only one shape.
        p.Set("windows", WindowList(*tree));
        programs.Push(std::move(p));
    }
    screen.Set("programs", std::move(programs));
    // Stays null unless a program is found in front; its keys are set only then.
    Json in_front;
    if (auto front = ProgramInFront()) {
        in_front.Set("pid", front->pid);
        in_front.Set("program", front->name);
    }
    screen.Set("in_front", std::move(in_front));
    return screen;
}

}  // namespace emulator
