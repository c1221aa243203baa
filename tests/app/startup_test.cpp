// Start-up: the order of its steps, single instance, the missing string table, failed probes,
// unattended mode, the GPS device, starting minimised and the splash dialog's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <gpsapi.h>
#include <pm.h>

#include "app/app_fixture.h"
#include "device/gps.h"
#include "device/support.h"
#include "hostce/instruments.h"
#include "hostce/window_directory.h"
#include "hostce/ce_paths.h"
#include "hostce/faults.h"
#include "hostce/kernel.h"
#include "hostce/power_manager.h"
#include "hostce/registry_tools.h"

namespace {

using namespace app_test;
using hostce::instruments::WindowInfo;

// The part of the registry a start-up call belongs to, named for comparison.
std::string RegistryArea(const hostce::registry::RegCall& call) {
    if (call.key.find("Corvane\\Tagwright") != std::string::npos) return "settings";
    if (call.key.find("Keybd") != std::string::npos || call.key.find("Shell\\Keys") != std::string::npos)
        return "button mapping";
    if (call.key.find("GPS Settings") != std::string::npos) return "GPS display format";
    return "other: " + call.key;
}

// The areas in the order first used, runs of one area counted once.
Lines RegistryAreas() {
    Lines areas;
    for (const auto& call : hostce::registry::RecordedCalls()) {
        std::string area = RegistryArea(call);
        if (areas.empty() || areas.back() != area) areas.push_back(area);
    }
    return areas;
}

bool TouchedSettings() {
    for (const auto& call : hostce::registry::RecordedCalls())
        if (RegistryArea(call) == "settings") return true;
    return false;
}

// The button mapping's keys as they stand, compared by meaning: key names ignoring case, values
// by name, keys without values left out (giving a button back may write its values in another
// order, spell a key name in another case, or leave an empty key behind).
struct MappingKeys {
    std::optional<std::vector<hostce::registry::KeySnapshot>> keyboard, shell;
    bool operator==(const MappingKeys&) const = default;
};
std::optional<std::vector<hostce::registry::KeySnapshot>> SortedSnapshot(HKEY root, const char* path) {
    auto snapshot = hostce::registry::Snapshot(root, path);
    if (!snapshot) return snapshot;
    std::erase_if(*snapshot, [](const auto& key) { return key.values.empty(); });
    for (auto& key : *snapshot) {
        for (auto& c : key.path) c = char(std::tolower(static_cast<unsigned char>(c)));
        std::sort(key.values.begin(), key.values.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    }
    return snapshot;
}
MappingKeys SnapshotMapping() {
    return {SortedSnapshot(HKEY_CURRENT_USER, "ControlPanel\\Keybd"),
            SortedSnapshot(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Shell\\Keys")};
}
void PrintTo(const MappingKeys& keys, std::ostream* out) {
    *out << hostce::registry::Print(keys.keyboard) << hostce::registry::Print(keys.shell);
}

std::u16string Text(const WCHAR* text) { return std::u16string(text); }

bool VersionTextsCleared() {
    return g_szPodRevision[0] == 0 && g_szHardwareVersion[0] == 0 && g_szFirmwareVersion[0] == 0;
}

// A window of the program, found among the top-level windows by its first control's id.
std::optional<WindowInfo> TopLevelWithControl(int id) {
    for (const auto& window : hostce::instruments::ListWindows())
        if (hostce::instruments::FindControl(window.hwnd, id)) return window;
    return std::nullopt;
}

class Startup : public AppFixture {};

TEST_F(Startup, RunsItsStepsInOrderAndEndsWithTheProgramRunning) {
    ASSERT_EQ(testing_support::PutDword(HKEY_LOCAL_MACHINE, kSettingsKey, u"ScanButton", 2), ERROR_SUCCESS);
    hostce::registry::StartRecording();
    ASSERT_TRUE(Start());

    // Settings before the probe, which maps the button from them and reads the GPS format last.
    EXPECT_LINES(RegistryAreas(), (Lines{"settings", "button mapping", "GPS display format"}), "registry");
    EXPECT_EQ(MappedButton(), std::optional<DWORD>(2));
    EXPECT_LINES(CallsNamed("CV"),
                 (Lines{"CVGetI2CRegister([20 00 00], 3)", "CVGetGPIO(1)", "CVSetGPIO(1, 1)",
                        "CVSetGPIODirection(1, 1)", "CVSetLEDStatusEx(0, 4)"}),
                 "pod check, power line check, power-up and sleep of the probe, and nothing after it");
    EXPECT_LINES(DebugLines(), (Lines{"RFID pod found\r\n"}), "debug");
    EXPECT_TRUE(device::rfid::Powered());
    EXPECT_TRUE(device::rfid::Asleep());

    // The loader at 250, then the two workers, each on a thread of its own.
    ASSERT_TRUE(PollUntil([] { return hostce::kernel::PriorityChanges().size() >= 3; }));
    auto priorities = hostce::kernel::PriorityChanges();
    ASSERT_EQ(priorities.size(), 3u);
    EXPECT_EQ(priorities[0].call, "CeSetThreadPriority");
    EXPECT_EQ(priorities[0].value, 250);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(priorities[i].call, "SetThreadPriority");
        EXPECT_EQ(priorities[i].value, THREAD_PRIORITY_ABOVE_NORMAL);
    }
    EXPECT_NE(priorities[0].thread, GetCurrentThreadId());
    EXPECT_NE(priorities[1].thread, priorities[2].thread);
    EXPECT_NE(priorities[0].thread, priorities[1].thread);
    EXPECT_NE(priorities[0].thread, priorities[2].thread);

    // The main window (style 0, shown) owns the main status dialog, which is in front; the
    // splash dialog is gone.
    HWND main = MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(DWORD(GetWindowLongW(main, GWL_STYLE)) & ~DWORD(WS_VISIBLE), 0u);
    EXPECT_TRUE(IsWindowVisible(main));
    ASSERT_NE(g_hMainDialog, nullptr);
    EXPECT_EQ(GetParent(g_hMainDialog), main);
    EXPECT_TRUE(IsWindowVisible(g_hMainDialog));
    EXPECT_EQ(GetForegroundWindow(), g_hMainDialog);
    EXPECT_FALSE(TopLevelWithControl(IDC_SPLASH_PROGRESS).has_value());

    auto policy = hostce::power::PolicyCalls();
    ASSERT_EQ(policy.size(), 1u);
    EXPECT_EQ(policy[0].message, DWORD(PPN_UNATTENDEDMODE));
    EXPECT_EQ(policy[0].data, DWORD(TRUE));
    EXPECT_TRUE(g_bUnattended);
    EXPECT_EQ(device::gps::OpenGpsHandles(), 0);
    EXPECT_TRUE(hostce::window::MessageBoxes().empty());
    EXPECT_EQ(Text(g_szPodRevision), u"3.1");
}

// The other instance's windows, made on a thread of their own: the main window, an owned
// dialog that was active last, and another program's window in front of both.
class OtherInstance {
public:
    OtherInstance() {
        thread_ = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(mutex_);
        ready_cv_.wait(lock, [this] { return ready_; });
    }
    ~OtherInstance() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    HWND main = nullptr, dialog = nullptr, other_program = nullptr;

private:
    void Run() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TAGWRIGHT";
        RegisterClassW(&wc);
        wc.lpszClassName = u"OTHER";
        RegisterClassW(&wc);
        main = CreateWindowExW(0, u"TAGWRIGHT", u"Tagwright", 0, 0, 0, 480, 640, NULL, NULL, NULL, NULL);
        dialog = CreateWindowExW(0, u"OTHER", u"status", WS_POPUP | WS_VISIBLE, 0, 0, 480, 600, main, NULL, NULL, NULL);
        SetForegroundWindow(dialog);
        other_program = CreateWindowExW(0, u"OTHER", u"notes", WS_POPUP | WS_VISIBLE, 0, 0, 480, 600, NULL, NULL,
                                        NULL, NULL);
        SetForegroundWindow(other_program);
        std::unique_lock<std::mutex> lock(mutex_);
        ready_ = true;
        ready_cv_.notify_all();
        done_cv_.wait(lock, [this] { return done_; });
    }
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_cv_, done_cv_;
    bool ready_ = false, done_ = false;
};

TEST_F(Startup, ASecondInstanceBringsTheFirstForwardAndTouchesNothing) {
    OtherInstance first;
    ASSERT_EQ(GetForegroundWindow(), first.other_program);
    auto mapping = SnapshotMapping();
    hostce::registry::StartRecording();

    EXPECT_FALSE(Start());

    // The set low bit brings the instance's last active owned window forward, not its main window.
    EXPECT_EQ(GetForegroundWindow(), first.dialog);
    EXPECT_FALSE(TouchedSettings()) << testing_support::DescribeCalls(hostce::registry::RecordedCalls());
    EXPECT_EQ(SnapshotMapping(), mapping);
    EXPECT_TRUE(device::LibraryCalls().empty());
    EXPECT_FALSE(device::rfid::Powered());
    EXPECT_TRUE(DebugLines().empty());
    EXPECT_EQ(g_hStringTable, nullptr);
    EXPECT_FALSE(TopLevelWithControl(IDC_SPLASH_PROGRESS).has_value());
}

TEST_F(Startup, WithoutTheStringTableItEndsBeforeSettingsMappingAndModule) {
    std::filesystem::remove(*hostce::CePathToHost(testing_support::kStringTableCePath));
    auto mapping = SnapshotMapping();
    hostce::registry::StartRecording();

    EXPECT_FALSE(Start());

    EXPECT_LINES(DebugLines(), (Lines{"ERROR loading resource DLL\r\n"}), "debug");
    EXPECT_FALSE(TouchedSettings()) << testing_support::DescribeCalls(hostce::registry::RecordedCalls());
    EXPECT_EQ(SnapshotMapping(), mapping);
    EXPECT_TRUE(device::LibraryCalls().empty());
    EXPECT_FALSE(device::rfid::Powered());
    EXPECT_TRUE(hostce::window::MessageBoxes().empty());
    EXPECT_TRUE(hostce::kernel::PriorityChanges().empty()) << "no loader thread";
}

// A probe that fails: what breaks it and the box it shows.
struct ProbeFailure {
    const char* name;
    std::function<void()> arrange;
    std::u16string box;
};

TEST_F(Startup, AFailedProbeShowsItsBoxGivesTheButtonAndModuleBackAndFails) {
    const ProbeFailure failures[] = {
        {"no region", [] { device::support::SetFlashRegion(std::nullopt); },
         u"RFID Region is not set.  The RFID region must be set during manufacturing."},
        {"no pod", [] { device::support::SetPodRegister(0x00); }, u"No RFID pod found"},
        {"module error", [] { hostce::InjectFault("SkyeTek_CreateReader", 0, hostce::kFailAlways); },
         u"ERROR setting up RFID pod"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        testing_support::TempDevice device;
        SetUp();
        ASSERT_EQ(testing_support::PutDword(HKEY_LOCAL_MACHINE, kSettingsKey, u"ScanButton", 2), ERROR_SUCCESS);
        auto mapping = SnapshotMapping();
        failure.arrange();

        EXPECT_FALSE(Start());

        auto boxes = hostce::window::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, failure.box);
        EXPECT_NE(boxes[0].thread, GetCurrentThreadId()) << "shown by the loader thread";
        EXPECT_FALSE(g_bModuleReady);
        EXPECT_EQ(MappedButton(), std::nullopt);
        EXPECT_EQ(SnapshotMapping(), mapping);
        EXPECT_FALSE(device::rfid::Powered());
        EXPECT_EQ(device::support::Gpio(1).level, 0u);
        auto held = device::rfid::Holdings();
        EXPECT_EQ(held.devices + held.readers + held.misuses, 0);
        EXPECT_EQ(hostce::kernel::PriorityChanges().size(), 1u) << "the loader only: no worker started";
        EXPECT_EQ(hostce::power::PolicyCalls().size(), 0u);
        EXPECT_EQ(g_hMainDialog, nullptr);
        EXPECT_FALSE(TopLevelWithControl(IDC_SPLASH_PROGRESS).has_value());
        if (std::string(failure.name) == "no region") {
            EXPECT_TRUE(VersionTextsCleared());
        }
        TearDown();
    }
}

// Only the loader thread closes the splash: when it cannot be created the splash closes at
// once, and start-up gives the button and the module back and fails, as after a failed probe.
TEST_F(Startup, WhenTheLoaderCannotStartTheSplashClosesAndStartUpFails) {
    ASSERT_EQ(testing_support::PutDword(HKEY_LOCAL_MACHINE, kSettingsKey, u"ScanButton", 2), ERROR_SUCCESS);
    auto mapping = SnapshotMapping();
    hostce::InjectFault("CreateThread");  // the loader is the first thread start-up makes

    // Start-up runs on a thread of its own, so that a splash that never closes fails the test
    // instead of holding it: the splash is then closed from here.
    auto started = std::async(std::launch::async, [this] { return Start(); });
    bool returned = PollUntil([&] { return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (!returned) {
        if (auto splash = TopLevelWithControl(IDC_SPLASH_PROGRESS)) PostMessageW(splash->hwnd, WM_CLOSE, 0, 0);
    }
    ASSERT_TRUE(returned) << "the splash never closed";
    EXPECT_FALSE(started.get());

    EXPECT_EQ(hostce::FaultsFired("CreateThread"), 1);
    EXPECT_FALSE(g_bModuleReady);
    EXPECT_FALSE(TopLevelWithControl(IDC_SPLASH_PROGRESS).has_value());
    EXPECT_TRUE(hostce::window::MessageBoxes().empty());
    EXPECT_EQ(MappedButton(), std::nullopt);
    EXPECT_EQ(SnapshotMapping(), mapping);
    EXPECT_FALSE(device::rfid::Powered());
    EXPECT_EQ(device::support::Gpio(1).level, 0u) << "the power line driven low";
    EXPECT_TRUE(hostce::kernel::PriorityChanges().empty()) << "no thread ran";
    EXPECT_EQ(g_hMainDialog, nullptr);
}

TEST_F(Startup, UnattendedModeIsTakenAndGivenBackOnlyWithPowerDownInSuspend) {
    // PowerDownInSuspend as stored, the policy calls after start, and after shutdown.
    struct Row {
        DWORD power_down_in_suspend;
        std::vector<DWORD> at_start, at_end;
    };
    const Row rows[] = {{1, {TRUE}, {TRUE, FALSE}}, {0, {}, {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.power_down_in_suspend);
        testing_support::TempDevice device;
        SetUp();
        ASSERT_EQ(testing_support::PutDword(HKEY_LOCAL_MACHINE, kSettingsKey, u"PowerDownInSuspend",
                                            row.power_down_in_suspend),
                  ERROR_SUCCESS);
        auto data = [] {
            std::vector<DWORD> values;
            for (const auto& call : hostce::power::PolicyCalls()) {
                EXPECT_EQ(call.message, DWORD(PPN_UNATTENDEDMODE));
                values.push_back(call.data);
            }
            return values;
        };
        ASSERT_TRUE(Start());
        EXPECT_EQ(data(), row.at_start);
        EXPECT_EQ(Shutdown(), std::optional<WPARAM>(0));
        EXPECT_EQ(data(), row.at_end);
        EXPECT_EQ(hostce::power::UnattendedModeCount(), 0);
        EXPECT_FALSE(g_bUnattended);
        TearDown();
    }
}

TEST_F(Startup, TheGpsDeviceIsOpenedForAGpsElementAndClosedAtShutdownWhoeverOpenedIt) {
    // The GPS flag stored (none, or its name), whether the open fails, whether the data format
    // page opens the device later; the handles open after start and the debug lines of start.
    struct Row {
        const char16_t* flag;
        bool open_fails;
        bool page_opens;
        int open_after_start;
        Lines lines;
    };
    const Row rows[] = {
        {nullptr, false, false, 0, {}},
        {nullptr, false, true, 1, {}},
        {u"GPSLatLongPrefix", false, false, 1, {}},
        {u"GPSLatLongSuffix1", false, false, 1, {}},
        {u"GPSLatLongSuffix2", false, false, 1, {}},
        {u"GPSLatLongSuffix2", true, false, 0, {"Tagwright: ERROR opening GPS\r\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.flag ? hostce::ToUtf8(row.flag) : "no flag") << " fails "
                                        << row.open_fails << " page " << row.page_opens);
        testing_support::TempDevice device;
        SetUp();
        if (row.flag) {
            ASSERT_EQ(testing_support::PutDword(HKEY_LOCAL_MACHINE, kSettingsKey, row.flag, 1), ERROR_SUCCESS);
        }
        if (row.open_fails) hostce::InjectFault("GPSOpenDevice");
        ASSERT_TRUE(Start());
        if (row.page_opens) g_hGpsDevice = GPSOpenDevice(NULL, NULL, NULL, 0);
        EXPECT_EQ(device::gps::OpenGpsHandles(), row.open_after_start);
        EXPECT_EQ(g_hGpsDevice != nullptr, row.open_after_start == 1);
        Lines expected = {"RFID pod found\r\n"};
        expected.insert(expected.end(), row.lines.begin(), row.lines.end());
        EXPECT_LINES(DebugLines(), expected, "debug");

        EXPECT_EQ(Shutdown(), std::optional<WPARAM>(0));
        EXPECT_EQ(device::gps::OpenGpsHandles(), 0);
        EXPECT_EQ(g_hGpsDevice, nullptr);
        TearDown();
    }
}

TEST_F(Startup, StartMinimizedShowsTheDialogBringsItForwardAndMinimisesIt) {
    for (DWORD minimized : {0u, 1u}) {
        SCOPED_TRACE(minimized);
        testing_support::TempDevice device;
        SetUp();
        ASSERT_EQ(testing_support::PutDword(HKEY_LOCAL_MACHINE, kSettingsKey, u"StartMinimized", minimized),
                  ERROR_SUCCESS);
        ASSERT_TRUE(Start());
        WindowInfo dialog;
        ASSERT_TRUE(hostce::instruments::Describe(g_hMainDialog, &dialog));
        EXPECT_TRUE(dialog.visible);
        // The device has no minimised state: minimising sends the dialog, with the main window
        // it belongs to, to the back of the device's windows and gives up the foreground.
        EXPECT_EQ(dialog.style & WS_MINIMIZE, 0u);
        EXPECT_EQ(dialog.foreground, minimized == 0);
        // Either way the dialog stays in front of the main window that owns it.
        auto order = hostce::windows::ZOrder();
        auto place = [&](HWND hwnd) {
            return std::find_if(order.begin(), order.end(), [&](const auto& w) { return w.hwnd == uintptr_t(hwnd); }) -
                   order.begin();
        };
        EXPECT_LT(place(g_hMainDialog), place(MainWindow()));
        EXPECT_LT(place(MainWindow()), std::ptrdiff_t(order.size()));
        EXPECT_EQ(IsDlgButtonChecked(g_hMainDialog, IDC_MAIN_MINIMIZED), minimized ? UINT(BST_CHECKED) : 0u);
        EXPECT_TRUE(Shutdown().has_value());
        TearDown();
    }
}

TEST_F(Startup, TheSplashDialogSitsInTheMiddleOfThePortraitAndTheLandscapeScreen) {
    for (auto [width, height] : {std::pair{480, 640}, std::pair{640, 480}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        testing_support::TempDevice device;
        SetUp();
        hostce::window::SetScreenSize(width, height);
        // The probe's box is shown while the splash dialog is up: look at the screen then.
        device::support::SetFlashRegion(std::nullopt);
        std::optional<WindowInfo> splash;
        WindowInfo status, progress;
        hostce::window::SetMessageBoxPolicy([&](const hostce::window::MessageBoxRecord&) {
            splash = TopLevelWithControl(IDC_SPLASH_PROGRESS);
            if (splash) {
                hostce::instruments::Describe(hostce::instruments::FindControl(splash->hwnd, IDC_SPLASH_STATUS), &status);
                hostce::instruments::Describe(hostce::instruments::FindControl(splash->hwnd, IDC_SPLASH_PROGRESS),
                                             &progress);
            }
            return IDOK;
        });

        EXPECT_FALSE(Start());

        ASSERT_TRUE(splash.has_value());
        const RECT& r = splash->rect;
        EXPECT_EQ(r.left, (width - (r.right - r.left)) / 2);
        EXPECT_EQ(r.top, (height - (r.bottom - r.top)) / 2);
        EXPECT_GT(r.right - r.left, 100) << "the template's size is kept";
        EXPECT_EQ(splash->owner, MainWindow());
        EXPECT_TRUE(splash->visible);
        EXPECT_EQ(status.text, "Starting the RFID reader...");
        EXPECT_EQ(progress.progress_low, 0);
        EXPECT_EQ(progress.progress_high, 20);
        EXPECT_EQ(progress.progress_pos, 0);
        TearDown();
    }
}

TEST_F(Startup, ARaisedLoaderPriorityFailureIsReportedAndLoadingGoesOn) {
    hostce::InjectFault("CeSetThreadPriority");
    ASSERT_TRUE(Start());
    EXPECT_LINES(DebugLines(), (Lines{"ERROR setting RFID loading thread priority\r\n", "RFID pod found\r\n"}), "debug");
    EXPECT_TRUE(device::rfid::Powered());
}

}  // namespace
