// The shell's special folders: SHGetSpecialFolderPath for the folders the system asks about.
#include <shlobj.h>

#include <filesystem>
#include <system_error>

#include "ce/kernel.h"
#include "hostce/ce_paths.h"
#include "hostce/faults.h"
#include "resource/modules.h"

namespace {

// Answers special-folder queries from a fixed table of two folders and copies the path out as CE
// text. An injected failure is tested before the arguments, so it fails even a valid call. With
// fCreate the folder is made on the host first, and the caller's buffer is written only once that
// has worked.
const char16_t* FolderPath(int folder) {
    switch (folder) {
    case CSIDL_PROGRAMS: return u"\\Windows\\Start Menu\\Programs";
    case CSIDL_PROGRAM_FILES: return u"\\Program Files";
    default: return nullptr;
    }
}

}  // namespace

EXTERN_C BOOL WINAPI SHGetSpecialFolderPath(HWND, LPWSTR lpszPath, int nFolder, BOOL fCreate) {
    uint32_t error = 0;
    if (hostce::ShouldFail("SHGetSpecialFolderPath", &error)) {
        SetLastError(error ? error : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (!lpszPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const char16_t* path = FolderPath(nFolder);
    if (!path) {
        hostce::ReportNotImplemented(("SHGetSpecialFolderPath of folder " + std::to_string(nFolder)).c_str());
        return FALSE;
    }
    if (fCreate) {
        std::error_code ec;
        auto host = hostce::CePathToHost(path);
        // create_directories also returns false for a folder that already exists, so its result is
        // dropped and only ec decides.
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
