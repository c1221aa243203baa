// The CAB installer's order. An installation: Install_Init, told whether a previous
// installation is present; when it continues and one is, the previous installation is removed
// first (Uninstall_Init, its files, Uninstall_Exit); then the package is placed and
// Install_Exit runs. A removal: Uninstall_Init, the files, Uninstall_Exit. A hook that
// cancels ends the flow at once, with nothing placed or removed. Each hook call and its result
// are steps of the installer's record. A hook may reset the device, which ends the flow where
// it stands.
#pragma once

#include "setup_dll.h"
#include "tagwright_package.h"

namespace installer {

enum class Outcome { Done, Cancelled };

Outcome Install(const Package& package, const SetupDll& dll);
Outcome Remove(const Package& package, const SetupDll& dll);

}  // namespace installer
