// Message boxes and debug lines since a mark.
#include "records_since.h"

#include "hostce/debug_record.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "message_boxes.h"

namespace emulator {

// `from` is an index into the record of all programs' boxes, so the pid is checked inside the loop
// and not counted in the mark. A mark at or past the end gives an empty "boxes" list.
void ReportBoxesSince(int pid, size_t from, const std::string& intro, Report& report) {
    Json boxes = Json::MakeArray();
    auto all = hostce::window::DeviceMessageBoxes();
    for (size_t i = from; i < all.size(); ++i) {
        if (all[i].pid != pid) continue;
        boxes.Push(BoxJson(all[i]));
        report.Line(intro + BoxLine(all[i]));
    }
    report.Set("boxes", std::move(boxes));
}

// Reads the entries rather than the plain lines, because only they are compared by pid here. Lines
// that other programs wrote meanwhile are skipped but still count towards `from`.
void ReportDebugSince(int pid, size_t from, Report& report) {
    Json lines = Json::MakeArray();
    auto log = hostce::debug::ReadDebugLogEntries();
    for (size_t i = from; i < log.size(); ++i) {
        if (log[i].pid != pid) continue;
        lines.Push(hostce::ToUtf8(log[i].text));
        report.Line("  debug: " + Visible(log[i].text));
    }
    report.Set("debug", std::move(lines));
}

}  // namespace emulator
