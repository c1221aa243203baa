// Host-side records and controls of the shell and its property sheets, for tests (never
// device code): every SHGetSpecialFolderPath of this process, in call order, failed ones
// included; the folders it answers with; the header of every PropertySheetW call; the page
// handles alive. Thread-safe; cleared by ResetHostState.
#pragma once

#include <string>
#include <vector>

#include <commctrl.h>

#include "ce/base.h"

namespace hostce::shell {

struct FolderQuery {
    HWND owner = nullptr;
    int folder = 0;
    BOOL create = FALSE;
    BOOL result = FALSE;
};
std::vector<FolderQuery> FolderQueries();

// The CE path SHGetSpecialFolderPath gives for `folder` in this process from now on, instead
// of the device's own ("\\Windows\\Start Menu\\Programs", "\\Program Files").
void SetSpecialFolder(int folder, std::u16string path);

// A PropertySheetW call's header as it was handed over.
struct SheetHeader {
    DWORD size = 0;
    DWORD flags = 0;
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
    bool caption = false;  // a caption was given
    UINT pages = 0;
    UINT start_page = 0;
    PFNPROPSHEETCALLBACK callback = nullptr;
};
std::vector<SheetHeader> SheetHeaders();

// Page handles made by CreatePropertySheetPageW and not given back yet (by a sheet or by
// DestroyPropertySheetPage).
size_t LivePropertySheetPages();

}  // namespace hostce::shell
