// The emulator's subcommands and the helpers they share.
//
// Every subcommand acts on the device directory that TAGWRIGHT_DEVICE names (main sets it from
// --device before any platform call) and returns when its effect has happened. Waits are
// bounded in real time; device time may run faster (TAGWRIGHT_TIME_SCALE).
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cli.h"

namespace emulator {

using CommandFunction = void (*)(Args&, Report&);

// What a command needs of the device directory.
enum class DeviceUse {
    Handheld,  // a handheld made by init (every command but the three below)
    Makes,     // init: a missing or empty directory, or a handheld to reset
    Own,       // demo, soak: a temporary handheld of their own; --device does not apply
};

// A command's second-level action (tag add, hw fault): its word, the words after it, what it does.
struct Action {
    const char* name;
    const char* arguments;  // empty when it takes none
    CommandFunction run;
};

// A command made of actions, as the command table is made of commands.
struct ActionTable {
    std::span<const Action> actions;
    const char* missing;  // what the action's word is called when it is missing: "action"
    const char* unknown;  // what an unknown word is called: "tag action", "hardware"
    CommandFunction without = nullptr;  // runs when no word is given; else the word is needed
    bool reported = false;              // the JSON document's "action" holds the word
};

// Runs the action the next word names. Bad input: a missing word ("missing action (add, remove,
// clear or list)"), an unknown one ("unknown tag action 'x' (add, remove, clear or list)").
void RunAction(const ActionTable& table, Args& args, Report& report);
// The command's words: "tag add ID [--from-read N] | remove ID | clear | list", in brackets
// after the name when no action is needed.
std::string ActionSynopsis(const char* command, const ActionTable& table);

struct Command {
    const char* name;
    const char* usage;  // empty for hidden commands; after the action synopsis when it has actions
    CommandFunction run;  // null when the actions run it
    DeviceUse device = DeviceUse::Handheld;
    const ActionTable* actions = nullptr;
};

// The subcommand of this name, null when there is none.
const Command* FindCommand(const std::string& name);
// Runs the command on its words (its actions choose, when it has them).
void Perform(const Command& command, Args& args, Report& report);

// Marks every inherited or opened descriptor close-on-exec: the programs we start outlive us
// and must hold none of ours (a caller's pipe, a listening socket).
void KeepDescriptorsFromChildren();

// Polls `done` every `poll` until it holds or `timeout` of real time has passed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
             std::chrono::milliseconds poll = std::chrono::milliseconds(10));

// The program file of this emulator (for starting the listener).
std::string SelfPath();

// A DWORD value of HKEY_LOCAL_MACHINE as the programs read it: `fallback` when the key or the
// value cannot be read.
uint32_t MachineDword(const char16_t* key, const char16_t* name, uint32_t fallback);

// Device commands (device_commands.cpp, files_command.cpp).
void InitCommand(Args& args, Report& report);
extern const ActionTable kRegActions;
extern const ActionTable kFilesActions;
// Installation commands (installation_commands.cpp).
void InstallCommand(Args& args, Report& report);
void UninstallCommand(Args& args, Report& report);
// Handheld commands (handheld_commands.cpp).
void RebootCommand(Args& args, Report& report);
void HomeCommand(Args& args, Report& report);
extern const ActionTable kClockActions;
// Program commands (program_commands.cpp).
void StartCommand(Args& args, Report& report);
void StopCommand(Args& args, Report& report);
// Screen commands (screen_commands.cpp).
void ScreenCommand(Args& args, Report& report);
void TapCommand(Args& args, Report& report);
void PickCommand(Args& args, Report& report);
void TabCommand(Args& args, Report& report);
void OkCommand(Args& args, Report& report);
void AnswerCommand(Args& args, Report& report);
void TurnCommand(Args& args, Report& report);
// The live handheld's page (live_page.cpp).
void ServeCommand(Args& args, Report& report);
// Hardware commands (hardware_commands.cpp, hw_command.cpp).
void PressCommand(Args& args, Report& report);
extern const ActionTable kTagActions;
extern const ActionTable kGpsActions;
extern const ActionTable kPowerActions;
extern const ActionTable kHwActions;
// The reader faults `hw fault` arms, by name ("device", ..., "tag-read"), and those armed now
// (as `hw` shows them).
std::vector<std::string> ReaderFaultNames();
Json ArmedFaultsJson();
// Record commands (record_commands.cpp).
void TypedCommand(Args& args, Report& report);
void LogCommand(Args& args, Report& report);
void BoxesCommand(Args& args, Report& report);
void SoundsCommand(Args& args, Report& report);
void EventsCommand(Args& args, Report& report);
// The event listener (listener.cpp), the demo (demo.cpp) and the soak (soak.cpp).
void ListenCommand(Args& args, Report& report);
void DemoCommand(Args& args, Report& report);
void SoakCommand(Args& args, Report& report);

}  // namespace emulator
