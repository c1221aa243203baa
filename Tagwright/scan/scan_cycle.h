// The scan cycle: one whole scan from waking the RFID module to the typed record and feedback.
//
// Contract:
//  - The output lock and the GPS lock (app/program_locks.h) exist while scans can run.
//  - RunScan(owner, editBox): owner (or none) owns the read-error message box; with an edit
//    box the result is shown there (WM_SETTEXT) instead of being typed. Runs on the calling
//    thread and returns when the scan, its message boxes and its feedback are over. It holds
//    the module lock (g_csModule, which must exist) from its first step through the read loop
//    and never afterwards; the assembly and delivery of a record hold the output lock, so two
//    scans on different threads never mix their records in the output buffer.
//  - The GPS lock guards g_hGpsDevice: whoever opens or closes the GPS device holds it, and
//    FormatGpsPosition holds it while it uses the handle.
//  - AppendElement, FormatGpsPosition and FormatCoordinate are the steps of the assembly, run by
//    RunScan under the output lock; callers elsewhere must hold it too.
//  - Announces each scan to other applications through "RfidBeginScan" (after the wake) and
//    "RfidEndScan" (last step; event data 1 tag read, 2 no tag, 3 read error).
#pragma once

#include <windows.h>

#include "app/program_locks.h"

#define OUTPUT_BUFFER_CHARS 500
#define GPS_TEXT_CHARS 260

// The record assembled by the last scan that read a tag.
extern WCHAR g_szOutput[OUTPUT_BUFFER_CHARS];
// The text of the last FormatGpsPosition, empty before the first.
extern WCHAR g_szGpsText[GPS_TEXT_CHARS];

void RunScan(HWND owner, HWND editBox);

// Appends the element `elementCode` of the slot `mask` (4 prefix, 1 suffix 1, 2 suffix 2) when
// DataFormat has the slot's bit. A text element that does not fit is cut at the buffer's end;
// the position never passes OUTPUT_BUFFER_CHARS - 1.
void AppendElement(DWORD mask, DWORD elementCode, const SYSTEMTIME* localTime, DWORD* position, HWND editBox);
// Fills g_szGpsText from the GPS device in the GPS display format, or string 4035 without a fix.
int FormatGpsPosition(void);
// Writes the magnitude of value (degrees) as "d m.mmmmmm" (format 1) or "d m s.ssss" (others).
void FormatCoordinate(double value, LPWSTR text, size_t textChars);

BOOL CALLBACK FeedbackDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
