// Debug output: NKDbgPrintfW and OutputDebugStringW into the record, the device's log and,
// on request, standard error.
#include "hostce/debug_record.h"
#include "hostce/process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>

#include "ce/debug.h"
#include "hostce/record_fields.h"
#include "hostce/append_file.h"
#include "hostce/device_dir.h"
#include "hostce/utf.h"
#include "text/format.h"

namespace hostce::debug {
namespace {

// The platform formats debug lines with wsprintfW's limit, terminator included.
constexpr size_t kLineCapacity = 1024;

struct Record {
    std::mutex mutex;
    std::vector<std::u16string> lines;
};

Record& TheRecord() {
    static Record* record = [] {
        auto* r = new Record;
        RegisterHostReset("debug record", [] { ClearRecordedLines(); });
        return r;
    }();
    return *record;
}

bool StderrWanted() {
    const char* value = std::getenv("TAGWRIGHT_DEBUG_STDERR");
    return value && std::strcmp(value, "1") == 0;
}

void Emit(std::u16string text) {
    std::string utf8 = ToUtf8(text);
    Record& record = TheRecord();
    // One lock over record and log keeps this process's entries in the same order in both.
    std::lock_guard<std::mutex> lock(record.mutex);
    if (InProcessRecords()) record.lines.push_back(std::move(text));
    // One record line per entry: an entry that holds "\r\n" anywhere stays one entry.
    if (!AppendToFile(DebugLogPath(), RecordLine({utf8, std::to_string(::getpid())})))
        std::fprintf(stderr, "hostce: cannot append to %s\n", DebugLogPath().c_str());
    if (StderrWanted()) std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

}  // namespace

std::vector<std::u16string> RecordedLines() {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.lines;
}

void ClearRecordedLines() {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.lines.clear();
}

std::filesystem::path DebugLogPath() { return DevicePath("debug.log"); }

std::vector<std::u16string> ReadDebugLog() {
    std::vector<std::u16string> entries;
    for (const auto& fields : ParseRecords(ReadWholeFile(DebugLogPath()))) entries.push_back(ToUtf16(fields.front()));
    return entries;
}

std::vector<LogEntry> ReadDebugLogEntries() {
    std::vector<LogEntry> entries;
    for (const auto& fields : ParseRecords(ReadWholeFile(DebugLogPath())))
        entries.push_back({fields.size() > 1 ? std::atoi(fields[1].c_str()) : 0, ToUtf16(fields.front())});
    return entries;
}

}  // namespace hostce::debug

void WINAPIV NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    if (!lpszFmt) return;
    char16_t line[hostce::debug::kLineCapacity];
    va_list args;
    va_start(args, lpszFmt);
    auto result = hostce::text::FormatWide(line, sizeof line / sizeof line[0], lpszFmt, args, false);
    va_end(args);
    hostce::debug::Emit(std::u16string(line, result.length));
}

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (!lpOutputString) return;
    hostce::debug::Emit(lpOutputString);
}
