// Hardware commands: the buttons (and the scan a press starts), the RFID field, the GPS fix,
// the power manager's transitions and the RFID pod.
#include <signal.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <gpsapi.h>
#include <pm.h>
#include <windows.h>

#include <ceddk.h>

#include "device/buttons.h"
#include "device/gps.h"
#include "device/input_stream.h"
#include "device/keyboard_driver.h"
#include "device/rfid.h"
#include "device_lock.h"
#include "emulator.h"
#include "error_text.h"
#include "hostce/device_dir.h"
#include "hostce/power_manager.h"
#include "hostce/program_record.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "listener.h"
#include "message_boxes.h"
#include "programs.h"
#include "scan_watch.h"
#include "value_rules.h"

namespace emulator {

namespace {

// Bounds a power watch that never takes its message again (one that ended in its recovery).
constexpr auto kHandleLimit = std::chrono::seconds(30);

Json ModuleJson() {
    return Json().Set("powered", device::rfid::Powered()).Set("asleep", device::rfid::Asleep());
}

std::string ModuleLine() {
    if (!device::rfid::Powered()) return "RFID module: powered down";
    return std::string("RFID module: powered, ") + (device::rfid::Asleep() ? "asleep" : "awake");
}

// A minute: longer holds are typos of a number, and a held press holds the command.
constexpr uint32_t kLongestHoldMs = 60000;

// A held press ended by SIGINT or SIGTERM lets go of the button first, as a finger does: a
// button left down in the register would make the next press a repeat.
// Atomic: the live page's presses run on threads of one process (one at a time, under the
// press lock), and the handler reads it.
std::atomic<uint32_t*> g_button_register{nullptr};

class ButtonReleasedOnSignal {
public:
    ButtonReleasedOnSignal() {
        PHYSICAL_ADDRESS address;
        address.QuadPart = device::buttons::kButtonRegisterAddress;
        g_button_register = static_cast<uint32_t*>(MmMapIoSpace(address, sizeof(uint32_t), FALSE));
        struct sigaction action{};
        action.sa_handler = Release;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &previous_[i]);
    }
    ~ButtonReleasedOnSignal() {
        for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
        if (uint32_t* word = g_button_register.exchange(nullptr)) MmUnmapIoSpace(word, sizeof(uint32_t));
    }
    ButtonReleasedOnSignal(const ButtonReleasedOnSignal&) = delete;
    ButtonReleasedOnSignal& operator=(const ButtonReleasedOnSignal&) = delete;

private:
    static constexpr int kSignals[2] = {SIGINT, SIGTERM};
    static void Release(int signal) {
        if (uint32_t* word = g_button_register.load())
            __atomic_store_n(word, device::buttons::kNoButtonHeld, __ATOMIC_SEQ_CST);
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    struct sigaction previous_[2]{};
};

void ReportStarted(uint32_t button, const device::keyboard::PressResult& result, Report& report) {
    Json started = Json::MakeArray();
    for (size_t i = 0; i < result.started.size(); ++i) {
        const auto& p = result.started[i];
        started.Push(Json().Set("program", hostce::ToUtf8(p.app_name)).Set("pid", p.pid).Set("error", p.error));
        // The key repeat's starts are summed up after the scan, unless one failed.
        if (i > 0 && p.pid) continue;
        report.Line("button " + std::to_string(button) + (i ? " (key repeat)" : "") + " started " +
                    hostce::ToUtf8(p.app_name) +
                    (p.pid ? " (pid " + std::to_string(p.pid) + ")" : ": failed, " + ErrorText(p.error)));
    }
    report.Set("started", std::move(started));
}

// What became of the key repeat's triggers while the button was held: taken by the scan
// trigger thread and ignored (the button still held), or reset unseen (a scan was running).
void ReportRepeats(const device::keyboard::PressResult& result, ScanWatch::Triggers triggers, Report& report) {
    if (result.started.size() < 2) return;
    uint32_t repeats = uint32_t(result.started.size() - 1);
    uint32_t ignored = triggers.takes > 0 ? triggers.takes - 1 : 0;
    uint32_t discarded = triggers.sets > triggers.takes ? triggers.sets - triggers.takes : 0;
    report.Set("repeats", Json().Set("started", repeats).Set("ignored", ignored).Set("discarded", discarded));
    report.Line("while held, the key repeat started the program " + std::to_string(repeats) + " more time(s): " +
                std::to_string(ignored) + " trigger(s) ignored (the button still held), " + std::to_string(discarded) +
                " discarded (a scan was running)");
}

bool StartsTrigger(const device::keyboard::PressResult& result) {
    for (const auto& p : result.started)
        if (p.pid && hostce::ToUtf8(p.app_name).ends_with("TagTrigger.exe")) return true;
    return false;
}

std::string Degrees(double value) {
    std::ostringstream text;
    text.precision(10);
    text << value;
    return text.str();
}

// What the module holds of a tag: its identifier in hexadecimal digits, as many as its tag
// record has room for, once.
void CheckTagId(const std::string& id) {
    if (auto problem = TagIdProblem(id)) throw UsageError("bad tag identifier '" + id + "': " + *problem);
    for (const auto& placed : device::rfid::TagsInField())
        if (hostce::ToUtf8(placed) == id) throw UsageError("tag " + id + " is in the field already");
}

void TagAdd(Args& args, Report& report) {
    std::string id = args.Next("tag id");
    uint32_t from_read = 1;
    if (auto n = args.Option("--from-read")) from_read = ParseUnsigned(*n, "read count");
    args.Done();
    CheckTagId(id);
    if (!device::rfid::PlaceTag(hostce::ToUtf16(id), from_read))
        throw CommandError("cannot place tag " + id + ": the field is full (" +
                           std::to_string(device::rfid::TagsInField().size()) + " tags)");
    report.Line("tag " + id + " in the field" +
                (from_read > 1 ? ", answering from read " + std::to_string(from_read) : ""));
}

void TagRemove(Args& args, Report& report) {
    std::string id = args.Next("tag id");
    args.Done();
    if (!device::rfid::RemoveTag(hostce::ToUtf16(id))) throw CommandError("no tag " + id + " in the field");
    report.Line("tag " + id + " removed");
}

// Whether the programs have handled a message delivered to `delivered` queues: as many
// registered queues are empty and waited on again (a power watch that made itself a new queue
// after a bad message counts once it waits on that), and none holds a message.
bool Handled(unsigned delivered) {
    unsigned waited_on = 0;
    for (const auto& q : hostce::power::RegisteredQueues()) {
        if (q.messages) return false;
        waited_on += q.waiters > 0;
    }
    return waited_on >= delivered;
}

// Delivers a message through `deliver`; with a running Tagwright, waits until its power watch
// has handled it, or waits in a message box (a failed power-up on resume), and reports which.
void DeliverAndWait(const std::function<unsigned()>& deliver, Report& report) {
    auto tagwright = RunningProgram(kTagwright);
    size_t boxes_before = hostce::window::DeviceMessageBoxes().size();
    unsigned queues = deliver();
    report.Set("queues", queues);
    bool handled = !tagwright || !queues;
    std::optional<Json> box;
    if (!handled) {
        WaitFor(
            [&] {
                box = OpenBoxSince(tagwright->pid, boxes_before);
                handled = Handled(queues);
                return box || handled || ProgramEnded(tagwright->pid);
            },
            kHandleLimit);
    }
    report.Set("handled", handled);
    report.Set("box", box ? *box : Json());
    report.Line("delivered to " + std::to_string(queues) + " queue(s)" +
                (!tagwright || !queues ? "" : handled ? ", handled by Tagwright" : ""));
    if (box) report.Line("Tagwright waits in a message box: " + Quoted(hostce::ToUtf16((*box)["text"].AsString())));
    else if (!handled) report.Line("Tagwright did not handle it");
}

}  // namespace

void PressCommand(Args& args, Report& report) {
    uint32_t button = ParseUnsigned(args.Next("button (0 to 3)"), "button");
    uint32_t hold = 0;
    if (auto ms = args.Option("--hold")) hold = ParseUnsigned(*ms, "hold time");
    args.Done();
    if (button > 3) throw UsageError("no button " + std::to_string(button) + " (0 to 3)");
    if (hold > kLongestHoldMs)
        throw UsageError("a button is held at most " + std::to_string(kLongestHoldMs) + " ms (a minute)");
    report.Set("button", button);
    report.Set("hold_ms", hold);
    for (const char* member : {"started", "repeats", "outcome", "events", "scans", "box", "tagwright_ended", "typed",
                               "key_events", "anomalies"})
        report.Set(member, Json());
    auto tagwright = RunningProgram(kTagwright);
    if (!tagwright) {
        report.Set("outcome", "not-running");
        throw CommandError("Tagwright is not running: no scan (run: tagwright-emu start)");
    }
    EnsureListener();
    // Two presses at once: the second is made once the first one's trigger has its fate, so
    // that each follows its own scan (or learns that it was discarded).
    DeviceLock press_lock("emulator-press.lock");
    ScanWatch watch(tagwright->pid);
    // Programs the press starts must not hold our output open.
    hostce::SetChildOutput(hostce::DevicePath("console.log"));
    device::keyboard::PressResult result;
    {
        ButtonReleasedOnSignal released_on_signal;
        result = device::keyboard::PressButton(button, hold, true);
    }
    ReportStarted(button, result, report);
    watch.WaitForPress(StartsTrigger(result), report, [&] { press_lock.Release(); });
    ReportRepeats(result, watch.TriggersSince(), report);
}

namespace {

// Every tag action reports the field as it is afterwards; list prints it.
void ReportField(Report& report, bool printed) {
    Json tags = Json::MakeArray();
    for (const auto& t : device::rfid::TagsInField()) {
        tags.Push(hostce::ToUtf8(t));
        if (printed) report.Line(hostce::ToUtf8(t));
    }
    report.Set("tags", std::move(tags));
}

void TagAddAction(Args& args, Report& report) {
    TagAdd(args, report);
    ReportField(report, false);
}

void TagRemoveAction(Args& args, Report& report) {
    TagRemove(args, report);
    ReportField(report, false);
}

void TagClear(Args& args, Report& report) {
    args.Done();
    device::rfid::ClearField();
    report.Line("the field is empty");
    ReportField(report, false);
}

void TagList(Args& args, Report& report) {
    args.Done();
    ReportField(report, true);
}

void GpsFix(Args& args, Report& report) {
    auto only = args.Option("--only");
    double lat = ParseDouble(args.Next("latitude"), "latitude");
    double lon = ParseDouble(args.Next("longitude"), "longitude");
    args.Done();
    if (auto problem = LatitudeProblem(lat)) throw UsageError("latitude " + Degrees(lat) + " is " + *problem + " degrees");
    if (auto problem = LongitudeProblem(lon))
        throw UsageError("longitude " + Degrees(lon) + " is " + *problem + " degrees");
    uint32_t valid = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    if (only == "latitude") valid = GPS_VALID_LATITUDE;
    else if (only == "longitude") valid = GPS_VALID_LONGITUDE;
    else if (only) throw UsageError("--only takes latitude or longitude");
    device::gps::SetFix({lat, lon, valid});
    Json valid_fields = Json::MakeArray();
    if (valid & GPS_VALID_LATITUDE) valid_fields.Push("latitude");
    if (valid & GPS_VALID_LONGITUDE) valid_fields.Push("longitude");
    report.Set("fix", Json().Set("latitude", lat).Set("longitude", lon).Set("valid", std::move(valid_fields)));
    std::ostringstream line;
    line.precision(10);
    line << "GPS fix " << lat << ", " << lon;
    if (only) line << " (only the " << *only << " valid)";
    report.Line(line.str());
}

void GpsNone(Args& args, Report& report) {
    args.Done();
    device::gps::ClearFix();
    report.Set("fix", Json());
    report.Line("GPS without a fix");
}

// Delivers the transition and reports once Tagwright's power watch has handled it.
void Transition(const std::string& name, const std::function<unsigned()>& deliver, Args& args, Report& report) {
    args.Done();
    report.Set("transition", name);
    report.Line("power " + name + ":");
    DeliverAndWait(deliver, report);
    report.Set("module", ModuleJson());
    report.Line(ModuleLine());
}

void PowerUnattended(Args& args, Report& report) {
    Transition("unattended", [] { return hostce::power::DeliverTransition(POWER_STATE_UNATTENDED, u"unattended"); },
               args, report);
}

void PowerOn(Args& args, Report& report) {
    Transition("on", [] { return hostce::power::DeliverTransition(POWER_STATE_ON, u"on"); }, args, report);
}

void PowerRaw(Args& args, Report& report) {
    auto bytes = ParseHexBytes(args.Next("message bytes in hex"));
    Transition("raw", [bytes] { return hostce::power::DeliverRaw(bytes.data(), bytes.size()); }, args, report);
}

constexpr Action kTagActionList[] = {
    {"add", "ID [--from-read N]", TagAddAction},
    {"remove", "ID", TagRemoveAction},
    {"clear", "", TagClear},
    {"list", "", TagList},
};
constexpr Action kGpsActionList[] = {
    {"fix", "LAT LON [--only latitude|longitude]", GpsFix},
    {"none", "", GpsNone},
};
constexpr Action kPowerActionList[] = {
    {"unattended", "", PowerUnattended},
    {"on", "", PowerOn},
    {"raw", "HEX", PowerRaw},
};

}  // namespace

const ActionTable kTagActions{kTagActionList, "action", "tag action"};
const ActionTable kGpsActions{kGpsActionList, "action", "gps action"};
const ActionTable kPowerActions{kPowerActionList, "transition", "power action"};

}  // namespace emulator
