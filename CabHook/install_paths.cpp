// The shortcut and program paths, from the Programs and Program Files folders.
#include "install_paths.h"

#include <shlobj.h>
#include <strsafe.h>

// Asks the shell for a special folder, falls back to a fixed folder when the query fails, then
// appends the file's part. Both callers pass a suffix that begins with a backslash, because the
// join adds none.
static void BuildPath(HWND hwndOwner, int nFolder, LPCWSTR szFallbackFolder, LPCWSTR szFileInFolder, LPWSTR szPath)
{
    if (!SHGetSpecialFolderPath(hwndOwner, szPath, nFolder, FALSE))
        StringCchCopyW(szPath, MAX_PATH, szFallbackFolder);
    StringCchCatW(szPath, MAX_PATH, szFileInFolder);
}

void BuildShortcutPath(HWND hwndOwner, LPWSTR szPath)
{
    BuildPath(hwndOwner, CSIDL_PROGRAMS, TEXT("\\Windows\\Start Menu\\Programs"), TEXT("\\Tagwright.lnk"), szPath);
}

void BuildProgramPath(HWND hwndOwner, LPWSTR szPath)
{
    BuildPath(hwndOwner, CSIDL_PROGRAM_FILES, TEXT("\\Program Files"), TEXT("\\Tagwright\\Tagwright.exe"), szPath);
}
