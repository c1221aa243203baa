// Installation and removal through the setup DLL's hooks.
#include "install_flow.h"

#include "hostce/process.h"
#include "hostce/utf.h"
#include "installer_log.h"
#include "package_files.h"

namespace installer {
namespace {

// The programs a hook started since `before` starts were recorded.
void LogStarts(size_t before) {
    // The list is read again after the hook, and `before` is the index of the first new start:
    // with 2 recorded before and 5 now, entries 2 to 4 are logged.
    auto starts = hostce::ProcessStarts();
    for (size_t i = before; i < starts.size(); ++i) {
        std::string path = hostce::ToUtf8(starts[i].image);
        LogStep(starts[i].started ? kStartedProgram + std::to_string(starts[i].pid) + " " + path
                                  : "could not start " + path + " (error " + std::to_string(starts[i].error) + ")");
    }
}

// The name serves the record only; Install decides on the code itself.
const char* InstallInitName(codeINSTALL_INIT code) {
    return code == codeINSTALL_INIT_CONTINUE ? "codeINSTALL_INIT_CONTINUE"
           : code == codeINSTALL_INIT_CANCEL ? "codeINSTALL_INIT_CANCEL"
                                             : "an unknown code";
}

const char* UninstallInitName(codeUNINSTALL_INIT code) {
    return code == codeUNINSTALL_INIT_CONTINUE ? "codeUNINSTALL_INIT_CONTINUE"
           : code == codeUNINSTALL_INIT_CANCEL ? "codeUNINSTALL_INIT_CANCEL"
                                               : "an unknown code";
}

// Anything but the continue code stops the flow, as the installer knows no other.
Outcome RunRemoval(const Package& package, const SetupDll& dll) {
    // Each call is logged before it is made, so a hook that resets the device still leaves its
    // call in the record.
    LogStep("calling Uninstall_Init");
    codeUNINSTALL_INIT init = dll.uninstall_init(nullptr, package.install_dir.c_str());
    LogStep(std::string("Uninstall_Init returned ") + UninstallInitName(init));
    // This is the only way to Cancelled, and it comes before RemoveFiles, so callers can record
    // that nothing was removed.
    if (init != codeUNINSTALL_INIT_CONTINUE) return Outcome::Cancelled;
    RemoveFiles(package);
    LogStep("calling Uninstall_Exit");
    // The exit code is only logged: the files have been dealt with by now, so the outcome is Done
    // whatever the hook returns.
    codeUNINSTALL_EXIT exit = dll.uninstall_exit(nullptr);
    LogStep(exit == codeUNINSTALL_EXIT_DONE ? "Uninstall_Exit returned codeUNINSTALL_EXIT_DONE"
                                            : "Uninstall_Exit returned an unknown code");
    return Outcome::Done;
}

}  // namespace

Outcome Install(const Package& package, const SetupDll& dll) {
    // Asked once, before any step changes the device: the answer is passed to Install_Init and
    // later decides whether a removal comes first.
    bool previous = Installed(package);
    LogStep(std::string("calling Install_Init (previously installed: ") + (previous ? "yes" : "no") + ")");
    codeINSTALL_INIT init = dll.install_init(nullptr, TRUE, previous, package.install_dir.c_str());
    LogStep(std::string("Install_Init returned ") + InstallInitName(init));
    if (init != codeINSTALL_INIT_CONTINUE) {
        LogStep("installation cancelled: nothing placed");
        return Outcome::Cancelled;
    }
    if (previous) {
        LogStep("removing the previous installation");
        // The uninstall hooks called here are those of the setup DLL passed in for the new
        // package. Install_Init has already run at this point, but nothing is placed yet.
        if (RunRemoval(package, dll) == Outcome::Cancelled) {
            LogStep("installation cancelled: the previous installation stays");
            return Outcome::Cancelled;
        }
    }
    // Failures do not stop the installation; they are counted by kind and handed to Install_Exit.
    Failures failed = PlaceFiles(package);
    LogStep("calling Install_Exit");
    // Counted right before the hook, so that LogStarts lists what was started from Install_Exit on
    // and leaves out earlier starts.
    size_t starts = hostce::ProcessStarts().size();
    // The two zeros stand in the places for failed registry keys and values, between the files and
    // the shortcuts.
    codeINSTALL_EXIT exit = dll.install_exit(nullptr, package.install_dir.c_str(), WORD(failed.folders),
                                             WORD(failed.files), 0, 0, WORD(failed.shortcuts));
    LogStep(exit == codeINSTALL_EXIT_DONE ? "Install_Exit returned codeINSTALL_EXIT_DONE"
                                          : "Install_Exit returned an unknown code");
    LogStarts(starts);
    LogStep("installation complete");
    return Outcome::Done;
}

Outcome Remove(const Package& package, const SetupDll& dll) {
    if (RunRemoval(package, dll) == Outcome::Cancelled) {
        LogStep("removal cancelled: nothing removed");
        return Outcome::Cancelled;
    }
    LogStep("removal complete");
    return Outcome::Done;
}

}  // namespace installer
