// The keystroke emitter: types wide text into the focused application as US-layout key strokes.
//
// TypeText sends exactly count characters of text (which need not be terminated; a character
// 0 inside the count is typed too) as keybd_event key downs and ups with scan code 0, extra
// information 0 and the silent flag, using Tagwright's own fixed US-layout table: letters,
// digits, space, tab, carriage return (Enter), line feed (virtual key 10) and the punctuation
// of the US keyboard, Shift around the shifted ones; any other code up to 255 is sent as the
// virtual key of that number; codes above 255 send nothing. Before every character, skipped
// ones included, it sleeps KeystrokeDelay milliseconds (from the settings record) when that is
// not 0. A count of 0 or less does nothing. Returns 1 in every case.
// Runs on the caller's thread and holds no lock; text must hold count characters.
#pragma once

#include <windows.h>

BOOL TypeText(LPCWSTR text, INT count);
