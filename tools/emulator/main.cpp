// tagwright-emu: runs Tagwright's deliverables on a simulated handheld, one subcommand at a
// time, each on one device directory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "device_check.h"
#include "emulator.h"

namespace emulator {

namespace {

// Each usage says what the command does and when it returns.
const Command kCommands[] = {
    {"init", "init [--reset]             a fresh handheld in a missing or empty directory (--reset: make the\n"
             "                             handheld there a fresh one); returns once it has booted",
     InitCommand, DeviceUse::Makes},
    {"install", "install [--answer A]       install Tagwright's CAB through its setup DLL's hooks; returns when\n"
                "                             the flow ends or a hook waits in a message box (A: YES, NO or\n"
                "                             CANCEL answers them as they come)",
     InstallCommand},
    {"uninstall", "uninstall [--answer A]     remove Tagwright through the hooks; returns as install does",
     UninstallCommand},
    {"reboot", "reboot                     reset the handheld: every program ends; returns once it has booted",
     RebootCommand},
    {"home", "home                       the home screen's four entries, once it has taken every signal", HomeCommand},
    {"clock", "the handheld's clock (YYYY-MM-DD HH:MM:SS); set: it stands there for every\n"
              "                             program until run",
     nullptr, DeviceUse::Handheld, &kClockActions},
    {"files", "the handheld's files by CE path (\\Windows\\StartUp); get without FILE prints a\n"
              "                             text file",
     nullptr, DeviceUse::Handheld, &kFilesActions},
    {"start", "start                      start \\Windows\\Tagwright.exe as the shell would; returns when the\n"
              "                             main status dialog is up (or, started minimised, behind the window in\n"
              "                             front), it waits in a message box, or it ended; a running one comes\n"
              "                             to the front",
     StartCommand},
    {"stop", "stop [--kill]              tap the exit button (--kill: end it at once, as a crash would);\n"
             "                             returns when it has ended", StopCommand},
    {"screen", "screen [--png FILE]        every window of every running program and which is in front, or\n"
               "                             the screen's picture",
     ScreenCommand},
    {"tap", "tap ID | --at X Y          tap the control with this id, or what the picture shows there; returns\n"
            "                             when the program has handled the tap, or says why it was refused",
     TapCommand},
    {"pick", "pick ID INDEX              pick a list entry; returns as tap does", PickCommand},
    {"tab", "tab N                      switch the settings sheet to tab N, counted from 0 (0 scan button,\n"
            "                             1 test page, 2 scan time, 3 data format); returns as tap does",
     TabCommand},
    {"ok", "ok                         the title bar's button of the foreground window (OK, or X: to the\n"
           "                             back, the window behind comes to the front); returns as tap does",
     OkCommand},
    {"answer", "answer OK|YES|NO|CANCEL    answer the open message box; returns when it has closed and what it\n"
               "                             held up has gone on: a hook's flow as install, a scan to its end",
     AnswerCommand},
    {"turn", "turn                       portrait <-> landscape; returns when the windows have followed", TurnCommand},
    {"serve", "serve [--port N] [--address 127.0.0.1|::1]  the handheld live in a browser (port 8480; a port\n"
              "                             in use is refused); runs until Ctrl-C or until its device directory\n"
              "                             is removed",
     ServeCommand},
    {"press", "press N [--hold MS]        press hardware button N (0-3), held MS ms (at most 60000); returns\n"
              "                             when the scan it started has ended or waits in a message box, or at\n"
              "                             once when the program refused it (suspended) or discarded it (a scan\n"
              "                             was running)",
     PressCommand},
    {"tag", "the tags in the RFID field (ID: 1 to 128 hexadecimal digits, as many as the\n"
            "                             module's tag record holds)",
     nullptr, DeviceUse::Handheld, &kTagActions},
    {"gps", "the GPS receiver's fix (LAT -90 to 90, LON -180 to 180, in degrees)", nullptr,
     DeviceUse::Handheld, &kGpsActions},
    {"power", "a power transition (or raw message); returns when Tagwright's power watch\n"
              "                             has handled it (or waits in a message box)",
     nullptr, DeviceUse::Handheld, &kPowerActions},
    {"hw", "the hardware's state, or a change of it: the pod register, the flash region, a\n"
           "                             parameter's reported size, reader faults (device, serial, reader,\n"
           "                             memory, power-level, param N, text, default, wake, sleep, tag-read)\n"
           "                             until cleared or once",
     nullptr, DeviceUse::Handheld, &kHwActions},
    {"typed", "typed [--events]           what was typed into the input stream", TypedCommand},
    {"log", "log                        the device's debug output, one entry per debug line", LogCommand},
    {"boxes", "boxes                      message boxes shown and open", BoxesCommand},
    {"sounds", "sounds                     the beeps the programs made", SoundsCommand},
    {"events", "events                     scan events the listener saw", EventsCommand},
    {"reg", "the handheld's registry (KEY: HKLM\\... or HKCU\\...; TYPE: sz, expand_sz, dword,\n"
            "                             binary or multi_sz)",
     nullptr, DeviceUse::Handheld, &kRegActions},
    {"demo", "demo [--keep] [--png FILE] the whole job on a fresh temporary handheld; writes the picture of\n"
             "                             the main status dialog to FILE (else beside the handheld's directory);\n"
             "                             --keep leaves the handheld with Tagwright running",
     DemoCommand, DeviceUse::Own},
    {"soak", "soak [N] [--seed S] [--keep] [--trace]\n"
             "                             N scans (10000) of mixed use on a fresh temporary handheld, each\n"
             "                             checked; returns when all are done and checked",
     SoakCommand, DeviceUse::Own},
    {"listen", "", ListenCommand},
};

// A command's usage line: what stands in the table, after the synopsis its actions give.
std::string UsageOf(const Command& command) {
    // An entry without an action table carries its whole usage line, synopsis included, and an
    // empty usage marks a command that help does not show; both are returned as they stand.
    if (!command.actions || !*command.usage) return command.usage;
    // Descriptions start at this column in the hand-padded table entries, and generated synopses
    // have to line up with them: "init [--reset]" is 14 characters long, so 13 spaces follow it.
    constexpr size_t kDescriptionColumn = 27;
    std::string synopsis = ActionSynopsis(command.name, *command.actions);
    // A synopsis of 20 characters gets 7 spaces, one of 26 still gets a single space. From 27 on
    // no gap would remain, so the description moves to the next line.
    if (synopsis.size() < kDescriptionColumn) return synopsis + std::string(kDescriptionColumn - synopsis.size(), ' ') + command.usage;
    // The 2 extra spaces match the indent that PrintUsage and Help put before the first line only;
    // continuation lines in the table are padded to the same 29 columns.
    return synopsis + "\n" + std::string(kDescriptionColumn + 2, ' ') + command.usage;
}

constexpr char kVersion[] = "1.0";
constexpr char kUsageLine[] = "usage: tagwright-emu [--device DIR] [--json] COMMAND [ARGS]";

// The stream is a parameter because asked-for help goes to standard output, while the usage shown
// for a missing command goes to standard error.
void PrintUsage(std::ostream& out) {
    out << kUsageLine << "\n"
           "The device directory is --device, else $TAGWRIGHT_DEVICE, else ~/.tagwright/device.\n"
           "Each command returns once its effect has happened; --json prints one document (see the README).\n"
           "Exit status: 0 done, 1 cannot be done now (the error says why), 2 bad input.\n"
           "tagwright-emu help COMMAND shows one command; --version the emulator's version.\n"
           "Commands:\n";
    for (const auto& c : kCommands)
        if (*c.usage) out << "  " << UsageOf(c) << '\n';
}

// "help" or "help COMMAND".
void Help(const std::vector<std::string>& words, Report& report) {
    // The words still include "help" itself, so a size of 1 means that no command was named.
    if (words.size() == 1) {
        // PrintUsage writes straight to std::cout, past the report, so it may run only without
        // --json; otherwise plain text would mix with the JSON document.
        if (report.json()) {
            Json commands = Json::MakeArray();
            for (const auto& c : kCommands)
                if (*c.usage) commands.Push(Json().Set("name", c.name).Set("usage", UsageOf(c)));
            report.Set("commands", std::move(commands));
        } else {
            PrintUsage(std::cout);
        }
        return;
    }
    if (words.size() > 2) throw UsageError("help takes one command");
    const Command* command = FindCommand(words[1]);
    // A command with an empty usage gets the same error as one that does not exist, which keeps it
    // hidden here as well as in the list.
    if (!command || !*command->usage) throw UsageError("no command '" + words[1] + "' (see tagwright-emu help)");
    report.Set("name", command->name);
    report.Set("usage", UsageOf(*command));
    report.Line(std::string(kUsageLine) + "\n  " + UsageOf(*command));
}

// The device directory's checks; sets TAGWRIGHT_DEVICE for the platform, which reads it on its
// first call.
void ChooseDevice(const Command& command, const std::optional<std::string>& device) {
    // A command that makes its own device would silently ignore the option, so the combination is
    // refused as bad input before anything is created.
    if (device && command.device == DeviceUse::Own)
        throw UsageError(std::string(command.name) + " makes its own temporary device; --device does not apply");
    if (device && device->empty()) throw UsageError("--device needs a directory");
    // The path is made absolute so that it still means the same directory in a process with
    // another working directory. The final 1 lets --device override a TAGWRIGHT_DEVICE that is
    // already set.
    if (device) setenv("TAGWRIGHT_DEVICE", std::filesystem::absolute(*device).c_str(), 1);
    // This must come after the setenv, since the checks concern the directory just chosen.
    // Commands with DeviceUse::Own match neither branch and go unchecked.
    if (command.device == DeviceUse::Handheld) RequireHandheld();
    else if (command.device == DeviceUse::Makes) CheckUsableDirectory(ChosenDeviceDir());
}

// Expects at least one word, which Run ensures; words[0] is read without a check. Failures of the
// command become exit codes here: kExitUsage for a UsageError, kExitFailed for other standard
// exceptions, 0 for success.
int RunCommand(std::vector<std::string> words, bool json, const std::optional<std::string>& device) {
    std::string name = words[0] == "-h" || words[0] == "--help" ? "help" : words[0];
    // The report is built outside the try block because the handlers below finish it with the
    // error text.
    Report report(name, json);
    try {
        // help and --version are answered before a device is chosen, so they work where no
        // handheld exists. Neither is in kCommands, so FindCommand would not find them.
        if (name == "help") {
            Help(words, report);
        } else if (name == "--version") {
            report.Set("version", kVersion);
            report.Line(std::string("tagwright-emu ") + kVersion);
        } else {
            const Command* command = FindCommand(name);
            if (!command) throw UsageError("unknown command '" + name + "' (see tagwright-emu help)");
            // The device has to be settled before Perform, because the platform reads the
            // environment variable once, on its first call.
            ChooseDevice(*command, device);
            // The command's own name is dropped, so the handler sees only what follows it: "tap
            // --at 5 9" passes on "--at", "5" and "9".
            Args args(std::vector<std::string>(words.begin() + 1, words.end()));
            Perform(*command, args, report);
        }
    } catch (const UsageError& e) {
        // UsageError has its own handler ahead of the general one, so that callers can tell bad
        // input from a command that cannot be done now.
        report.Finish(e.what());
        return kExitUsage;
    } catch (const std::exception& e) {
        report.Finish(e.what());
        return kExitFailed;
    }
    report.Finish();
    return 0;
}

int Run(std::vector<std::string> words) {
    // The global options stand anywhere; a bad one is bad input, reported as the command's.
    bool json = std::find(words.begin(), words.end(), "--json") != words.end();
    // Args works on a copy of the words; words itself is refilled below with what the global
    // options leave over. The raw search for --json above has already fixed the output format in
    // case parsing --device throws.
    Args globals(words);
    std::optional<std::string> device;
    try {
        device = globals.Option("--device");
        json = globals.Flag("--json");
    } catch (const UsageError& e) {
        Report report("", json);
        report.Finish(e.what());
        return kExitUsage;
    }
    // After this loop the command stands first wherever the options were: "--json tap 5 --device
    // d" becomes "tap", "5".
    words.clear();
    while (auto w = globals.NextIfAny()) words.push_back(*w);
    // Covers an empty command line as well as one with nothing but global options. The long usage
    // text is left out under --json.
    if (words.empty()) {
        Report report("", json);
        if (!json) PrintUsage(std::cerr);
        report.Finish("no command given (see tagwright-emu help)");
        return kExitUsage;
    }
    return RunCommand(std::move(words), json, device);
}

}  // namespace

// Returns a pointer into the static table, valid for the whole run, or nullptr for an unknown
// name. The match is exact and case-sensitive, and entries with an empty usage are found too, so
// hidden commands can still be run.
const Command* FindCommand(const std::string& name) {
    for (const auto& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// Marks the descriptors open at this moment from 3 up to 1023 to close on exec; 0, 1 and 2 stay
// inheritable. It has to run before the first program is started, and descriptors opened later are
// not covered.
void KeepDescriptorsFromChildren() {
    // F_GETFD returns -1 for a number that is not open, which skips it. The flag is added to those
    // already set, so no other descriptor flag is lost.
    for (int fd = 3; fd < 1024; ++fd)
        if (int flags = fcntl(fd, F_GETFD); flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Polls until the condition holds or time is up. The condition is tested before the deadline, so
// it runs at least once even with a zero timeout, and once more after the last sleep. The wait can
// overrun by about one poll interval: with 50 ms and a poll of 20 ms the tests fall near 0, 20, 40
// and 60 ms, and false comes back at 60.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout, std::chrono::milliseconds poll) {
    // The steady clock keeps the limit right when the host's wall clock is changed during the
    // wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll);
    }
}

// Linux's /proc link names the running executable whatever argv[0] or the working directory is.
// read_symlink throws when the link cannot be read.
std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace emulator

int main(int argc, char** argv) {
    // A caller reading our output until its pipe closes must not wait for the programs we start.
    emulator::KeepDescriptorsFromChildren();
    // Skips argv[0], the program's own name, so that the first word can be the command.
    std::vector<std::string> words(argv + 1, argv + argc);
    return emulator::Run(std::move(words));
}
