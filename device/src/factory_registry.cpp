// The simulated handheld's factory registry, written once per device.
#include "device/factory_registry.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <windows.h>

namespace device {
namespace {

struct Text {
    DWORD type;  // REG_SZ or REG_EXPAND_SZ
    const char16_t* text;
};
using Data = std::variant<Text, DWORD, std::vector<uint8_t>>;

struct FactoryValue {
    HKEY root;
    const char16_t* key;
    const char16_t* name;
    Data data;
};

constexpr DWORD SZ = REG_SZ;
constexpr DWORD EXPAND = REG_EXPAND_SZ;

#define RELEASE u"ControlPanel\\Keybd\\PressRelease"
#define HOLD u"ControlPanel\\Keybd\\PressHold"
#define SHELL u"Software\\Microsoft\\Shell\\Keys\\"

// The buttons differ on purpose: values missing from some keys, a missing press-and-hold key,
// expandable strings, an empty string, and shell flags of more than one type.
const FactoryValue kImage[] = {
    // Button 0: the camera; press and hold starts voice commands.
    {HKEY_CURRENT_USER, RELEASE u"\\0", u"ScanCode", DWORD(0xC1)},
    {HKEY_CURRENT_USER, RELEASE u"\\0", u"AppName", Text{SZ, u"\\Windows\\camera.exe"}},
    {HKEY_CURRENT_USER, RELEASE u"\\0", u"CmdLine", Text{SZ, u""}},
    {HKEY_CURRENT_USER, HOLD u"\\0", u"ScanCode", DWORD(0xC1)},
    {HKEY_CURRENT_USER, HOLD u"\\0", u"AppName", Text{SZ, u"\\Windows\\voicecmd.exe"}},
    {HKEY_CURRENT_USER, HOLD u"\\0", u"HoldUpEventName", Text{SZ, u"VoiceCmdHoldUpEvent"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C1", u"default", Text{SZ, u"Button 1"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C1", u"Name", Text{SZ, u"Camera"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C1", u"Icon", Text{SZ, u"\\Windows\\camera.exe,-100"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C1", u"ResetCmd", Text{SZ, u"\\Windows\\camera.exe"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C1", u"Flags", DWORD(0)},
    {HKEY_LOCAL_MACHINE, SHELL u"40C1", u"ResetFlags", DWORD(0)},

    // Button 1: the calendar, no command line; press and hold opens a control panel page.
    {HKEY_CURRENT_USER, RELEASE u"\\1", u"ScanCode", DWORD(0xC2)},
    {HKEY_CURRENT_USER, RELEASE u"\\1", u"AppName", Text{EXPAND, u"\\Windows\\calendar.exe"}},
    {HKEY_CURRENT_USER, HOLD u"\\1", u"ScanCode", DWORD(0xC2)},
    {HKEY_CURRENT_USER, HOLD u"\\1", u"AppName", Text{SZ, u"\\Windows\\ctlpnl.exe"}},
    {HKEY_CURRENT_USER, HOLD u"\\1", u"CmdLine", Text{EXPAND, u"cplmain.cpl,9"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C2", u"default", Text{SZ, u"Button 2"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C2", u"Name", Text{SZ, u"Calendar"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C2", u"Icon", Text{EXPAND, u"\\Windows\\calendar.exe,-1"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C2", u"ResetCmd", Text{SZ, u"\\Windows\\calendar.exe"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C2", u"Flags", DWORD(1)},
    {HKEY_LOCAL_MACHINE, SHELL u"40C2", u"ResetFlags", DWORD(1)},

    // Button 2: messaging; no press-and-hold action; a shell key without icon and reset flags.
    {HKEY_CURRENT_USER, RELEASE u"\\2", u"ScanCode", DWORD(0xC3)},
    {HKEY_CURRENT_USER, RELEASE u"\\2", u"AppName", Text{SZ, u"\\Windows\\tmail.exe"}},
    {HKEY_CURRENT_USER, RELEASE u"\\2", u"CmdLine", Text{SZ, u"-service \"SMS\""}},
    {HKEY_CURRENT_USER, RELEASE u"\\2", u"HoldUpEventName", Text{SZ, u""}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C3", u"default", Text{SZ, u"Button 3"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C3", u"Name", Text{SZ, u"Messaging"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C3", u"ResetCmd", Text{SZ, u"\\Windows\\tmail.exe"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C3", u"Flags", DWORD(0)},

    // Button 3: the side button, given to the maker's scanner utility.
    {HKEY_CURRENT_USER, RELEASE u"\\3", u"ScanCode", DWORD(0xC4)},
    {HKEY_CURRENT_USER, RELEASE u"\\3", u"AppName", Text{SZ, u"\\Windows\\CVScan.exe"}},
    {HKEY_CURRENT_USER, RELEASE u"\\3", u"CmdLine", Text{EXPAND, u"/trigger"}},
    {HKEY_CURRENT_USER, RELEASE u"\\3", u"HoldUpEventName", Text{SZ, u"CVScanHoldUp"}},
    {HKEY_CURRENT_USER, HOLD u"\\3", u"ScanCode", DWORD(0xC4)},
    {HKEY_CURRENT_USER, HOLD u"\\3", u"AppName", Text{SZ, u"\\Windows\\CVScan.exe"}},
    {HKEY_CURRENT_USER, HOLD u"\\3", u"CmdLine", Text{SZ, u"/hold"}},
    {HKEY_CURRENT_USER, HOLD u"\\3", u"HoldUpEventName", Text{SZ, u"CVScanHoldUp"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C4", u"default", Text{SZ, u"Button 4"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C4", u"Name", Text{SZ, u"Scanner"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C4", u"Icon", Text{SZ, u"\\Windows\\CVScan.exe,-200"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C4", u"ResetCmd", Text{SZ, u"\\Windows\\CVScan.exe"}},
    {HKEY_LOCAL_MACHINE, SHELL u"40C4", u"Flags", DWORD(0x10)},
    {HKEY_LOCAL_MACHINE, SHELL u"40C4", u"ResetFlags", std::vector<uint8_t>{0, 0, 0, 0}},

    {HKEY_LOCAL_MACHINE, u"ControlPanel\\GPS Settings", u"DisplayFormat", DWORD(1)},

    // The built-in drivers: the serial port of the RFID pod, off (no "Enable"); the flash disk.
    {HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\Serial3", u"Dll", Text{SZ, u"serial.dll"}},
    {HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\Serial3", u"Prefix", Text{SZ, u"COM"}},
    {HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\Serial3", u"Index", DWORD(3)},
    {HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\NAND_OS", u"Dll", Text{SZ, u"nandflash.dll"}},
    {HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\NAND_OS", u"Prefix", Text{SZ, u"DSK"}},

    // Started at every boot: the maker's home screen.
    {HKEY_LOCAL_MACHINE, u"Init", u"Launch50", Text{SZ, u"\\Windows\\REVozo.exe"}},
};

#undef RELEASE
#undef HOLD
#undef SHELL

constexpr const char16_t* kMarkerKey = u"HostSimulation\\FactoryImage";

struct Encoded {
    DWORD type;
    std::vector<uint8_t> bytes;
};

Encoded Encode(const Data& data) {
    if (const auto* text = std::get_if<Text>(&data)) {
        Encoded out{text->type, {}};
        for (const char16_t* c = text->text;; ++c) {
            out.bytes.push_back(uint8_t(*c & 0xff));
            out.bytes.push_back(uint8_t(*c >> 8));
            if (*c == 0) break;  // the terminator is part of a string's bytes
        }
        return out;
    }
    if (const auto* number = std::get_if<DWORD>(&data))
        return {REG_DWORD, {uint8_t(*number), uint8_t(*number >> 8), uint8_t(*number >> 16), uint8_t(*number >> 24)}};
    return {REG_BINARY, std::get<std::vector<uint8_t>>(data)};
}

bool CreateKey(HKEY root, const char16_t* path, HKEY* key, DWORD* disposition) {
    return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, 0, nullptr, key, disposition) ==
           ERROR_SUCCESS;
}

}  // namespace

bool ApplyFactoryImage() {
    // Creating the marker is one transaction: only the first caller of a device sees it new.
    HKEY marker = nullptr;
    DWORD disposition = 0;
    if (!CreateKey(HKEY_LOCAL_MACHINE, kMarkerKey, &marker, &disposition)) return false;
    RegCloseKey(marker);
    if (disposition == REG_OPENED_EXISTING_KEY) return true;

    HKEY parent = nullptr;
    if (!CreateKey(HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\PressRelease", &parent, &disposition)) return false;
    RegCloseKey(parent);
    bool ok = true;
    for (const auto& value : kImage) {
        HKEY key = nullptr;
        if (!CreateKey(value.root, value.key, &key, &disposition)) {
            ok = false;
            continue;
        }
        Encoded encoded = Encode(value.data);
        ok &= RegSetValueExW(key, value.name, 0, encoded.type, encoded.bytes.data(), DWORD(encoded.bytes.size())) ==
              ERROR_SUCCESS;
        RegCloseKey(key);
    }
    return ok;
}

}  // namespace device
