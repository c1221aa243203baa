// The debug output of this process and the device's debug log, for tests and tools.
//
// NKDbgPrintfW and OutputDebugStringW add each text to this process's record exactly as it
// was formatted (UTF-16, "\r\n" kept, one entry per call) and append it as UTF-8 to the log
// file "debug.log" in the device directory, which every process of the device shares (one
// write per entry, so entries of different processes never mix). The record is cleared by
// ResetHostState. Thread-safe. Host-only: device code never calls this.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hostce::debug {

// The texts written by this process since the last clear, in order.
std::vector<std::u16string> RecordedLines();
void ClearRecordedLines();

std::filesystem::path DebugLogPath();

// The device's log split after each "\n" (a last unterminated piece included), as UTF-16.
std::vector<std::u16string> ReadDebugLog();

}  // namespace hostce::debug
