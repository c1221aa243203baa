// Where Tagwright's Start Menu shortcut and its program lie: below the platform's special
// folders, or below fixed folders when a folder query fails.
#pragma once

#include <windows.h>

// Write the path, terminated, into szPath (MAX_PATH characters). hwndOwner: the installer's
// parent window, owner of the folder query.
void BuildShortcutPath(HWND hwndOwner, LPWSTR szPath);
void BuildProgramPath(HWND hwndOwner, LPWSTR szPath);
