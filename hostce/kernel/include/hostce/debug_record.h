// The debug output of this process and the device's debug log, for tests and tools.
//
// NKDbgPrintfW and OutputDebugStringW add each text to this process's record exactly as it
// was formatted (UTF-16, "\r\n" kept, one entry per call) and append it as UTF-8 to the log
// file "debug.log" in the device directory, which every process of the device shares (one
// write per entry, so entries of different processes never mix). The log holds one line per
// entry, its control characters escaped as the emulator prints them ("\r", "\n", "\t",
// "\\"), so that an entry keeps its own line breaks, and after a tab the pid of the process
// that wrote it. The record is cleared by ResetHostState. Thread-safe. Host-only: device code
// never calls this.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hostce::debug {

// The texts written by this process since the last clear, in order.
std::vector<std::u16string> RecordedLines();
void ClearRecordedLines();

std::filesystem::path DebugLogPath();

// The device's log, one text per entry as it was written (an entry still being written by
// another process is left out).
std::vector<std::u16string> ReadDebugLog();

// The same entries with the process that wrote each (0 for an entry of a log written before
// entries carried it).
struct LogEntry {
    int pid = 0;
    std::u16string text;
};
std::vector<LogEntry> ReadDebugLogEntries();

}  // namespace hostce::debug
