// Running programs of the device and what their screens show, through the program record and
// cross-process automation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hostce/program_record.h"
#include "hostce/remote_automation.h"
#include "json.h"

namespace emulator {

constexpr char kTagwright[] = "Tagwright";
constexpr char kInstaller[] = "wceload";  // the CAB installer stand-in, as the device names it
constexpr char16_t kInstallerPath[] = u"\\Windows\\wceload.exe";
constexpr char kHomeScreen[] = "REVozo";  // the maker's home screen stand-in
constexpr char16_t kHomeScreenPath[] = u"\\Windows\\REVozo.exe";
constexpr int kExitButton = 1052;     // the main status dialog's exit button
constexpr int kProgressBar = 1003;    // the splash dialog's progress bar

std::vector<hostce::ProgramRun> RunningPrograms();
// Whether a recorded program name ("Tagwright.exe", "Tagwright") is the program `name`.
bool IsProgram(const std::string& run_name, const std::string& name);
// Whether a CE path ("\\Program Files\\Tagwright\\Tagwright.exe") is of the program `name`.
bool IsProgramPath(const std::string& ce_path, const std::string& name);
std::optional<hostce::ProgramRun> RunningProgram(const std::string& name);
std::optional<hostce::ProgramRun> FindRun(int pid);
// Whether the program started as `pid` has ended (also when it ended before it could record
// its start).
bool ProgramEnded(int pid);
std::string RunStateName(hostce::RunState state);
Json RunJson(const hostce::ProgramRun& run);

// One automation command in the program; CommandError when it does not answer.
std::string Execute(int pid, const std::string& command);
// Runs `command` in each serving program until one replies "ok"; the pid that did, or none
// with the refusal that says most in *refusal (a program's reason why it could not, before
// another program's "no such ...").
std::optional<int> ExecuteInAny(const std::string& command, std::string* refusal);

// The program's top-level windows as JSON (front first), none when it does not serve.
std::optional<Json> WindowTree(int pid);
// A window (top-level or control) with this id anywhere in the trees; null when none.
const Json* FindById(const Json& windows, int id);
// The first window of this class (the sheet's tab strip, kTabStripClass); null when none.
const Json* FindByClass(const Json& windows, const std::string& class_name);
constexpr char kTabStripClass[] = "SysTabControl32";
// The program's open message box, null when none.
const Json* FindOpenBox(const Json& windows);
// The text a message box shows (its window text is its caption).
std::string BoxText(const Json& box);

// The program whose window is in front (the device's foreground window), if one is.
std::optional<hostce::automation::ServingProgram> ProgramInFront();
// What a Tagwright that came up shows: its main status dialog in front, or (started minimised)
// behind the window in front.
std::string RunningLine(int pid);

// The plain-text picture of every running program's windows, and the same as JSON; both say
// which program's window is in front (the device's foreground window): "in front: NAME (pid
// N)" or "in front: no program", and "in_front" {"pid","program"} or null.
std::string ScreenText();
Json ScreenJson();

}  // namespace emulator
