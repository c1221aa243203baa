// The demo: Tagwright's whole job on a fresh temporary handheld, step by step.
#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <windows.h>

#include "emulator.h"
#include "listener.h"
#include "programs.h"

namespace emulator {

namespace {

constexpr char kDemoTag[] = "E2003412DC03011912345678";

struct Step {
    const char* command;
    std::vector<std::string> args;
};

// Runs one command as a step; its report goes into the demo's.
Json RunStep(const Step& step, Report& demo) {
    demo.Line("");
    demo.Line("== " + std::string(step.command));
    Report report(step.command, demo.json());
    Args args(step.args);
    Perform(*FindCommand(step.command), args, report);
    return report.Data();
}

// The ScanButton setting as Tagwright reads it (default 0).
uint32_t ScanButtonSetting() { return MachineDword(u"Software\\Corvane\\Tagwright", u"ScanButton", 0); }

// Leaves nothing running on the demo's device.
void EndEverything() {
    for (const auto& run : RunningPrograms()) kill(run.pid, SIGKILL);
    StopListener();
}

// What a newcomer can try on the kept handheld, where Tagwright still runs.
void PrintNextSteps(const std::string& device, Report& demo) {
    demo.Line("Tagwright still runs on the kept handheld; try, in a shell:");
    demo.Line("  E=" + SelfPath() + " D=" + device);
    demo.Line("  $E --device $D serve                # the handheld live at http://127.0.0.1:8480/");
    demo.Line("  $E --device $D press 0              # another scan of the tag in the field");
    demo.Line("  $E --device $D screen --png screen.png");
    demo.Line("  $E --device $D stop && rm -r $D     # when done");
}

void Expect(bool ok, const std::string& what, std::vector<std::string>* failures, Report& demo) {
    demo.Line(std::string(ok ? "  as expected: " : "  NOT as expected: ") + what);
    if (!ok) failures->push_back(what);
}

// The picture of the main status dialog, as the handheld shows it.
Json WritePicture(const std::string& png, Report& demo) {
    Json picture = RunStep({"screen", {"--png", png}}, demo);
    demo.Set("picture", picture["png"]);
    return picture;
}

void RunDemo(Report& demo, bool keep, const std::string& png, std::vector<std::string>* failures) {
    Json steps = Json::MakeArray();
    steps.Push(RunStep({"init", {}}, demo));
    // The installation asks for the reboot its serial driver needs; the demo says Yes.
    Json install = RunStep({"install", {"--answer", "YES"}}, demo);
    steps.Push(install);
    Expect(install["installer"]["state"].AsString() == "reset" && install["boot"]["serial_driver"].AsString() == "up",
           "the installation rebooted the handheld, and its serial driver came up", failures, demo);
    // The title bar's button sends the main status dialog behind the home screen, which then
    // has the focus the scan types into (Tagwright types nothing into its own windows).
    for (const Step& step : {Step{"start", {}}, Step{"ok", {}},
                             Step{"tag", {"add", kDemoTag}}})
        steps.Push(RunStep(step, demo));
    std::string button = std::to_string(ScanButtonSetting());
    Json press = RunStep({"press", {button}}, demo);
    steps.Push(press);
    const auto& scans = press["scans"].AsArray();
    Expect(scans.size() == 1 && scans[0]["outcome"].AsInt() == 1, "one scan, RfidEndScan 1 (tag read)", failures, demo);
    // The settings are the defaults: no prefix and no suffix around the identifier.
    Expect(press["typed"].AsString() == kDemoTag, "typed record \"" + std::string(kDemoTag) + '"', failures, demo);
    // The window list was shown once, by start; now the picture of the same screen.
    steps.Push(WritePicture(png, demo));
    if (!keep) {
        Json stop = RunStep({"stop", {}}, demo);
        steps.Push(stop);
        Expect(stop["program"]["exit_code"].AsInt(-1) == 0, "Tagwright ended with exit code 0", failures, demo);
    }
    demo.Set("steps", std::move(steps));
}

}  // namespace

void DemoCommand(Args& args, Report& report) {
    bool keep = args.Flag("--keep");
    auto png = args.Option("--png");
    args.Done();
    report.Set("device", Json());
    report.Set("picture", Json());
    report.Set("steps", Json());
    std::string pattern = (std::filesystem::temp_directory_path() / "tagwright-demo-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw CommandError("cannot make a temporary device directory");
    // The picture outlives the handheld: beside its directory unless named.
    std::string picture = std::filesystem::absolute(png.value_or(pattern + "-main-status-dialog.png")).string();
    setenv("TAGWRIGHT_DEVICE", pattern.c_str(), 1);
    report.Set("device", pattern);
    report.Line("Tagwright demo on a fresh handheld in " + pattern);
    std::vector<std::string> failures;
    std::string error;
    try {
        RunDemo(report, keep, picture, &failures);
    } catch (const std::exception& e) {
        error = e.what();
    }
    bool running = keep && error.empty() && failures.empty();
    if (!running) EndEverything();
    if (!keep) std::filesystem::remove_all(pattern);
    report.Line("");
    report.Line(keep ? "kept the device directory " + pattern : "removed the device directory");
    if (!error.empty()) throw CommandError("demo step failed: " + error);
    if (!failures.empty()) throw CommandError("the demo did not go as expected: " + failures.front());
    report.Line("the demo went as expected; the main status dialog's picture is " + picture);
    if (running) PrintNextSteps(pattern, report);
}

}  // namespace emulator
