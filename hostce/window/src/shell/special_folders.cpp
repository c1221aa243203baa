// The shell's special folders: SHGetSpecialFolderPath for the folders the system asks about,
// and the record of the queries.
#include <shlobj.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "ce/kernel.h"
#include "hostce/ce_paths.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/shell.h"
#include "resource/modules.h"

namespace {

// Answers queries for special folder paths and keeps a log of them. FolderPath looks first for an
// injected fault, then for a null buffer, and then prefers a path given through SetSpecialFolder
// over the built-in ones. SHGetSpecialFolderPath wraps it and logs the outcome, so failed queries
// are recorded as well. One mutex guards both the log and the set paths, and a host reset empties
// both.
struct Queries {
    std::mutex mutex;
    std::vector<hostce::shell::FolderQuery> made;
    std::map<int, std::u16string> folders;  // set by a test: these instead of the device's
};

Queries& Q() {
    // Allocated once and never deleted, so the pointer held by the reset callback stays valid for
    // the life of the process.
    static auto* queries = [] {
        auto* q = new Queries;
        hostce::RegisterHostReset("folder queries", [q] {
            std::lock_guard<std::mutex> lock(q->mutex);
            q->made.clear();
            q->folders.clear();
        });
        return q;
    }();
    return *queries;
}

const char16_t* KnownFolder(int folder) {
    switch (folder) {
    case CSIDL_PROGRAMS: return u"\\Windows\\Start Menu\\Programs";
    case CSIDL_PROGRAM_FILES: return u"\\Program Files";
    default: return nullptr;
    }
}

BOOL FolderPath(LPWSTR lpszPath, int nFolder, BOOL fCreate) {
    uint32_t error = 0;
    if (hostce::ShouldFail("SHGetSpecialFolderPath", &error)) {
        SetLastError(error ? error : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (!lpszPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string set_path;
    {
        std::lock_guard<std::mutex> lock(Q().mutex);
        auto it = Q().folders.find(nFolder);
        // Copied under the lock, because a reset or another SetSpecialFolder could replace the
        // string while it is being read below.
        if (it != Q().folders.end()) set_path = it->second;
    }
    const char16_t* path = set_path.empty() ? KnownFolder(nFolder) : set_path.c_str();
    if (!path) {
        hostce::ReportNotImplemented(("SHGetSpecialFolderPath of folder " + std::to_string(nFolder)).c_str());
        return FALSE;
    }
    if (fCreate) {
        std::error_code ec;
        auto host = hostce::CePathToHost(path);
        // The comma expression creates the directories and then tests ec alone: create_directories
        // returns false for a folder that already exists, which is no failure here.
        if (!host || (std::filesystem::create_directories(*host, ec), ec)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
    }
    int i = 0;
    for (; path[i]; ++i) lpszPath[i] = path[i];
    lpszPath[i] = 0;
    return TRUE;
}

}  // namespace

EXTERN_C BOOL WINAPI SHGetSpecialFolderPath(HWND hwndOwner, LPWSTR lpszPath, int nFolder, BOOL fCreate) {
    BOOL result = FolderPath(lpszPath, nFolder, fCreate);
    // Locked only after FolderPath has returned, since it takes the same non-recursive mutex
    // itself.
    std::lock_guard<std::mutex> lock(Q().mutex);
    Q().made.push_back({hwndOwner, nFolder, fCreate, result});
    return result;
}

namespace hostce::shell {

void SetSpecialFolder(int folder, std::u16string path) {
    std::lock_guard<std::mutex> lock(Q().mutex);
    Q().folders[folder] = std::move(path);
}

std::vector<FolderQuery> FolderQueries() {
    std::lock_guard<std::mutex> lock(Q().mutex);
    return Q().made;
}

}  // namespace hostce::shell
