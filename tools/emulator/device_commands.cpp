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
#include "device/boot.h"
#include "device/factory_folders.h"
#include "device/factory_registry.h"
#include "device/gps.h"
#include "device/support.h"
#include "emulator.h"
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

constexpr char kDeviceMarker[] = "emulator-device";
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

// The directory init works on, not created by asking: it may not be a device yet.
fs::path ChosenDeviceDir() {
    if (const char* env = std::getenv("TAGWRIGHT_DEVICE"); env && *env) return fs::absolute(env);
    return hostce::DeviceDir();
}

// What the platform or the emulator leave in a device directory.
bool LooksLikeDevice(const fs::path& dir) {
    for (const char* name : {kDeviceMarker, "registry.db", "kernel.area", "files", "debug.log"})
        if (fs::exists(dir / name)) return true;
    return false;
}

// Ends the handheld's home screen, which runs from every boot.
void EndHomeScreen(Report& report) {
    for (const auto& run : RunningPrograms()) {
        if (!IsProgram(run.name, kHomeScreen) || kill(run.pid, SIGKILL) != 0) continue;
        WaitFor([&] { return !hostce::ProcessLives(run.pid, run.start_time); }, std::chrono::seconds(10));
        report.Line("ended the home screen (pid " + std::to_string(run.pid) + ")");
    }
}

// Empties a device directory for a fresh handheld; refuses while programs other than the home
// screen run.
void ResetDevice(const fs::path& dir, Report& report) {
    std::string names;
    for (const auto& r : RunningPrograms())
        if (!IsProgram(r.name, kHomeScreen)) names += " " + r.name + " (pid " + std::to_string(r.pid) + ")";
    if (!names.empty()) throw CommandError("programs run on this device:" + names + "; stop them first");
    EndHomeScreen(report);
    if (StopListener()) report.Line("stopped the event listener");
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    hostce::ResetHostState();
    report.Line("reset the device directory " + dir.string());
}

void PrepareDirectory(const fs::path& dir, Report& report) {
    std::error_code ec;
    if (fs::exists(dir)) {
        if (!fs::is_directory(dir)) throw CommandError(dir.string() + " is not a directory");
        if (LooksLikeDevice(dir)) ResetDevice(dir, report);
        else if (!fs::is_empty(dir, ec))
            throw CommandError("refusing to use " + dir.string() + ": it is not empty and not a device directory");
    }
    if (!hostce::MakeDeviceDirectory(dir)) throw CommandError("cannot make " + dir.string() + " a private directory");
    std::ofstream(dir / kDeviceMarker) << "a simulated Tagwright handheld (tagwright-emu init)\n";
}

void PlaceDeviceProgram(const DeviceProgram& program) {
    if (!*program.built || !fs::exists(program.built))
        throw CommandError(std::string("not built: ") + (*program.built ? program.built : "(no build target)"));
    auto target = hostce::CePathToHost(program.path);
    if (!target) throw CommandError("bad CE path");
    fs::create_directories(target->parent_path());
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

bool SameName(const std::string& a, const std::string& b) {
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
    if (!snapshot) throw CommandError("no key " + key_text);
    report.Set("key", key_text);
    if (value_name) {
        for (const auto& v : snapshot->front().values) {
            if (!SameName(v.name, *value_name)) continue;
            report.Set("value", ValueJson(v));
            report.Line(v.name + " = " + hostce::registry::FormatValue(v.type, v.data));
            return;
        }
        throw CommandError("no value '" + *value_name + "' in " + key_text);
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
    auto value = hostce::registry::ParseValue(type, data);
    if (!value) throw UsageError("bad " + type + " value '" + data + "'");
    HKEY handle = nullptr;
    LONG rc = RegCreateKeyExW(key.root, hostce::ToUtf16(key.subkey).c_str(), 0, nullptr, 0, 0, nullptr, &handle, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(handle, hostce::ToUtf16(name).c_str(), 0, value->type, value->data.data(),
                            DWORD(value->data.size()));
        RegCloseKey(handle);
    }
    if (rc != ERROR_SUCCESS) throw CommandError("cannot set " + name + " in " + key_text + " (error " + std::to_string(rc) + ")");
    report.Set("key", key_text);
    report.Set("value", Json().Set("name", name).Set("type", value->type).Set(
                            "value", hostce::registry::FormatValue(value->type, value->data)));
    report.Line(name + " = " + hostce::registry::FormatValue(value->type, value->data));
}

void RegDelete(Args& args, Report& report) {
    std::string key_text = args.Next("key");
    auto value_name = args.NextIfAny();
    args.Done();
    auto key = ParsedKey(key_text);
    LONG rc;
    if (value_name) {
        HKEY handle = nullptr;
        rc = RegOpenKeyExW(key.root, hostce::ToUtf16(key.subkey).c_str(), 0, 0, &handle);
        if (rc == ERROR_SUCCESS) {
            rc = RegDeleteValueW(handle, hostce::ToUtf16(*value_name).c_str());
            RegCloseKey(handle);
        }
    } else {
        rc = RegDeleteKeyW(key.root, hostce::ToUtf16(key.subkey).c_str());
    }
    if (rc != ERROR_SUCCESS) throw CommandError("cannot delete (error " + std::to_string(rc) + ")");
    report.Set("key", key_text);
    if (value_name) report.Set("value", *value_name);
    report.Line("deleted " + key_text + (value_name ? " " + *value_name : ""));
}

}  // namespace

void InitCommand(Args& args, Report& report) {
    args.Done();
    fs::path dir = ChosenDeviceDir();
    PrepareDirectory(dir, report);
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
    report.Line("  factory registry and folders, RFID pod (register 0x6D, revision 3.1), flash region 1");
    report.Line("  RFID module with region 2's frequency plan as its stored defaults, GPS without a fix");
    report.Line("  screen 480 x 640, portrait");
    for (const auto& program : kDevicePrograms) PlaceDeviceProgram(program);
    report.Line("  the CAB installer \\Windows\\wceload.exe and the home screen \\Windows\\REVozo.exe");
    ReportBoot(device::boot::Boot(), report);
}

uint32_t MachineDword(const char16_t* key, const char16_t* name, uint32_t fallback) {
    HKEY handle = nullptr;
    DWORD value = fallback, size = sizeof value;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &handle) != ERROR_SUCCESS) return fallback;
    if (RegQueryValueExW(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        value = fallback;
    RegCloseKey(handle);
    return value;
}

void RegCommand(Args& args, Report& report) {
    std::string action = args.Next("action (get, set or delete)");
    report.Set("action", action);
    if (action == "get") return RegGet(args, report);
    if (action == "set") return RegSet(args, report);
    if (action == "delete") return RegDelete(args, report);
    throw UsageError("unknown reg action '" + action + "' (get, set or delete)");
}

}  // namespace emulator
