// What Tagwright's CAB holds and where the installation places it: each file at the CE path
// where the deliverables look for it, the Start Menu shortcut, and the setup DLL.
#pragma once

#include <string>
#include <vector>

namespace installer {

struct PackageFile {
    std::string built;  // the host build of the file
    std::u16string path;  // its CE path on the device
};

struct Package {
    std::u16string install_dir;
    std::vector<std::u16string> folders;  // made before the files, in this order
    std::vector<PackageFile> files;
    std::u16string shortcut;         // CE path of the Start Menu shortcut
    std::u16string shortcut_target;  // the program it starts
    std::string setup_dll;           // the host build of CabHook
};

const Package& TagwrightPackage();

// Whether an installation of the package is present: its program is in the installation folder.
bool Installed(const Package& package);

}  // namespace installer
