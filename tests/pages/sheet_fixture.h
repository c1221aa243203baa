// Test support for the settings sheet: the whole program running on a user-interface thread of
// its own, driven from the test's thread as a person would drive it (taps, picks, tabs, OK),
// with readers of the settings it stored and what reached the hardware.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>

#include <commctrl.h>

#include "app/app_fixture.h"
#include "app/message_loop.h"
#include "device/gps.h"
#include "hostce/instruments.h"
#include "hostce/faults.h"
#include "hostce/kernel.h"
#include "hostce/registry_tools.h"
#include "pages/settings_sheet.h"

namespace pages_test {

using namespace app_test;
namespace instruments = hostce::instruments;

// The tag the pages' tests place in the field.
constexpr char kTag[] = "E2003412DC03011912345678";
using instruments::WindowInfo;

// Tabs in the sheet's order.
enum Tab { kButtonTab = 0, kTestTab = 1, kScanTimeTab = 2, kFormatTab = 3 };

inline std::optional<uint32_t> StoredSetting(std::u16string_view name) {
    auto value = testing_support::GetValue(HKEY_LOCAL_MACHINE, kSettingsKey, name);
    if (!value || value->type != REG_DWORD || value->data.size() != 4) return std::nullopt;
    return uint32_t(value->data[0] | value->data[1] << 8 | value->data[2] << 16 | value->data[3] << 24);
}

// Holds a named event open, so that its sets stay countable after the scan closed its handle.
class EventCount {
public:
    explicit EventCount(std::u16string name) : name_(std::move(name)) {
        handle_ = CreateEventW(NULL, FALSE, FALSE, name_.c_str());
    }
    ~EventCount() { CloseHandle(handle_); }
    EventCount(const EventCount&) = delete;
    EventCount& operator=(const EventCount&) = delete;
    unsigned Sets() const { return hostce::kernel::FindEvent(name_)->sets; }
    DWORD Data() const { return hostce::kernel::FindEvent(name_)->data; }

private:
    std::u16string name_;
    HANDLE handle_;
};

inline void StoreSetting(std::u16string_view name, uint32_t value) {
    ASSERT_EQ(testing_support::PutDword(HKEY_LOCAL_MACHINE, kSettingsKey, name, value), ERROR_SUCCESS);
}

inline WindowInfo Info(HWND hwnd) {
    WindowInfo info;
    EXPECT_TRUE(instruments::Describe(hwnd, &info)) << "no window " << hwnd;
    return info;
}

// The registry writes recorded since StartRecording, as "name=value" in order.
inline Lines SettingWrites() {
    Lines writes;
    for (const auto& call : hostce::registry::RecordedCalls())
        if (call.call == "RegSetValueExW") writes.push_back(call.value);
    return writes;
}

// The program started from the settings in the registry, on its own user-interface thread
// (start-up, then the message loop), with the manual clock and the link model off.
class SheetFixture : public AppFixture {
protected:
    void TearDown() override {
        StopProgram();
        AppFixture::TearDown();
    }

    // Starts Tagwright; a failed start ends the test.
    void StartProgram() {
        std::promise<BOOL> started;
        auto result = started.get_future();
        ui_ = std::thread([&started] {
            BOOL ok = StartApplication(hostce::kMainModule, SW_SHOWNORMAL);
            started.set_value(ok);
            if (ok) RunMessageLoop();
        });
        ASSERT_TRUE(result.get()) << "start-up failed";
        ASSERT_TRUE(instruments::WaitUntilIdle(g_hMainDialog));
        for (const auto& w : instruments::ListWindows()) program_windows_.push_back(w.hwnd);
    }

    // Top-level windows that the running program did not have when it had started.
    std::vector<std::string> StrayWindows() const {
        std::vector<std::string> stray;
        for (const auto& w : instruments::ListWindows())
            if (std::find(program_windows_.begin(), program_windows_.end(), w.hwnd) == program_windows_.end())
                stray.push_back(w.kind + " \"" + w.text + "\"");
        return stray;
    }

    // Closes the sheet if open and ends the program through the exit button.
    void StopProgram() {
        if (!ui_.joinable()) return;
        if (HWND sheet = instruments::FindPropertySheet()) instruments::PressOk(sheet);
        instruments::Tap(GetDlgItem(g_hMainDialog, IDC_MAIN_EXIT));
        ui_.join();
    }

    // The settings button: returns once the sheet is up on its first page.
    HWND OpenSheet() {
        EXPECT_TRUE(instruments::Tap(GetDlgItem(g_hMainDialog, IDC_MAIN_SETTINGS)));
        sheet_ = instruments::FindPropertySheet();
        EXPECT_NE(sheet_, nullptr) << instruments::ScreenPicture();
        return sheet_;
    }
    HWND ShowTab(Tab tab) {
        EXPECT_TRUE(instruments::SwitchTab(sheet_, tab));
        EXPECT_TRUE(instruments::WaitUntilIdle(sheet_));
        return CurrentPage();
    }
    HWND CurrentPage() const { return HWND(SendMessageW(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    void CloseSheet() {
        ASSERT_TRUE(instruments::PressOk(sheet_));
        ASSERT_TRUE(instruments::WaitUntilIdle(g_hMainDialog));
    }

    HWND Control(int id) const { return instruments::FindControl(sheet_, id); }
    bool Tap(int id) { return instruments::Tap(Control(id)) && instruments::WaitUntilIdle(sheet_); }
    bool Pick(int id, int index) { return instruments::PickEntry(Control(id), index) && instruments::WaitUntilIdle(sheet_); }
    int Selection(int id) const { return Info(Control(id)).selection; }
    int Checked(int id) const { return Info(Control(id)).checked; }

    // The scan button as TagTrigger passes it on ("TagTriggerEvent"), set once the scan
    // trigger thread waits for it (a trigger that comes earlier is discarded), then the scan's
    // end awaited. Device time stands still (manual clock): the waits are in real time.
    static void PressAndWaitForScan() {
        HANDLE trigger = CreateEventW(NULL, FALSE, FALSE, u"TagTriggerEvent");
        HANDLE end = CreateEventW(NULL, FALSE, FALSE, u"RfidEndScan");
        EXPECT_TRUE(PollUntil([] { return hostce::kernel::FindEvent(u"TagTriggerEvent")->untimed_waiters > 0; }));
        SetEvent(trigger);
        EXPECT_TRUE(PollUntil([end] { return WaitForSingleObject(end, 0) == WAIT_OBJECT_0; }));
        CloseHandle(trigger);
        CloseHandle(end);
        EXPECT_TRUE(instruments::WaitUntilIdle(g_hMainDialog));
    }

    // The scan button pressed while the program may be busy: returns once the scan trigger
    // thread has taken the trigger and waits again without a time limit, whatever it did
    // with the trigger meanwhile.
    static void PressAndWaitUntilTaken() {
        HANDLE trigger = CreateEventW(NULL, FALSE, FALSE, u"TagTriggerEvent");
        auto idle = [] { return hostce::kernel::FindEvent(u"TagTriggerEvent")->untimed_waiters > 0; };
        EXPECT_TRUE(PollUntil(idle));
        unsigned takes = hostce::kernel::FindEvent(u"TagTriggerEvent")->takes;
        SetEvent(trigger);
        EXPECT_TRUE(PollUntil([&] { return hostce::kernel::FindEvent(u"TagTriggerEvent")->takes > takes && idle(); }));
        CloseHandle(trigger);
    }

    // Boxes with this text stay open until the test answers them; any other is answered OK.
    static void LeaveBoxesOpen(std::u16string text) {
        hostce::window::SetMessageBoxPolicy(
            [text](const hostce::window::MessageBoxRecord& box) { return box.text == text ? 0 : IDOK; });
    }

    HWND sheet_ = nullptr;
    std::thread ui_;
    std::vector<HWND> program_windows_;
};

}  // namespace pages_test
