// cab-installer: the platform's CAB installer for Tagwright's CAB, as a device program.
// "install" installs it, "uninstall" removes it, each through the setup DLL's hooks.
// Exit code: 0 done, 1 cancelled by a hook, 2 a bad command line, 3 a setup DLL that cannot
// be loaded, 4 nothing installed to remove. A reset requested by a hook ends the installer
// with every other program of the device, and the device boots.
#include <string>

#include <windows.h>

#include "device/boot.h"
#include "hostce/utf.h"
#include "install_flow.h"
#include "installer_log.h"
#include "setup_dll.h"
#include "tagwright_package.h"

namespace {

constexpr int kDone = 0;
constexpr int kCancelled = 1;
constexpr int kBadCommand = 2;
constexpr int kNoSetupDll = 3;
constexpr int kNotInstalled = 4;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int) {
    std::string command = hostce::ToUtf8(lpCmdLine);
    if (command != "install" && command != "uninstall") return kBadCommand;
    device::boot::ResetOnRequest();
    const installer::Package& package = installer::TagwrightPackage();
    if (command == "uninstall" && !installer::Installed(package)) {
        installer::LogStep("Tagwright is not installed: nothing to remove");
        return kNotInstalled;
    }
    installer::SetupDll dll(package.setup_dll);
    if (!dll.loaded()) {
        installer::LogStep("cannot load the setup DLL: " + dll.error());
        return kNoSetupDll;
    }
    installer::Outcome outcome =
        command == "install" ? installer::Install(package, dll) : installer::Remove(package, dll);
    return outcome == installer::Outcome::Done ? kDone : kCancelled;
}
