// The setup DLL loaded into the test, and a fresh handheld per case on which a hook runs with
// its message boxes answered, its reset requests caught and the home screen's event held.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <optional>
#include <string>

#include <ce_setup.h>
#include <windows.h>

#include "device/support.h"
#include "hostce/clock.h"
#include "hostce/kernel.h"
#include "hostce/power_manager.h"
#include "hostce/window.h"
#include "support/registry_values.h"
#include "support/temp_device.h"

namespace cabhook_test {

constexpr char16_t kSerialKey[] = u"Drivers\\BuiltIn\\Serial3";
constexpr char16_t kNandKey[] = u"Drivers\\BuiltIn\\NAND_OS";
constexpr char16_t kAppsKey[] = u"Software\\Corvane\\REVozo\\Apps";
constexpr char16_t kSettingsKey[] = u"Software\\Corvane\\Tagwright";
constexpr char16_t kShortcut[] = u"\\Windows\\Start Menu\\Programs\\Tagwright.lnk";
constexpr char16_t kProgram[] = u"\\Program Files\\Tagwright\\Tagwright.exe";
constexpr char16_t kInstallDir[] = u"\\Program Files\\Tagwright";
constexpr uint8_t kPodRevision31 = 0x6D;
const HWND kParent = reinterpret_cast<HWND>(uintptr_t(0x10010));

// The built CabHook with its entry point and hooks.
struct Dll {
    BOOL (*entry)(HANDLE, DWORD, LPVOID) = nullptr;
    pfnINSTALL_INIT install_init = nullptr;
    pfnINSTALL_EXIT install_exit = nullptr;
    pfnUNINSTALL_INIT uninstall_init = nullptr;
    pfnUNINSTALL_EXIT uninstall_exit = nullptr;
};

inline const Dll& Hooks() {
    static const Dll dll = [] {
        Dll d;
        void* handle = dlopen(CABHOOK_DLL, RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(dlerror());
        d.entry = reinterpret_cast<decltype(d.entry)>(dlsym(handle, "DllMain"));
        d.install_init = reinterpret_cast<pfnINSTALL_INIT>(dlsym(handle, "Install_Init"));
        d.install_exit = reinterpret_cast<pfnINSTALL_EXIT>(dlsym(handle, "Install_Exit"));
        d.uninstall_init = reinterpret_cast<pfnUNINSTALL_INIT>(dlsym(handle, "Uninstall_Init"));
        d.uninstall_exit = reinterpret_cast<pfnUNINSTALL_EXIT>(dlsym(handle, "Uninstall_Exit"));
        return d;
    }();
    return dll;
}

// What the test's reset procedure throws: the reset ended the hook where it stood.
struct DeviceReset {};

// A fresh handheld for one case: a pod, the NAND_OS key, message boxes answered with `answer`
// (0: OK, so that an unexpected box cannot block the test), resets that end the hook, device
// time standing still but for sleeps, and "REVOZO_RELOAD" held as the home screen holds it.
class HookCase {
public:
    explicit HookCase(int answer = 0, bool nand_os = true) {
        hostce::clock::SetManual(true);
        hostce::power::SetResetProcedure([] { throw DeviceReset{}; });
        hostce::window::AnswerMessageBoxesWith(answer ? answer : IDOK);
        device::support::SetPodRegister(kPodRevision31);
        if (nand_os) {
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, kNandKey, 0, nullptr, 0, 0, nullptr, &key, nullptr);
            RegCloseKey(key);
        }
        reload_ = CreateEventW(NULL, FALSE, FALSE, u"REVOZO_RELOAD");
    }
    ~HookCase() { CloseHandle(reload_); }
    HookCase(const HookCase&) = delete;
    HookCase& operator=(const HookCase&) = delete;

    // Times "REVOZO_RELOAD" was set.
    unsigned Signals() const { return hostce::kernel::FindEvent(u"REVOZO_RELOAD")->sets; }

    // Runs the hook; whether a reset ended it.
    template <class Hook>
    static bool EndedByReset(Hook&& hook) {
        try {
            hook();
        } catch (const DeviceReset&) {
            return true;
        }
        return false;
    }

private:
    testing_support::TempDevice device_;
    HANDLE reload_ = nullptr;
};

inline std::optional<uint32_t> Dword(const char16_t* key, const char16_t* name) {
    auto value = testing_support::GetValue(HKEY_LOCAL_MACHINE, key, name);
    if (!value || value->type != REG_DWORD || value->data.size() != 4) return std::nullopt;
    return uint32_t(value->data[0] | value->data[1] << 8 | value->data[2] << 16 | uint32_t(value->data[3]) << 24);
}

inline std::string Show(std::optional<uint32_t> value) { return value ? std::to_string(*value) : "absent"; }

}  // namespace cabhook_test
