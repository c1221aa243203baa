// Fuzz target: registry values as the button mapping reads them. Values of any type and byte
// count in the keyboard driver's keys, the shell's keys and the backup, then ChangeScanButton
// and RestoreScanButton: a mapped button starts TagTrigger, and after the restore neither the
// backup nor the record of the mapped button is left.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "buttonmap/scan_button.h"
#include "support/fuzz_support.h"

namespace {

constexpr char16_t kKeyboard[] = u"ControlPanel\\Keybd";
constexpr char16_t kPressRelease[] = u"ControlPanel\\Keybd\\PressRelease";
constexpr char16_t kRestoreScan[] = u"ControlPanel\\Keybd\\RestoreScan";
constexpr char16_t kShellKeys[] = u"Software\\Microsoft\\Shell\\Keys";
constexpr char16_t kTrigger[] = u"\\Windows\\TagTrigger.exe";

// WriteRegistryValues picks an entry by one input byte modulo the 14 entries, so byte 14 selects
// the first again. Adding or reordering entries changes what an existing input means. The shell's
// keys are numbered one above the button: 40c1 goes with button 0.
const fuzz::RegistryKey kKeys[] = {
    {HKEY_CURRENT_USER, kPressRelease},
    {HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressRelease\\0"},
    {HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressRelease\\1"},
    {HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressRelease\\2"},
    {HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressRelease\\3"},
    {HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressHold\\0"},
    {HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressHold\\1"},
    {HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressHold\\2"},
    {HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressHold\\3"},
    {HKEY_CURRENT_USER, kRestoreScan},
    {HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys\\40c1"},
    {HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys\\40c2"},
    {HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys\\40c3"},
    {HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys\\40c4"},
};

const char16_t* const kNames[] = {
    u"CurrentScanKey",   u"ScanCode",          u"AppName",          u"CmdLine",
    u"HoldUpEventName",  u"default",           u"Name",             u"Icon",
    u"ResetCmd",         u"Flags",             u"ResetFlags",       u"Release_ScanCode",
    u"Release_AppName",  u"Release_CmdLine",   u"Release_HoldUpEventName", u"Hold_ScanCode",
    u"Hold_AppName",     u"Hold_CmdLine",      u"Hold_HoldUpEventName",    u"prog_default",
    u"prog_Name",        u"prog_Icon",         u"prog_ResetCmd",    u"prog_Flags",
    u"prog_ResetFlags",
};

// A key that cannot be opened for whatever reason counts as absent.
bool KeyExists(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, 0, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The value's type is ignored, only its size counts: any 4 bytes are taken as the number. On
// false, button keeps its old content.
bool CurrentScanKey(DWORD* button) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!fuzz::ReadValue(HKEY_CURRENT_USER, kPressRelease, u"CurrentScanKey", &type, &data) || data.size() != 4)
        return false;
    std::memcpy(button, data.data(), 4);
    return true;
}

// Appends the number in decimal; the digits are ASCII, so widening each char is enough.
std::u16string Numbered(const char16_t* base, DWORD number) {
    std::u16string path = base;
    for (char c : std::to_string(number)) path += char16_t(c);
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RenewDeviceEvery(10000);
    // Values of an earlier input would otherwise stay, as the device is emptied only every 10000
    // inputs.
    RegDeleteKeyW(HKEY_CURRENT_USER, kKeyboard);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kShellKeys);
    // The button's byte is read first because WriteRegistryValues uses up all the rest.
    fuzz::Input in(data, size);
    DWORD button = in.Byte() % 6;  // 4 and 5 are out of range
    fuzz::WriteRegistryValues(in, kKeys, kNames);
    // Both facts are taken before ChangeScanButton, which may alter the keys they come from.
    // PressRelease exists also when only one of its subkeys was written, since creating a subkey
    // creates its parents.
    DWORD current = 0;
    bool mappedAlready = CurrentScanKey(&current) && current == button;
    bool recorded = KeyExists(HKEY_CURRENT_USER, kPressRelease);

    ChangeScanButton(button);

    // Nothing is expected of the mapping for buttons 4 and 5, nor where CurrentScanKey already
    // named this button; those inputs only have to get through both calls.
    if (button <= 3 && !mappedAlready) {
        DWORD type = 0;
        std::vector<uint8_t> app;
        FUZZ_EXPECT(fuzz::ReadValue(HKEY_CURRENT_USER, Numbered(u"ControlPanel\\Keybd\\PressRelease\\", button).c_str(),
                                    u"AppName", &type, &app));
        // The size includes the terminating zero: 23 characters and the zero make 48 bytes.
        FUZZ_EXPECT(type == REG_SZ && app.size() == sizeof kTrigger && std::memcmp(app.data(), kTrigger, app.size()) == 0);
        FUZZ_EXPECT(!KeyExists(HKEY_CURRENT_USER, Numbered(u"ControlPanel\\Keybd\\PressHold\\", button)));
        FUZZ_EXPECT(!KeyExists(HKEY_LOCAL_MACHINE, Numbered(u"Software\\Microsoft\\Shell\\Keys\\40c", button + 1)));
        // CurrentScanKey has to name the button only where PressRelease existed before the call.
        FUZZ_EXPECT(!recorded || (CurrentScanKey(&current) && current == button));
    }

    // Runs for every input, also after an unmapped button, so it can meet a backup made up by the
    // input.
    RestoreScanButton();

    FUZZ_EXPECT(!KeyExists(HKEY_CURRENT_USER, kRestoreScan));
    DWORD type = 0;
    std::vector<uint8_t> left;
    // ReadValue rather than CurrentScanKey, which would also report false for a leftover value
    // that is not 4 bytes long.
    FUZZ_EXPECT(!fuzz::ReadValue(HKEY_CURRENT_USER, kPressRelease, u"CurrentScanKey", &type, &left));
    return 0;
}
