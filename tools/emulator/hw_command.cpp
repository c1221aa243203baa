// The hw command: the simulated hardware's state (pod, flash region, power line, RFID module,
// LED, armed faults, unattended mode, GPS), and its controls (pod register, flash region,
// parameter sizes, reader faults).
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include <gpsapi.h>
#include <pm.h>
#include <windows.h>

#include "device/gps.h"
#include "device/rfid.h"
#include "device/support.h"
#include "emulator.h"
#include "hostce/faults.h"
#include "hostce/power_manager.h"
#include <cvapi.h>
#include <skyetek.h>
#include "programs.h"

namespace emulator {

namespace {

// The reader library faults the command line offers, by the failure a user wants to see.
struct FaultKind {
    const char* name;
    // Compared by its text with the call stored in an armed fault; KindOf finds the way back from
    // a fault to its row through this and the parameter.
    const char* call;
    int parameter;  // kAnyParameter, kParameterArgument (the number follows the name), or one
    // Continues the fault's line in the report, after the name and a colon, so it reads as a
    // clause without a capital or full stop.
    const char* failure;
};
// Both markers are negative, so neither can equal the number of a real parameter, which KindOf
// compares as an int.
constexpr int kAnyParameter = -1;
constexpr int kParameterArgument = -2;
// A row is identified by its call and parameter together: "power-level" and "sleep" share
// SkyeTek_SetSystemParameter and differ in the parameter alone. KindOf takes the first row that
// fits, so a new row must not fit faults that a later row is meant to name.
constexpr FaultKind kFaultKinds[] = {
    {"device", "SkyeTek_CreateDevice", kAnyParameter, "the device on \"COM3:\" is not created"},
    {"serial", "SkyeTek_SetSerialOptions", kAnyParameter, "the serial options are refused"},
    {"reader", "SkyeTek_CreateReader", kAnyParameter, "the reader is not created"},
    {"memory", "SkyeTek_AllocateData", kAnyParameter, "no data record is handed out"},
    {"power-level", "SkyeTek_SetSystemParameter", SKYETEK_PARAM_POWER_LEVEL, "the power level is refused"},
    {"param", "SkyeTek_GetSystemParameter", kParameterArgument, "the system parameter is not read"},
    {"text", "SkyeTek_GetStringFromData", kAnyParameter, "no text comes from a record"},
    {"default", "SkyeTek_SetDefaultSystemParameter", kAnyParameter, "a default is not stored"},
    {"wake", "SkyeTek_WakeReader", kAnyParameter, "the wake is refused"},
    {"sleep", "SkyeTek_SetSystemParameter", SKYETEK_PARAM_SLEEP, "the sleep is refused"},
    {"tag-read", "SkyeTek_GetTags", kAnyParameter, "the tag read fails"},
};

// The module's numeric system parameters that the state shows (the sleep flag shows as
// asleep), and those of the region's frequency plan, whose reported size can be changed.
constexpr uint32_t kRegionParameters[] = {SKYETEK_PARAM_FREQ_LOW, SKYETEK_PARAM_FREQ_HIGH, SKYETEK_PARAM_CHANNEL_SPACING,
                                          SKYETEK_PARAM_REGION_53, SKYETEK_PARAM_REGION_55};
// ShowModule reports the parameters in this order. A number added here needs a row in
// kParameterNames too, or NameOf gives it the first row's name.
constexpr uint32_t kParameters[] = {SKYETEK_PARAM_POWER_LEVEL, SKYETEK_PARAM_FREQ_LOW,  SKYETEK_PARAM_FREQ_HIGH,
                                    SKYETEK_PARAM_CHANNEL_SPACING, SKYETEK_PARAM_REGION_53, SKYETEK_PARAM_REGION_55};

// What each shown parameter is, and its unit.
struct ParameterName {
    uint32_t number;
    const char* name;
    // Appended directly to the value, so a unit brings its own leading space and an empty one
    // leaves no gap.
    const char* unit;
};
constexpr ParameterName kParameterNames[] = {
    {SKYETEK_PARAM_POWER_LEVEL, "power level", ""},
    {SKYETEK_PARAM_FREQ_LOW, "lowest frequency", " Hz"},
    {SKYETEK_PARAM_FREQ_HIGH, "highest frequency", " Hz"},
    {SKYETEK_PARAM_CHANNEL_SPACING, "channel spacing", " Hz"},
    {SKYETEK_PARAM_REGION_53, "region-dependent value", ""},
    {SKYETEK_PARAM_REGION_55, "region-dependent value", ""},
};

// Returns a reference into the constant table, so callers may keep it. The numbers of kParameters
// all have a row.
const ParameterName& NameOf(uint32_t number) {
    for (const auto& p : kParameterNames)
        if (p.number == number) return p;
    // Reached by a number without a row, which would then be shown as the power level.
    return kParameterNames[0];
}

// The parameter's number as the debug log writes it ("Adjusting setting 31"): hexadecimal.
std::string SettingNumber(uint32_t number) {
    // Room for the eight digits of a 32-bit number and the terminator. No prefix is written:
    // parameter 49 becomes "31", and 53 becomes "35".
    char text[16];
    std::snprintf(text, sizeof text, "%X", unsigned(number));
    return text;
}

// Joined in table order with ", " between the names. ArmFault uses the list both for its prompt
// and for the error on an unknown name, and adds "clear" itself, since that is no row of the
// table.
std::string FaultNames() {
    std::string names;
    for (const auto& k : kFaultKinds) names += std::string(names.empty() ? "" : ", ") + k.name;
    return names;
}

// The match is exact, case included. The pointer goes into the constant table and stays valid; an
// unknown name gives null, which the caller has to check.
const FaultKind* FindFaultKind(const std::string& name) {
    for (const auto& k : kFaultKinds)
        if (name == k.name) return &k;
    return nullptr;
}

// The kind a device-wide fault was armed as.
const FaultKind* KindOf(const device::rfid::ModuleFault& f) {
    // Undoes what ArmFault does with a row. A fault on SkyeTek_SetSystemParameter with the sleep
    // parameter comes back as "sleep"; the same call without a parameter fits no row and gives
    // null, so both FaultJson and FaultLine have to cope with a fault that has no kind.
    for (const auto& k : kFaultKinds) {
        if (f.call != k.call) continue;
        // A row that takes its number from the command line fits whatever parameter the fault
        // carries. A row for any parameter fits just a fault that carries none, as ArmFault leaves
        // it unset for such a row.
        if (k.parameter == kParameterArgument || (k.parameter == kAnyParameter && !f.parameter)) return &k;
        // The optional is tested first, since it may be empty here when the row names one fixed
        // parameter.
        if (f.parameter && int(*f.parameter) == k.parameter) return &k;
    }
    return nullptr;
}

// At least two digits, padded with a zero: 5 becomes "0x05". SetPod accepts this form back.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(value));
    return text;
}

// The masked bits must match the whole pattern; one set bit among them is not enough.
bool PodPresent(uint8_t value) { return (value & CV_POD_PRESENT_MASK) == CV_POD_PRESENT_BITS; }

// The revision is taken from the low five bits: bits 2 to 4 before the point, bits 0 and 1 after
// it. For 0x6D, 0x6D >> 2 is 27 and 27 & 7 is 3, while 0x6D & 3 is 1, so a register that counts as
// a pod reads "revision 3.1".
std::string PodLine(uint8_t value) {
    return "pod register " + Hex(value) + ": " +
           (PodPresent(value) ? "an RFID pod, revision " + std::to_string((value >> 2) & 7) + "." + std::to_string(value & 3)
                              : "no RFID pod");
}

// An empty optional means that no region is stored, which differs from a stored 0. Bytes outside 1
// to 3 are still shown with their number, followed by the remark.
std::string RegionLine(std::optional<uint8_t> region) {
    if (!region) return "flash region: not stored (the query fails)";
    std::string line = "flash region: " + std::to_string(*region);
    return *region >= 1 && *region <= 3 ? line : line + " (not a region: the probe takes it as not set)";
}

// A process without a run record still gets a readable text: pid 42 becomes "pid (pid 42)".
std::string ProgramName(int pid) {
    auto run = FindRun(pid);
    return (run ? run->name : std::string("pid")) + " (pid " + std::to_string(pid) + ")";
}

// Nulls carry meaning for the reader of the JSON: a null fault has no name in the table, a null
// parameter means the fault is not tied to one, and a null remaining count means it lasts until
// cleared.
Json FaultJson(const device::rfid::ModuleFault& f) {
    const FaultKind* kind = KindOf(f);
    Json j;
    j.Set("fault", kind ? Json(kind->name) : Json());
    j.Set("call", f.call);
    j.Set("parameter", f.parameter ? Json(*f.parameter) : Json());
    // A status of 0 stands for no particular status and is reported as the general failure code;
    // FaultLine does the same, so that both outputs agree.
    j.Set("status", f.status ? f.status : uint32_t(SKYETEK_FAILURE));
    j.Set("remaining", f.remaining == hostce::kFailAlways ? Json() : Json(f.remaining));
    return j;
}

// Starts with two spaces because ShowFaults lists these lines under a heading. ArmFault cuts
// exactly those two off, so a change of the indent has to be made in both places.
std::string FaultLine(const device::rfid::ModuleFault& f) {
    const FaultKind* kind = KindOf(f);
    std::string line = "  fault " + std::string(kind ? kind->name : f.call.c_str());
    // The number is left out where the name already implies it: "power-level" stands alone, while
    // "param 49" needs its number, and so does a fault shown by its bare call.
    if (f.parameter && (!kind || kind->parameter == kParameterArgument)) line += " " + std::to_string(*f.parameter);
    line += ": " + std::string(kind ? kind->failure : "fails");
    // kFailAlways is a marker, not a count, and is tested before the number is printed. A count of
    // 1 reads "once", 3 reads "3 more times".
    line += f.remaining == hostce::kFailAlways ? ", until cleared"
            : f.remaining == 1                ? ", once"
                                              : ", " + std::to_string(f.remaining) + " more times";
    return line + ", status " + std::to_string(f.status ? f.status : uint32_t(SKYETEK_FAILURE));
}

void ShowModule(Report& report) {
    bool powered = device::rfid::Powered(), asleep = device::rfid::Asleep();
    report.Line(std::string("RFID module: ") + (powered ? asleep ? "powered, asleep" : "powered, awake" : "powered down"));
    Json parameters = Json::MakeArray();
    // Stays 0 in the report if the module holds no power level.
    uint32_t power_level = 0;
    for (uint32_t number : kParameters) {
        auto bytes = device::rfid::Parameter(number);
        // A parameter the module does not hold is left out of both the list and the lines, rather
        // than shown as 0.
        if (!bytes) continue;
        uint32_t value = 0;
        // The bytes are joined with the highest first: 0x01 0x02 gives 1 << 8 | 2 = 258. Four
        // bytes fill the value; SetSize keeps to that limit.
        for (uint8_t b : *bytes) value = value << 8 | b;
        if (number == SKYETEK_PARAM_POWER_LEVEL) power_level = value;
        // The stored default is kept apart from the current value and may be absent, which the
        // JSON shows as null.
        auto stored = device::rfid::StoredDefault(number);
        const ParameterName& name = NameOf(number);
        parameters.Push(Json()
                            .Set("number", number)
                            .Set("name", name.name)
                            .Set("setting", SettingNumber(number))
                            .Set("size", bytes->size())
                            .Set("value", value)
                            .Set("stored_default", stored ? Json(*stored) : Json()));
        report.Line("  " + std::string(name.name) + " (setting " + SettingNumber(number) + ", parameter " +
                    std::to_string(number) + "): " + std::to_string(value) + name.unit + " (" +
                    std::to_string(bytes->size()) + " byte" + (bytes->size() == 1 ? "" : "s") +
                    (stored ? ", stored default " + std::to_string(*stored) : ", no stored default") + ")");
    }
    report.Set("module", Json()
                             .Set("powered", powered)
                             .Set("asleep", asleep)
                             .Set("power_level", power_level)
                             .Set("parameters", std::move(parameters)));
    uint32_t led = device::support::LedStatus(CV_LED_RFID);
    report.Set("led", led);
    // The plain number is always printed; words are added just for the active status and for 0.
    report.Line("RFID LED: " + std::to_string(led) + (led == CV_LED_RFID_ACTIVE ? " (module active)" : led ? "" : " (off)"));
}

void ShowFaults(Report& report) {
    Json faults = Json::MakeArray();
    // Fetched once, so that the JSON and the printed lines describe the same list even if another
    // process arms or clears a fault meanwhile.
    auto armed = device::rfid::ModuleFaults();
    for (const auto& f : armed) faults.Push(FaultJson(f));
    report.Set("faults", std::move(faults));
    report.Line(armed.empty() ? "reader faults: none" : "reader faults:");
    for (const auto& f : armed) report.Line(FaultLine(f));
}

// Who holds the unattended mode: each running program's takes less its give-backs.
void ShowUnattendedMode(Report& report) {
    // The balance per process, ordered by pid. Nonzero data counts as a take and zero as a
    // give-back: two takes and one give-back leave 1, so the program still holds the mode.
    std::map<int, int> taken;
    for (const auto& call : hostce::power::PolicyCalls())
        if (call.message == PPN_UNATTENDEDMODE) taken[call.pid] += call.data ? 1 : -1;
    Json held_by = Json::MakeArray();
    std::string holders;
    for (const auto& [pid, count] : taken) {
        auto run = FindRun(pid);
        // Ended programs are skipped even with a positive balance, as are processes without a run
        // record, whose state can't be told.
        if (count <= 0 || !run || run->state != hostce::RunState::Running) continue;
        held_by.Push(Json().Set("pid", pid).Set("program", run->name));
        holders += (holders.empty() ? "" : ", ") + ProgramName(pid);
    }
    // The device's own count, obtained separately from the balances above. It can be above zero
    // while no running program is listed, which is why the line prints both.
    int holds = hostce::power::UnattendedModeCount();
    report.Set("unattended_mode", Json().Set("holds", holds).Set("held_by", std::move(held_by)));
    report.Line("unattended mode: " +
                (holders.empty() ? std::string("not held by a running program") : "held by " + holders) + " (" +
                std::to_string(holds) + " hold(s) on the device)");
}

void ShowGps(Report& report) {
    Json gps;
    // Both coordinates are reported whenever there is a fix, even if just one is marked valid; the
    // valid list tells the reader which of them counts.
    auto fix = device::gps::CurrentFix();
    Json valid = Json::MakeArray();
    if (fix && (fix->valid & GPS_VALID_LATITUDE)) valid.Push("latitude");
    if (fix && (fix->valid & GPS_VALID_LONGITUDE)) valid.Push("longitude");
    gps.Set("fix", fix ? Json().Set("latitude", fix->latitude).Set("longitude", fix->longitude).Set("valid", valid)
                       : Json());
    Json open_by = Json::MakeArray();
    std::string holders;
    for (const auto& h : device::gps::Holders()) {
        // The opener may have no run record; its program is then null, but its pid and number of
        // handles are still reported.
        auto run = FindRun(h.pid);
        open_by.Push(Json().Set("pid", h.pid).Set("program", run ? Json(run->name) : Json()).Set("handles", h.handles));
        holders += (holders.empty() ? "" : ", ") + ProgramName(h.pid);
    }
    gps.Set("open_by", std::move(open_by));
    report.Set("gps", std::move(gps));
    report.Line("GPS: " + std::string(fix ? "a fix" : "no fix") + "; device " +
                (holders.empty() ? "not open" : "open by " + holders));
}

// Reads and reports, changing nothing. The pod register, region and power line are read together
// before the first line is printed; the module, faults, unattended mode and GPS follow, each read
// by its own function.
void ShowState(Args&, Report& report) {
    uint8_t pod = device::support::PodRegister();
    auto region = device::support::FlashRegion();
    auto line = device::support::Gpio(CV_GPIO_MODULE_POWER);
    report.Set("pod_register", pod);
    report.Set("pod", PodPresent(pod));
    report.Set("flash_region", region ? Json(*region) : Json());
    report.Set("power_line", Json().Set("level", line.level).Set("output", line.output));
    report.Line(PodLine(pod));
    report.Line(RegionLine(region));
    report.Line(std::string("power line (GPIO 1): ") + (line.level ? "high" : "low") +
                (line.output ? ", output" : ", input"));
    ShowModule(report);
    ShowFaults(report);
    ShowUnattendedMode(report);
    ShowGps(report);
}

void SetPod(Args& args, Report& report) {
    std::string text = args.Next("pod register value in hex");
    args.Done();
    // As hw shows it ("0x6D") or as bytes ("6D").
    bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // The prefix is cut just when something follows it; a bare "0x" goes to the parser as it is.
    auto bytes = ParseHexBytes(prefixed ? text.substr(2) : text);
    // Checked before the register is written, so that a wrong length leaves the old value in
    // place. It also makes bytes[0] below valid.
    if (bytes.size() != 1) throw UsageError("the pod register is one byte (two hex digits)");
    device::support::SetPodRegister(bytes[0]);
    report.Set("pod_register", bytes[0]);
    report.Set("pod", PodPresent(bytes[0]));
    report.Line(PodLine(bytes[0]));
}

void SetRegion(Args& args, Report& report) {
    std::string text = args.Next("region byte (0 to 255) or none");
    args.Done();
    // Stays empty for "none", which takes the stored region away instead of storing a zero.
    std::optional<uint8_t> region;
    if (text != "none") {
        uint32_t value = ParseUnsigned(text, "region byte");
        // Has to come before the narrowing cast, which would turn 256 into 0. Values from 4 to 255
        // pass on purpose: RegionLine marks them as no region.
        if (value > 255) throw UsageError("the region is one byte (0 to 255)");
        region = uint8_t(value);
    }
    device::support::SetFlashRegion(region);
    report.Set("flash_region", region ? Json(*region) : Json());
    report.Line(RegionLine(region));
}

void SetSize(Args& args, Report& report) {
    uint32_t number = ParseUnsigned(args.Next("system parameter number"), "parameter number");
    uint32_t size = ParseUnsigned(args.Next("size in bytes (1 to 4)"), "size");
    args.Done();
    // Narrower than what the state shows: the power level is listed there, but its size can't be
    // changed here.
    if (std::find(std::begin(kRegionParameters), std::end(kRegionParameters), number) == std::end(kRegionParameters))
        throw UsageError("no region parameter " + std::to_string(number) + " (49, 50, 52, 53 or 55)");
    // Four bytes is the most that ShowModule can join into its 32-bit value.
    if (size < 1 || size > 4) throw UsageError("a parameter has 1 to 4 bytes");
    device::rfid::SetParameterSize(number, size);
    report.Set("parameter", number);
    report.Set("size", size);
    report.Line("the module reports system parameter " + std::to_string(number) + " with " + std::to_string(size) +
                " byte" + (size == 1 ? "" : "s"));
}

void ArmFault(Args& args, Report& report) {
    // The joined prompt is a temporary that lives until the end of this statement, so its c_str()
    // is valid during the call to Next but must not be kept.
    std::string name = args.Next(("fault (" + FaultNames() + ", or clear)").c_str());
    // Handled before the table lookup, so a row named "clear" could never be reached.
    if (name == "clear") {
        args.Done();
        device::rfid::ClearModuleFaults();
        report.Set("faults", Json::MakeArray());
        report.Line("reader faults: none");
        return;
    }
    const FaultKind* kind = FindFaultKind(name);
    if (!kind) throw UsageError("unknown fault '" + name + "' (" + FaultNames() + ", or clear)");
    device::rfid::ModuleFault fault;
    fault.call = kind->call;
    // Three cases: "param" reads the number from the command line, "power-level" and "sleep" bring
    // a fixed one, and for the others the parameter stays unset, which KindOf relies on.
    if (kind->parameter == kParameterArgument)
        fault.parameter = ParseUnsigned(args.Next("system parameter number"), "parameter number");
    else if (kind->parameter != kAnyParameter)
        fault.parameter = uint32_t(kind->parameter);
    // One failure with --once, otherwise failures until "hw fault clear".
    fault.remaining = args.Flag("--once") ? 1 : hostce::kFailAlways;
    if (auto status = args.Option("--status")) fault.status = ParseUnsigned(*status, "status");
    args.Done();
    // A fault with the success code would not look like a failure to the program, so it is refused
    // before anything is armed.
    if (fault.status == SKYETEK_SUCCESS) throw UsageError("status 1 is success, no failure");
    if (!device::rfid::InjectModuleFault(fault)) throw CommandError("too many reader faults armed (hw fault clear)");
    report.Set("fault", FaultJson(fault));
    report.Line(FaultLine(fault).substr(2));
}

}  // namespace

// Gives each fault the same form as the "faults" member of the hardware state, since both go
// through FaultJson. The array is empty when nothing is armed.
Json ArmedFaultsJson() {
    Json faults = Json::MakeArray();
    for (const auto& f : device::rfid::ModuleFaults()) faults.Push(FaultJson(f));
    return faults;
}

// In table order and without "clear", which ArmFault handles apart from the table.
std::vector<std::string> ReaderFaultNames() {
    std::vector<std::string> names;
    for (const auto& k : kFaultKinds) names.push_back(k.name);
    return names;
}

constexpr Action kHwActionList[] = {
    {"pod", "HEX", SetPod},
    {"region", "N|none", SetRegion},
    {"size", "PARAM BYTES", SetSize},
    {"fault", "NAME [N] [--once] [--status S] | fault clear", ArmFault},
};
// ShowState is given beside the list because it has no action name of its own.
const ActionTable kHwActions{kHwActionList, "hardware", "hardware", ShowState, true};

}  // namespace emulator
