// The keyboard driver's hardware buttons: the register while held, and the program a button
// starts (with key repeat).
#include "device/keyboard_driver.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>

#include "device/buttons.h"
#include "hostce/utf.h"

namespace device::keyboard {
namespace {

constexpr uint32_t kLastButton = 3;
constexpr auto kHeldProgramWait = std::chrono::seconds(2);  // real time: a program that hangs does not hold the button

struct ButtonAction {
    std::u16string app_name;
    std::u16string command_line;
};

// A string value of the key (REG_SZ or REG_EXPAND_SZ); empty when absent or of another type.
std::u16string ReadString(HKEY key, const char16_t* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(char16_t)) return {};
    std::u16string value(size / sizeof(char16_t), u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &size) != ERROR_SUCCESS)
        return {};
    value.resize(std::min<size_t>(value.size(), size / sizeof(char16_t)));
    value.resize(std::u16string_view(value.c_str()).size());  // up to the terminator
    return value;
}

ButtonAction ReadAction(uint32_t button) {
    WCHAR path[64];
    wsprintfW(path, TEXT("ControlPanel\\Keybd\\PressRelease\\%u"), button);
    HKEY key = nullptr;
    ButtonAction action;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return action;
    action.app_name = ReadString(key, u"AppName");
    action.command_line = ReadString(key, u"CmdLine");
    RegCloseKey(key);
    return action;
}

StartedProgram Start(const ButtonAction& action, std::vector<HANDLE>* processes) {
    StartedProgram started{action.app_name, 0, 0};
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(action.app_name.c_str(), action.command_line.empty() ? nullptr : action.command_line.c_str(),
                        nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
        started.error = GetLastError();
        std::fprintf(stderr, "keyboard driver: cannot start %s (error %u)\n", hostce::ToUtf8(action.app_name).c_str(),
                     unsigned(started.error));
        return started;
    }
    started.pid = int(pi.dwProcessId);
    CloseHandle(pi.hThread);
    processes->push_back(pi.hProcess);
    return started;
}

// Polled in real time, so that a manual device clock is neither advanced nor waited on.
void WaitForProgramsToRun(const std::vector<HANDLE>& processes) {
    auto deadline = std::chrono::steady_clock::now() + kHeldProgramWait;
    for (HANDLE process : processes)
        while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

PressResult PressButton(uint32_t button, uint32_t hold_ms, bool wait_for_programs) {
    PressResult result;
    if (button > kLastButton) return result;
    result.valid_button = true;
    device::buttons::HoldButton(button);
    ButtonAction action = ReadAction(button);
    std::vector<HANDLE> processes;
    // The button goes down at 0 and repeats at every kRepeatMs before it comes up again.
    for (uint32_t held = 0;;) {
        if (!action.app_name.empty()) result.started.push_back(Start(action, &processes));
        uint32_t next = held + kRepeatMs;
        if (next >= hold_ms) {
            if (hold_ms > held) Sleep(hold_ms - held);
            break;
        }
        Sleep(kRepeatMs);
        held = next;
    }
    // On the device a started program runs within milliseconds; here a process start costs tens
    // of real milliseconds, which scaled device time turns into hundreds. The button stays down
    // until what the hold started has run, so that a repeat's trigger never lands after the release.
    WaitForProgramsToRun(processes);
    device::buttons::ReleaseButton();
    for (HANDLE process : processes) {
        if (wait_for_programs) WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    return result;
}

}  // namespace device::keyboard
