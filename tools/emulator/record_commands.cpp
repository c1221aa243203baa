// Record commands: what the device typed, printed, showed and announced.
#include <string>

#include <windows.h>

#include "device/input_stream.h"
#include "emulator.h"
#include "hostce/debug_record.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "listener.h"
#include "message_boxes.h"
#include "scan_watch.h"

namespace emulator {

// Decodes the whole input record, not just the part since some mark. The text and anomalies are in
// the JSON either way; --events replaces the printed text with one line for each raw event.
void TypedCommand(Args& args, Report& report) {
    bool events = args.Flag("--events");
    args.Done();
    auto input = device::ReadInputEvents();
    auto decoded = device::DecodeUsLayout(input);
    report.Set("text", hostce::ToUtf8(decoded.text));
    Json anomalies = Json::MakeArray();
    for (const auto& a : decoded.anomalies) anomalies.Push(device::Describe(a));
    report.Set("anomalies", std::move(anomalies));
    // Null stands for "not asked for", which differs from the empty list that --events gives when
    // nothing was typed. The list set further down replaces it.
    report.Set("events", Json());
    if (events) {
        Json list = Json::MakeArray();
        for (const auto& e : input) {
            list.Push(Json().Set("vk", e.vk).Set("scan", e.scan).Set("flags", e.flags).Set("extra", e.extra).Set("tick", e.tick));
            report.Line(device::Describe(e));
        }
        report.Set("events", std::move(list));
    } else {
        report.Line("\"" + Visible(decoded.text) + "\"");
    }
    // Printed in both modes, after the text or the events.
    for (const auto& a : decoded.anomalies) report.Line("anomaly: " + device::Describe(a));
}

void LogCommand(Args& args, Report& report) {
    args.Done();
    Json lines = Json::MakeArray();
    for (const auto& line : hostce::debug::ReadDebugLog()) {
        // The JSON keeps the line as it was written, only converted to UTF-8, while the printed
        // one goes through Visible.
        lines.Push(hostce::ToUtf8(line));
        report.Line(Visible(line));
    }
    report.Set("lines", std::move(lines));
}

void BoxesCommand(Args& args, Report& report) {
    args.Done();
    Json boxes = Json::MakeArray();
    // Takes the boxes of all programs from the start of the record; ReportBoxesSince is the
    // variant narrowed to one program and a mark.
    for (const auto& box : hostce::window::DeviceMessageBoxes()) {
        boxes.Push(BoxJson(box));
        report.Line(BoxLine(box));
    }
    report.Set("boxes", std::move(boxes));
}

namespace {

// MessageBeep's sound types by the names the platform gives them.
std::string SoundName(UINT type) {
    // MB_ICONHAND, MB_ICONEXCLAMATION and MB_ICONASTERISK have aliases with equal values, such as
    // MB_ICONERROR, so each value can have only one case and one name here.
    switch (type) {
        case MB_OK: return "MB_OK";
        case MB_ICONHAND: return "MB_ICONHAND";
        case MB_ICONQUESTION: return "MB_ICONQUESTION";
        case MB_ICONEXCLAMATION: return "MB_ICONEXCLAMATION";
        case MB_ICONASTERISK: return "MB_ICONASTERISK";
        // MessageBeep's -1, seen as an unsigned value.
        case 0xFFFFFFFF: return "simple beep";
    }
    // Other types are shown in decimal: 0x50 becomes "type 80".
    return "type " + std::to_string(type);
}

}  // namespace

void SoundsCommand(Args& args, Report& report) {
    args.Done();
    Json sounds = Json::MakeArray();
    for (const auto& beep : hostce::window::DeviceBeeps()) {
        // The raw type goes along with its name, so a type without a name can still be told apart
        // in the JSON.
        sounds.Push(Json()
                        .Set("pid", beep.pid)
                        .Set("program", beep.program)
                        .Set("type", beep.type)
                        .Set("name", SoundName(beep.type))
                        .Set("tick", beep.tick));
        report.Line(SoundName(beep.type) + " from " + beep.program + " (pid " + std::to_string(beep.pid) + ") at tick " +
                    std::to_string(beep.tick));
    }
    report.Set("sounds", std::move(sounds));
}

void EventsCommand(Args& args, Report& report) {
    args.Done();
    Json events = Json::MakeArray();
    for (const auto& e : SeenEvents()) {
        // "meaning" starts as null and is replaced only for "RfidEndScan", the one event whose
        // data is put into words here.
        Json j = Json().Set("event", e.name).Set("data", e.data).Set("tick", e.tick).Set("meaning", Json());
        std::string line = e.name;
        if (e.name == "RfidEndScan") {
            j.Set("meaning", OutcomeName(e.data));
            // Data 2 gives "RfidEndScan 2 (no tag)", with the tick added below. For other events
            // the data appears only in the JSON.
            line += " " + std::to_string(e.data) + " (" + OutcomeName(e.data) + ")";
        }
        events.Push(std::move(j));
        report.Line(line + " at tick " + std::to_string(e.tick));
    }
    report.Set("events", std::move(events));
    // Asked after the events are reported, so what was recorded is shown even when no listener
    // runs now; the line below then tells that nobody is listening.
    auto pid = ListenerPid();
    report.Set("listener", pid ? Json(*pid) : Json());
    if (!pid) report.Line("(the event listener is not running)");
}

}  // namespace emulator
