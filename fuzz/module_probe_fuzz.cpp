// Fuzz target: what the module probe reads from outside. The GPS settings' values of any type
// and byte count, the region byte, the pod register, and the module's answers to its parameter
// reads with any byte count, then the whole probe: it frees what the reader library handed
// out, keeps its version texts terminated, and after a success holds the region, a powered,
// sleeping module and the display format of a 4-byte value (else the default).
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "app/program_state.h"
#include "app/settings.h"
#include "device/rfid.h"
#include "device/support.h"
#include "hostce/clock.h"
#include "hostce/device_dir.h"
#include "hostce/window.h"
#include "module/module_probe.h"
#include "module/reader_connection.h"
#include "support/fuzz_support.h"

namespace {

constexpr char16_t kGpsKey[] = u"ControlPanel\\GPS Settings";
constexpr DWORD kDefaultDisplayFormat = 2;

const fuzz::RegistryKey kKeys[] = {{HKEY_LOCAL_MACHINE, kGpsKey}};
const char16_t* const kNames[] = {u"DisplayFormat", u"Format", u""};

// The parameters the probe reads: the version texts, then the region's numbers.
const uint32_t kParameters[] = {1, 2, 55, 49, 50, 52, 53};

// One start of the program: manual time, no link time, boxes answered at once, the module's
// power cut, the program's state as at start-up.
void Start() {
    hostce::ResetHostState();
    hostce::clock::SetManual(true);
    device::rfid::SetLinkModel(false);
    hostce::window::AnswerMessageBoxesWith(IDOK);
    device::support::DriveModulePower(false);
    g_hSkyeTekDevice = NULL;
    g_hSkyeTekReader = NULL;
    g_dwLastSleepTick = 0;
    g_bRegionCode = 0;
    g_dwGpsDisplayFormat = kDefaultDisplayFormat;
    g_szPodRevision[0] = g_szFirmwareVersion[0] = g_szHardwareVersion[0] = 0;
}

bool Terminated(const WCHAR* text) {
    for (int i = 0; i < VERSION_TEXT_CHARS; ++i)
        if (text[i] == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RenewDeviceEvery(5000);
    Start();
    fuzz::Input in(data, size);
    uint8_t region = in.Byte() % 6;  // 4 is out of range, 5 not stored
    device::support::SetFlashRegion(region == 5 ? std::nullopt : std::optional<uint8_t>(region));
    device::support::SetPodRegister(in.Byte());
    // A mask of the parameters whose next read answers the input's bytes.
    uint8_t answered = in.Byte();
    for (size_t i = 0; i < sizeof kParameters / sizeof kParameters[0]; ++i)
        if (answered & (1u << i)) device::rfid::InjectParameterAnswer(kParameters[i], in.Bytes(in.Byte()));
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kGpsKey);
    fuzz::WriteRegistryValues(in, kKeys, kNames);
    DWORD type = 0;
    std::vector<uint8_t> format;
    bool fourBytes = fuzz::ReadValue(HKEY_LOCAL_MACHINE, kGpsKey, u"DisplayFormat", &type, &format) &&
                     format.size() == 4;

    BOOL probed = ProbeModule(NULL);

    FUZZ_EXPECT(Terminated(g_szPodRevision) && Terminated(g_szFirmwareVersion) && Terminated(g_szHardwareVersion));
    if (probed) {
        FUZZ_EXPECT(g_bRegionCode >= 1 && g_bRegionCode <= 3);
        FUZZ_EXPECT(device::rfid::Powered() && device::rfid::Asleep());
        DWORD expected = kDefaultDisplayFormat;
        if (fourBytes) std::memcpy(&expected, format.data(), 4);
        FUZZ_EXPECT(g_dwGpsDisplayFormat == expected);
    }
    PowerDownModule();
    DeleteCriticalSection(&g_csModule);
    device::rfid::Held held = device::rfid::Holdings();
    FUZZ_EXPECT(held.devices == 0 && held.readers == 0 && held.records == 0 && held.texts == 0 && held.misuses == 0);
    return 0;
}
