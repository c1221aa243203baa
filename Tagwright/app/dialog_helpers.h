// What the program's dialogs and settings pages share: texts from the string table DLL and
// the empty menu bar of a full-screen dialog.
//
// Contract: user-interface thread only (the scratch string buffer is used at once and not kept).
#pragma once

#include <windows.h>

#define COUNT_OF(array) ((int)(sizeof(array) / sizeof((array)[0])))

// A control whose text is a string of the string table DLL.
typedef struct {
    int id;
    UINT stringId;
} CONTROL_TEXT;

// Loads string stringId of the string table DLL into the scratch string buffer and gives it
// to control id of hDlg.
void SetTextFromTable(HWND hDlg, int id, UINT stringId);
// The same for each control of a table, in table order.
void SetTextsFromTable(HWND hDlg, const CONTROL_TEXT* texts, int count);

// Creates the dialog's empty menu bar; its handle, or NULL when it could not be created.
HWND CreateEmptyMenuBar(HWND hDlg);
