// The package's files on the device's file root.
#include "package_files.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include "hostce/ce_paths.h"
#include "hostce/utf.h"
#include "installer_log.h"

namespace fs = std::filesystem;

namespace installer {
namespace {

// Turns a package's CE paths into host paths and creates or deletes what lies there, taking
// filesystem errors as codes. PlaceFiles makes the folders first, then copies the files and writes
// the shortcut through Place; it counts failures and carries on, so one bad file does not stop the
// rest. RemoveFiles takes the installation folder last, once its files are gone.
bool MakeFolder(const std::u16string& path) {
    auto host = hostce::CePathToHost(path);
    std::error_code ec;
    // create_directories returns false for a folder that already exists, so only the error code
    // decides.
    return host && (fs::create_directories(*host, ec), !ec);
}

// Written under a temporary name and renamed into place, so that a running program keeps its
// file and nobody sees half a file.
bool Place(const fs::path& target, const std::function<bool(const fs::path&)>& write) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    fs::path temporary = target;
    // Keeping the temporary beside the target lets the rename work within one directory.
    temporary += ".installing";
    if (!write(temporary)) return false;
    fs::rename(temporary, target, ec);
    return !ec;
}

bool PlaceFile(const PackageFile& file) {
    auto target = hostce::CePathToHost(file.path);
    return target && Place(*target, [&](const fs::path& temporary) {
               std::error_code ec;
               return fs::copy_file(file.built, temporary, fs::copy_options::overwrite_existing, ec) && !ec;
           });
}

// The platform's shortcut format: the length of the quoted target, "#", the quoted target.
bool PlaceShortcut(const Package& package) {
    auto target = hostce::CePathToHost(package.shortcut);
    std::string quoted = "\"" + hostce::ToUtf8(package.shortcut_target) + "\"";
    return target && Place(*target, [&](const fs::path& temporary) {
               std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
               // The length counts UTF-8 bytes and both quotes: the 38-character target \Program
               // Files\Tagwright\Tagwright.exe gives 40.
               out << quoted.size() << '#' << quoted;
               return bool(out.flush());
           });
}

void Remove(const std::u16string& path) {
    auto host = hostce::CePathToHost(path);
    std::error_code ec;
    // remove returns false for a missing file as well as a failure, so only real deletions are
    // logged.
    if (host && fs::remove(*host, ec)) LogStep("removed " + hostce::ToUtf8(path));
}

}  // namespace

Failures PlaceFiles(const Package& package) {
    Failures failures;
    for (const auto& folder : package.folders)
        if (!MakeFolder(folder)) ++failures.folders;
    for (const auto& file : package.files) {
        bool placed = PlaceFile(file);
        failures.files += !placed;
        LogStep((placed ? "placed " : "could not place ") + hostce::ToUtf8(file.path));
    }
    bool placed = PlaceShortcut(package);
    failures.shortcuts += !placed;
    LogStep((placed ? "placed " : "could not place ") + hostce::ToUtf8(package.shortcut));
    return failures;
}

void RemoveFiles(const Package& package) {
    for (const auto& file : package.files) Remove(file.path);
    Remove(package.shortcut);
    auto folder = hostce::CePathToHost(package.install_dir);
    std::error_code ec;
    // is_empty gives false on an error such as a missing folder; a folder still holding other
    // files stays.
    if (folder && fs::is_empty(*folder, ec) && fs::remove(*folder, ec))
        LogStep("removed " + hostce::ToUtf8(package.install_dir));
}

}  // namespace installer
