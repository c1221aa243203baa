// Device commands: a fresh handheld (init) and its registry.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <windows.h>

#include "boot_report.h"
#include "device_check.h"
#include "device/boot.h"
#include "device/factory_folders.h"
#include "device/factory_registry.h"
#include "device/gps.h"
#include "device/support.h"
#include "emulator.h"
#include "error_text.h"
#include "hostce/ce_paths.h"
#include "hostce/device_dir.h"
#include "hostce/process_identity.h"
#include "hostce/registry_tools.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "listener.h"
#include "module_factory.h"
#include "programs.h"

namespace fs = std::filesystem;

namespace emulator {

namespace {

// Builds a fresh handheld, and reads and edits its registry. InitCommand has PrepareDirectory
// clear or refuse what the directory holds and leave the marker there, then writes the factory
// state, links in the device programs and boots. The reg actions take their words from Args, split
// the key into root and subkey with ParsedKey, and give their results to Report both as JSON
// fields and as lines. Bad words end in UsageError, a failed operation in CommandError.
constexpr uint8_t kPodPresentRevision31 = 0x6D;
constexpr uint8_t kRegion = 1;
// A module made for another market: the start-up probe has to reconfigure it for kRegion.
constexpr uint32_t kModuleFactoryRegion = 2;
constexpr int kScreenWidth = 480, kScreenHeight = 640;

// The handheld's own programs, which init places as the maker's image has them.
struct DeviceProgram {
    const char* built;     // host path from the build
    const char16_t* path;  // CE path on the device
};
const DeviceProgram kDevicePrograms[] = {
    {CAB_INSTALLER, kInstallerPath},
    {HOME_SCREEN, kHomeScreenPath},
};

// Ends the handheld's home screen, which runs from every boot.
void EndHomeScreen(Report& report) {
    for (const auto& run : RunningPrograms()) {
        // A program that cannot be killed, for instance because it has just ended, is passed over
        // without a line in the report.
        if (!IsProgram(run.name, kHomeScreen) || kill(run.pid, SIGKILL) != 0) continue;
        // SIGKILL takes effect a little later, so this waits up to 10 seconds for the process to
        // go. The start time is compared along with the pid, because the system may give the same
        // pid to a new process.
        WaitFor([&] { return !hostce::ProcessLives(run.pid, run.start_time); }, std::chrono::seconds(10));
        report.Line("ended the home screen (pid " + std::to_string(run.pid) + ")");
    }
}

// Empties a device directory for a fresh handheld; refuses while programs other than the home
// screen run.
void ResetDevice(const fs::path& dir, Report& report) {
    std::string names;
    // All running programs are looked at before anything is ended, so a refusal leaves the home
    // screen, the listener and the files as they were. The message names each program that blocks
    // the reset, as in "programs run on this device: a.exe (pid 12) b.exe (pid 15); stop them
    // first".
    for (const auto& r : RunningPrograms())
        if (!IsProgram(r.name, kHomeScreen)) names += " " + r.name + " (pid " + std::to_string(r.pid) + ")";
    if (!names.empty()) throw CommandError("programs run on this device:" + names + "; stop them first");
    EndHomeScreen(report);
    if (StopListener()) report.Line("stopped the event listener");
    // Only the contents go; the directory itself stays. remove_all deletes a symbolic link and not
    // its target, so the built programs that PlaceDeviceProgram linked in survive a reset.
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    hostce::ResetHostState();
    report.Line("reset the device directory " + dir.string());
}

// One typo of a device directory must not wipe a handheld: a reset is asked for by name.
void PrepareDirectory(const fs::path& dir, bool reset, Report& report) {
    std::error_code ec;
    // This comes first because it throws for a file, another user's directory or one without
    // access, before anything is deleted. A missing directory passes and is made below.
    CheckUsableDirectory(dir);
    if (fs::exists(dir, ec)) {
        if (IsHandheld(dir) && !reset)
            throw CommandError("a handheld is at " + dir.string() + " already (init --reset makes it a fresh one)");
        // What is left here is a handheld with --reset, or state without a marker, which is
        // cleared even without --reset. A directory with none of the known names must be empty:
        // --reset does not open a foreign directory to deletion.
        if (LooksLikeDevice(dir)) ResetDevice(dir, report);
        else if (!fs::is_empty(dir, ec))
            throw CommandError("refusing to use " + dir.string() + ": it is not empty and not a device directory");
    }
    if (!hostce::MakeDeviceDirectory(dir)) throw CommandError("cannot make " + dir.string() + " a private directory");
    // From here on IsHandheld holds for the directory, so another init needs --reset even if a
    // later step of this one fails.
    std::ofstream(dir / kHandheldMarker) << "a simulated Tagwright handheld (tagwright-emu init)\n";
}

void PlaceDeviceProgram(const DeviceProgram& program) {
    // An empty host path means the build gave no target for this program. It is tested first so
    // that the message can say so.
    if (!*program.built || !fs::exists(program.built))
        throw CommandError(std::string("not built: ") + (*program.built ? program.built : "(no build target)"));
    auto target = hostce::CePathToHost(program.path);
    if (!target) throw CommandError("bad CE path");
    fs::create_directories(target->parent_path());
    // create_symlink fails when the name is taken, so an earlier file or link goes first; removing
    // a missing one is no error. The device gets a link and not a copy, so it runs whatever the
    // build last wrote to that path.
    fs::remove(*target);
    fs::create_symlink(program.built, *target);
}

hostce::registry::KeyPath ParsedKey(const std::string& text) {
    auto key = hostce::registry::ParseKeyPath(text);
    if (!key) throw UsageError("bad key '" + text + "' (HKLM\\... or HKCU\\...)");
    return *key;
}

Json ValueJson(const hostce::registry::ValueSnapshot& v) {
    Json j;
    j.Set("name", v.name);
    j.Set("type", v.type);
    j.Set("value", hostce::registry::FormatValue(v.type, v.data));
    return j;
}

// A key, or a value of it, as every command writes them: the key as given, the value's name in
// quotes (a quote in it escaped).
std::string Quoted(const std::string& key, const std::optional<std::string>& value) {
    if (!value) return key;
    std::string name;
    // Backslashes are escaped as well as quotes, so the closing quote stays unambiguous: the name
    // a"b is written as "a\"b", and a name ending in a backslash ends in two.
    for (char c : *value) name += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return key + " \"" + name + "\"";
}

bool SameName(const std::string& a, const std::string& b) {
    // Registry names ignore case, so "Region" finds "REGION". The sizes are compared first because
    // std::equal reads as many characters of b as a has. The casts matter too: tolower is
    // undefined for a negative char, which a byte of a UTF-8 name can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void RegGet(Args& args, Report& report) {
    std::string key_text = args.Next("key");
    auto value_name = args.NextIfAny();
    args.Done();
    auto key = ParsedKey(key_text);
    auto snapshot = hostce::registry::Snapshot(key.root, key.subkey);
    report.Set("key", key_text);
    // Both fields start as null and just one is filled in, so a reader of the JSON finds "value"
    // and "keys" in either form of the command.
    report.Set("value", Json());
    report.Set("keys", Json());
    if (!snapshot) throw CommandError(key_text + ": no such registry key");
    if (value_name) {
        // The snapshot's first key is the one asked for, so a value is looked up there and not in
        // the keys that follow. The report then uses the name as the registry stores it, which may
        // differ in case from the word given.
        for (const auto& v : snapshot->front().values) {
            if (!SameName(v.name, *value_name)) continue;
            report.Set("value", ValueJson(v));
            report.Line(Quoted(key_text, v.name) + " = " + hostce::registry::FormatValue(v.type, v.data));
            return;
        }
        throw CommandError(Quoted(key_text, value_name) + ": no such registry value");
    }
    Json keys = Json::MakeArray();
    for (const auto& k : *snapshot) {
        Json values = Json::MakeArray();
        for (const auto& v : k.values) values.Push(ValueJson(v));
        keys.Push(Json().Set("path", k.path).Set("values", std::move(values)));
    }
    report.Set("keys", std::move(keys));
    report.Line(hostce::registry::Print(snapshot));
}

void RegSet(Args& args, Report& report) {
    std::string key_text = args.Next("key");
    std::string name = args.Next("value name");
    std::string type = args.Next("type (sz, expand_sz, dword, binary, multi_sz)");
    std::string data = args.Next("data");
    args.Done();
    auto key = ParsedKey(key_text);
    // The data is parsed before the registry is touched, so a bad type or bad data does not leave
    // a new, empty key behind.
    auto value = hostce::registry::ParseValue(type, data);
    if (!value) throw UsageError("bad " + type + " value '" + data + "'");
    HKEY handle = nullptr;
    // RegCreateKeyExW opens the key if it exists and creates it if not, so set also works on a new
    // key. rc then carries the first failure, from this call or from the write, to the one check
    // below; the handle is closed only if it was opened.
    LONG rc = RegCreateKeyExW(key.root, hostce::ToUtf16(key.subkey).c_str(), 0, nullptr, 0, 0, nullptr, &handle, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(handle, hostce::ToUtf16(name).c_str(), 0, value->type, value->data.data(),
                            DWORD(value->data.size()));
        RegCloseKey(handle);
    }
    if (rc != ERROR_SUCCESS) throw CommandError("cannot set " + name + " in " + key_text + ": " + ErrorText(DWORD(rc)));
    report.Set("key", key_text);
    // The value is formatted back from its parsed bytes, so the user sees what was stored and not
    // the text that was typed.
    report.Set("value", Json().Set("name", name).Set("type", value->type).Set(
                            "value", hostce::registry::FormatValue(value->type, value->data)));
    report.Line(Quoted(key_text, name) + " = " + hostce::registry::FormatValue(value->type, value->data));
}

void RegDelete(Args& args, Report& report) {
    std::string key_text = args.Next("key");
    auto value_name = args.NextIfAny();
    args.Done();
    auto key = ParsedKey(key_text);
    LONG rc;
    // ERROR_FILE_NOT_FOUND can come from opening the key or from deleting the value. This flag
    // records that the key did open, so the message can say which of the two is missing.
    bool key_found = false;
    if (value_name) {
        HKEY handle = nullptr;
        rc = RegOpenKeyExW(key.root, hostce::ToUtf16(key.subkey).c_str(), 0, 0, &handle);
        key_found = rc == ERROR_SUCCESS;
        if (rc == ERROR_SUCCESS) {
            rc = RegDeleteValueW(handle, hostce::ToUtf16(*value_name).c_str());
            RegCloseKey(handle);
        }
    } else {
        rc = RegDeleteKeyW(key.root, hostce::ToUtf16(key.subkey).c_str());
    }
    report.Set("key", key_text);
    report.Set("value", value_name ? Json(*value_name) : Json());
    if (rc == ERROR_FILE_NOT_FOUND)
        throw CommandError("cannot delete " + Quoted(key_text, value_name) + ": " +
                           (value_name && key_found ? "no such registry value" : "no such registry key"));
    if (rc != ERROR_SUCCESS)
        throw CommandError("cannot delete " + Quoted(key_text, value_name) + ": " + ErrorText(DWORD(rc)));
    report.Line("deleted " + Quoted(key_text, value_name));
}

}  // namespace

void InitCommand(Args& args, Report& report) {
    bool reset = args.Flag("--reset");
    // Surplus words are refused here, before PrepareDirectory can wipe anything.
    args.Done();
    fs::path dir = ChosenDeviceDir();
    // The directory must be ready before the calls below, because the platform would make a
    // missing one itself on first use.
    PrepareDirectory(dir, reset, report);
    if (!device::ApplyFactoryImage()) throw CommandError("cannot write the factory registry");
    if (!device::CreateFactoryFolders()) throw CommandError("cannot make the factory folders");
    device::support::SetPodRegister(kPodPresentRevision31);
    device::support::SetFlashRegion(kRegion);
    device::gps::ClearFix();
    StoreRegionDefaults(kModuleFactoryRegion);
    hostce::window::SetDeviceScreen(kScreenWidth, kScreenHeight);
    report.Set("device", dir.string());
    report.Set("pod_register", kPodPresentRevision31);
    report.Set("region", kRegion);
    report.Set("module_defaults_region", kModuleFactoryRegion);
    report.Set("screen", Json().Set("width", kScreenWidth).Set("height", kScreenHeight));
    report.Line("a fresh handheld in " + dir.string());
    // The figures in these lines are typed out, not taken from the constants: a change to the
    // register, a region or the screen size has to be made here too.
    report.Line("  factory registry and folders, RFID pod (register 0x6D, revision 3.1), flash region 1");
    report.Line("  RFID module with region 2's frequency plan as its stored defaults, GPS without a fix");
    report.Line("  screen 480 x 640, portrait");
    // The programs must be in place before Boot, which starts the home screen from its path on the
    // device.
    for (const auto& program : kDevicePrograms) PlaceDeviceProgram(program);
    report.Line("  the CAB installer \\Windows\\wceload.exe and the home screen \\Windows\\REVozo.exe");
    ReportBoot(device::boot::Boot(), report);
}

uint32_t MachineDword(const char16_t* key, const char16_t* name, uint32_t fallback) {
    HKEY handle = nullptr;
    // size tells the query that 4 bytes fit. A longer value, such as a string, fails with
    // ERROR_MORE_DATA and gives the fallback.
    DWORD value = fallback, size = sizeof value;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &handle) != ERROR_SUCCESS) return fallback;
    // value is set again because a failed query may leave the buffer changed.
    if (RegQueryValueExW(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        value = fallback;
    RegCloseKey(handle);
    return value;
}

constexpr Action kRegActionList[] = {
    {"get", "KEY [VALUE]", RegGet},
    {"set", "KEY VALUE TYPE DATA", RegSet},
    {"delete", "KEY [VALUE]", RegDelete},
};
// With no default action, reg needs a word after it; the last field puts that word in the JSON as
// "action".
const ActionTable kRegActions{kRegActionList, "action", "reg action", nullptr, true};

}  // namespace emulator
