// Placing a package's folders, files and shortcut on the device, and removing them again.
// Each file or shortcut placed or removed is a step of the installer's record.
#pragma once

#include "tagwright_package.h"

namespace installer {

// What could not be placed, as Install_Exit is told.
struct Failures {
    unsigned folders = 0;
    unsigned files = 0;
    unsigned shortcuts = 0;
};

Failures PlaceFiles(const Package& package);
// Removes the files and the shortcut, then the installation folder when it is left empty.
void RemoveFiles(const Package& package);

}  // namespace installer
