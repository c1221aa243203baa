// Test support for the program's life: a device with the factory registry, the string table
// and a working pod; the program state as at process start; start-up and shutdown run on the
// test's thread, which is the user-interface thread; readers of what they left behind.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <strsafe.h>

#include "app/program_state.h"
#include "app/resource.h"
#include "app/settings.h"
#include "app/startup.h"
#include "device/factory_registry.h"
#include "device/library_calls.h"
#include "device/rfid.h"
#include "hostce/clock.h"
#include "hostce/debug_record.h"
#include "hostce/process.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "module/module_records.h"
#include "module/reader_connection.h"
#include "support/poll_until.h"
#include "support/registry_values.h"
#include "support/string_table.h"
#include "support/temp_device.h"

namespace app_test {

// Lines, DebugLines and EXPECT_LINES: the module tests' record helpers.
using module_test::DebugLines;
using module_test::Lines;

inline Lines CallsNamed(const std::string& prefix) {
    Lines calls;
    for (const auto& call : device::LibraryCalls())
        if (call.rfind(prefix, 0) == 0) calls.push_back(call);
    return calls;
}

constexpr char16_t kSettingsKey[] = u"Software\\Corvane\\Tagwright";
constexpr char16_t kPressReleaseKey[] = u"ControlPanel\\Keybd\\PressRelease";

inline std::optional<DWORD> MappedButton() {
    auto value = testing_support::GetValue(HKEY_CURRENT_USER, kPressReleaseKey, u"CurrentScanKey");
    if (!value || value->data.size() != 4) return std::nullopt;
    return DWORD(value->data[0] | value->data[1] << 8 | value->data[2] << 16 | value->data[3] << 24);
}

// Every setting at its default, as in a freshly started process.
inline void ResetSettings() {
    ScanButton = 0;
    StartMinimized = FALSE;
    KeystrokeDelay = 0;
    PowerDownInSuspend = TRUE;
    BeepOnGood = BeepOnBad = TRUE;
    VisualOnGood = VisualOnBad = FALSE;
    ScanTime = 10;
    ReadPower = 21;
    DataFormat = DataPrefix = DataSuffix1 = DataSuffix2 = 0;
    GPSLatLongPrefix = DatePrefix = TimePrefix = FALSE;
    GPSLatLongSuffix1 = DateSuffix1 = TimeSuffix1 = FALSE;
    GPSLatLongSuffix2 = DateSuffix2 = TimeSuffix2 = FALSE;
}

// Program state as at process start; the version texts hold leftovers that start-up must clear.
inline void ResetProgramState() {
    ResetSettings();
    g_hInstance = NULL;
    g_hStringTable = NULL;
    g_hGpsDevice = NULL;
    g_dwGpsDisplayFormat = 2;
    g_bRegionCode = 0;
    for (WCHAR* text : {g_szPodRevision, g_szHardwareVersion, g_szFirmwareVersion})
        StringCchCopyW(text, VERSION_TEXT_CHARS, TEXT("stale"));
    g_bSuspended = FALSE;
    g_bUnattended = FALSE;
    g_bModuleReady = TRUE;
    g_hTestPageWindow = NULL;
    g_hMainDialog = NULL;
    g_hSkyeTekDevice = NULL;
    g_hSkyeTekReader = NULL;
    g_dwLastSleepTick = 0;
}

using testing_support::PollUntil;

inline HWND MainWindow() { return FindWindowW(u"TAGWRIGHT", u"Tagwright"); }

// Manual time, no link time, the factory registry, the string table installed, boxes answered
// with OK. A test that started the program successfully ends it in TearDown when it did not.
class AppFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device::ApplyFactoryImage());
        hostce::clock::SetManual(true);
        device::rfid::SetLinkModel(false);
        hostce::window::AnswerMessageBoxesWith(IDOK);
        testing_support::InstallStringTable();
        ResetProgramState();
    }
    void TearDown() override {
        if (running_ && MainWindow()) DestroyWindow(MainWindow());
        ResetProgramState();
    }

    // Start-up as the entry point runs it.
    BOOL Start(int show = SW_SHOWNORMAL) {
        BOOL started = StartApplication(hostce::kMainModule, show);
        running_ = started != FALSE;
        return started;
    }
    // The exit button's path: WM_CLOSE to the main window, whose destruction is the shutdown.
    // The quit message's code, or nullopt when none was posted.
    std::optional<WPARAM> Shutdown() {
        SendMessageW(MainWindow(), WM_CLOSE, 0, 0);
        running_ = false;
        return QuitCode();
    }
    static std::optional<WPARAM> QuitCode() {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
            if (msg.message == WM_QUIT) return msg.wParam;
        return std::nullopt;
    }

    bool running_ = false;
};

}  // namespace app_test
