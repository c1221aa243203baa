// Test support for scans: a powered, sleeping simulated module, the program state a scan reads,
// and readers of what a scan left behind (debug lines, boxes, events, typed text).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <gpsapi.h>

#include "app/program_state.h"
#include "app/settings.h"
#include "device/gps.h"
#include "device/input_stream.h"
#include "device/library_calls.h"
#include "device/rfid.h"
#include "hostce/clock.h"
#include "hostce/debug_record.h"
#include "hostce/kernel.h"
#include "hostce/process.h"
#include "hostce/utf.h"
#include "hostce/window.h"
#include "module/reader_connection.h"
#include "scan/scan_cycle.h"
#include "support/recorded_lines.h"
#include "support/string_table.h"

namespace scan_test {

// The tag the scan tests place in the field.
constexpr char16_t kTag[] = u"E200";

using testing_support::DebugLines;
using testing_support::Lines;

inline Lines CallsNamed(const std::string& prefix) {
    Lines calls;
    for (const auto& call : device::LibraryCalls())
        if (call.rfind(prefix, 0) == 0) calls.push_back(call);
    return calls;
}

inline std::vector<uint32_t> SleepsMs() {
    std::vector<uint32_t> ms;
    for (const auto& sleep : hostce::clock::Sleeps()) ms.push_back(sleep.milliseconds);
    return ms;
}

// Text typed into the device's input stream, with character 0 (virtual key 0) shown as "\0".
inline std::u16string TypedText() {
    auto events = device::ReadInputEvents();
    auto decoded = device::DecodeUsLayout(events);
    // Virtual key 0 types nothing: put each back where it was among the typed characters.
    std::u16string merged;
    size_t typed = 0;
    for (const auto& e : events) {
        if (e.flags & KEYEVENTF_KEYUP) continue;
        if (e.vk == 0) merged += u'\0';
        else if (e.vk != VK_SHIFT && typed < decoded.text.size()) merged += decoded.text[typed++];
    }
    return merged;
}

// The settings a scan reads, at their defaults, and the program state at its start values.
inline void ResetScanSettings() {
    ScanButton = 0;
    KeystrokeDelay = 0;
    BeepOnGood = BeepOnBad = TRUE;
    VisualOnGood = VisualOnBad = FALSE;
    ScanTime = 10;
    DataFormat = DataPrefix = DataSuffix1 = DataSuffix2 = 0;
    GPSLatLongPrefix = DatePrefix = TimePrefix = FALSE;
    GPSLatLongSuffix1 = DateSuffix1 = TimeSuffix1 = FALSE;
    GPSLatLongSuffix2 = DateSuffix2 = TimeSuffix2 = FALSE;
    g_dwGpsDisplayFormat = 2;
    g_bSuspended = FALSE;
    g_hGpsDevice = NULL;
    g_hTestPageWindow = NULL;
    for (auto& c : g_szGpsText) c = 0;
}

// A scan's world: string table, resources, module lock and scan locks, a module powered up and
// asleep long enough that a wake needs no wait, records cleared. Manual clock unless a test
// says otherwise (SetUp(false)), link model off.
class ScanFixture : public testing::Test {
protected:
    void SetUpScan(bool manual_clock) {
        hostce::clock::SetManual(manual_clock);
        hostce::clock::SetTickNow(100000);
        device::rfid::SetLinkModel(false);
        ResetScanSettings();
        testing_support::InstallStringTable();
        g_hInstance = hostce::kMainModule;
        g_hStringTable = LoadLibraryExW(testing_support::kStringTableCePath, NULL, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(g_hStringTable, nullptr);
        InitializeCriticalSection(&g_csModule);
        InitScanLocks();
        hostce::window::AnswerMessageBoxesWith(IDOK);
        ASSERT_TRUE(PowerUpModule(NULL));
        ASSERT_TRUE(SleepModule());
        if (manual_clock) hostce::clock::Advance(1000);
        ClearRecords();
    }
    void SetUp() override { SetUpScan(true); }
    void TearDown() override {
        if (g_hGpsDevice) GPSCloseDevice(g_hGpsDevice);
        PowerDownModule();
        DeleteScanLocks();
        DeleteCriticalSection(&g_csModule);
        FreeLibrary(g_hStringTable);
        ResetScanSettings();
    }
    static void ClearRecords() {
        device::ClearLibraryCalls();
        hostce::debug::ClearRecordedLines();
        hostce::clock::ClearSleeps();
        device::ClearInputStream();
    }
};

// Holds a named event open so that its sets and data can be seen after the scan.
class EventWatch {
public:
    explicit EventWatch(const char16_t* name) : name_(name) {
        handle_ = CreateEventW(NULL, FALSE, FALSE, reinterpret_cast<LPCWSTR>(name));
    }
    ~EventWatch() { CloseHandle(handle_); }
    bool Set() const { return hostce::kernel::FindEvent(name_)->signalled; }
    DWORD Data() const { return hostce::kernel::FindEvent(name_)->data; }
    HANDLE handle() const { return handle_; }

private:
    std::u16string name_;
    HANDLE handle_;
};

}  // namespace scan_test
