// Tagwright's entry with the maker's home screen: the "App1".."App4" values under
// "Software\\Corvane\\REVozo\\Apps", which hold the Start Menu shortcuts it shows, and its
// reload signal.
#pragma once

#include <windows.h>

// Sets "REVOZO_RELOAD", on which the home screen reads its entries again.
void SignalHomeScreen(void);
// Writes the shortcut path as "App4".
void RegisterShortcutEntry(LPCWSTR szShortcutPath);
// Empties every entry that holds exactly Tagwright's shortcut path, signalling the home screen
// once for each. hwndOwner: owner of the folder queries.
void ClearShortcutEntries(HWND hwndOwner);
