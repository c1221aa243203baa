// Hardware commands: the buttons (and the scan a press starts), the RFID field, the GPS fix,
// the power manager's transitions and the RFID pod.
#include <sstream>
#include <string>

#include <gpsapi.h>
#include <pm.h>
#include <windows.h>

#include "device/gps.h"
#include "device/input_stream.h"
#include "device/keyboard_driver.h"
#include "device/rfid.h"
#include "device/support.h"
#include "emulator.h"
#include "hostce/device_dir.h"
#include "hostce/power_manager.h"
#include "hostce/program_record.h"
#include "hostce/utf.h"
#include "listener.h"
#include "platform/cvapi.h"
#include "programs.h"
#include "scan_watch.h"

namespace emulator {

namespace {

constexpr auto kModuleChangeLimit = std::chrono::seconds(30);

Json ModuleJson() {
    return Json().Set("powered", device::rfid::Powered()).Set("asleep", device::rfid::Asleep());
}

std::string ModuleLine() {
    if (!device::rfid::Powered()) return "RFID module: powered down";
    return std::string("RFID module: powered, ") + (device::rfid::Asleep() ? "asleep" : "awake");
}

bool StartsTrigger(const device::keyboard::PressResult& result) {
    for (const auto& p : result.started)
        if (p.pid && hostce::ToUtf8(p.app_name).ends_with("TagTrigger.exe")) return true;
    return false;
}

void TagAdd(Args& args, Report& report) {
    std::string id = args.Next("tag id");
    uint32_t from_read = 1;
    if (auto n = args.Option("--from-read")) from_read = ParseUnsigned(*n, "read count");
    args.Done();
    if (!device::rfid::PlaceTag(hostce::ToUtf16(id), from_read))
        throw CommandError("cannot place tag " + id + " (empty, too long, already there, or the field is full)");
    report.Line("tag " + id + " in the field" +
                (from_read > 1 ? ", answering from read " + std::to_string(from_read) : ""));
}

void TagRemove(Args& args, Report& report) {
    std::string id = args.Next("tag id");
    args.Done();
    if (!device::rfid::RemoveTag(hostce::ToUtf16(id))) throw CommandError("no tag " + id + " in the field");
    report.Line("tag " + id + " removed");
}

// Bytes from hexadecimal text, spaces allowed.
std::vector<uint8_t> HexBytes(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    if (digits.empty() || digits.size() % 2) throw UsageError("bad hex bytes '" + text + "'");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        std::string pair = digits.substr(i, 2);
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw UsageError("bad hex bytes '" + text + "'");
        bytes.push_back(uint8_t(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

// Delivers a transition; with a running Tagwright, waits until its power watch has acted.
unsigned Transition(DWORD flags, const char16_t* name, bool module_powered_after) {
    bool before = device::rfid::Powered();
    unsigned queues = hostce::power::DeliverTransition(flags, name);
    if (queues && before != module_powered_after && RunningProgram(kTagwright)) {
        WaitFor(
            [&] {
                return device::rfid::Powered() == module_powered_after &&
                       (!module_powered_after || device::rfid::Asleep());
            },
            kModuleChangeLimit);
    }
    return queues;
}

}  // namespace

void PressCommand(Args& args, Report& report) {
    uint32_t button = ParseUnsigned(args.Next("button (0 to 3)"), "button");
    uint32_t hold = 0;
    if (auto ms = args.Option("--hold")) hold = ParseUnsigned(*ms, "hold time");
    args.Done();
    if (button > 3) throw UsageError("no button " + std::to_string(button) + " (0 to 3)");
    auto tagwright = RunningProgram(kTagwright);
    if (tagwright) EnsureListener();
    ScanWatch watch(tagwright ? tagwright->pid : 0);
    // Programs the press starts must not hold our output open.
    hostce::SetChildOutput(hostce::DevicePath("console.log"));
    auto result = device::keyboard::PressButton(button, hold, true);
    Json started = Json::MakeArray();
    for (const auto& p : result.started) {
        started.Push(Json().Set("program", hostce::ToUtf8(p.app_name)).Set("pid", p.pid).Set("error", p.error));
        report.Line("button " + std::to_string(button) + " started " + hostce::ToUtf8(p.app_name) +
                    (p.pid ? " (pid " + std::to_string(p.pid) + ")" : " - failed, error " + std::to_string(p.error)));
    }
    report.Set("button", button);
    report.Set("hold_ms", hold);
    report.Set("started", std::move(started));
    if (!tagwright) {
        report.Line("Tagwright is not running: no scan");
        return;
    }
    watch.Wait(StartsTrigger(result), report);
}

void TagCommand(Args& args, Report& report) {
    std::string action = args.Next("action (add, remove, clear or list)");
    if (action == "add") {
        TagAdd(args, report);
    } else if (action == "remove") {
        TagRemove(args, report);
    } else if (action == "clear") {
        args.Done();
        device::rfid::ClearField();
        report.Line("the field is empty");
    } else if (action != "list") {
        throw UsageError("unknown tag action '" + action + "' (add, remove, clear or list)");
    }
    args.Done();
    Json tags = Json::MakeArray();
    for (const auto& t : device::rfid::TagsInField()) {
        tags.Push(hostce::ToUtf8(t));
        if (action == "list") report.Line(hostce::ToUtf8(t));
    }
    report.Set("tags", std::move(tags));
}

void GpsCommand(Args& args, Report& report) {
    std::string action = args.Next("action (fix or none)");
    if (action == "fix") {
        double lat = ParseDouble(args.Next("latitude"), "latitude");
        double lon = ParseDouble(args.Next("longitude"), "longitude");
        args.Done();
        device::gps::SetFix({lat, lon, GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE});
        report.Set("fix", Json().Set("latitude", lat).Set("longitude", lon));
        std::ostringstream line;
        line.precision(10);
        line << "GPS fix " << lat << ", " << lon;
        report.Line(line.str());
    } else if (action == "none") {
        args.Done();
        device::gps::ClearFix();
        report.Set("fix", Json());
        report.Line("GPS without a fix");
    } else {
        throw UsageError("unknown gps action '" + action + "' (fix or none)");
    }
}

void PowerCommand(Args& args, Report& report) {
    std::string action = args.Next("transition (unattended, on or raw)");
    unsigned queues;
    if (action == "unattended") {
        args.Done();
        queues = Transition(POWER_STATE_UNATTENDED, u"unattended", false);
    } else if (action == "on") {
        args.Done();
        queues = Transition(POWER_STATE_ON, u"on", true);
    } else if (action == "raw") {
        auto bytes = HexBytes(args.Next("message bytes in hex"));
        args.Done();
        queues = hostce::power::DeliverRaw(bytes.data(), bytes.size());
    } else {
        throw UsageError("unknown power action '" + action + "' (unattended, on or raw)");
    }
    report.Set("transition", action);
    report.Set("queues", queues);
    report.Set("module", ModuleJson());
    report.Line("power " + action + ": delivered to " + std::to_string(queues) + " queue(s)");
    report.Line(ModuleLine());
}

void HwCommand(Args& args, Report& report) {
    std::string part = args.Next("hardware (pod)");
    if (part != "pod") throw UsageError("unknown hardware '" + part + "' (pod)");
    auto bytes = HexBytes(args.Next("pod register value in hex"));
    args.Done();
    if (bytes.size() != 1) throw UsageError("the pod register is one byte (two hex digits)");
    uint8_t value = bytes[0];
    device::support::SetPodRegister(value);
    bool present = (value & CV_POD_PRESENT_MASK) == CV_POD_PRESENT_BITS;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", value);
    report.Set("pod_register", value);
    report.Set("pod", present);
    report.Line(std::string("pod register ") + hex + ": " +
                (present ? "an RFID pod, revision " + std::to_string((value >> 2) & 7) + "." + std::to_string(value & 3)
                         : "no RFID pod"));
}

}  // namespace emulator
