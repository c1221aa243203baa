// The data format page (template 1500), the sheet's fourth tab: which of the three element
// slots (prefix, suffix 1, suffix 2) are in use, and what each holds.
//
// Contract: user-interface thread only. Every command stores the changed format or element
// code, writes the nine GPS, date and time flags, and opens or closes the GPS device so that
// it is open exactly while a GPS flag is set (through OpenGpsDevice and CloseGpsDevice, under
// the GPS lock, so a scan never uses a handle being closed). The initialisation writes nothing
// and leaves the GPS device alone.
#pragma once

#include <windows.h>

#define FORMAT_CHOICES 8
#define ELEMENT_CHOICES 9

BOOL CALLBACK DataFormatPageProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// Enables the labels and shows the lists of the slots that DataFormat (0 to 7) turns on, and
// clears the GPS, date and time flags of the slots it turns off; then sets the flag of every
// visible list whose selection is the GPS position, the date or the time. A DataFormat above
// 7 leaves labels, lists and flags as they are. Only memory changes, not the registry.
void ApplyDataFormat(HWND hDlg);
