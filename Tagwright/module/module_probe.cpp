// The module probe: region code, pod detection, version texts, the region's parameters and the
// GPS display format.
#include "module/module_probe.h"

#include <pkfuncs.h>
#include <strsafe.h>

#include "app/program_state.h"
#include "app/settings.h"
#include "buttonmap/scan_button.h"
#include "module/reader_connection.h"
#include <cvapi.h>
#include <skyetek.h>

#define REGION_COUNT 3

// The parameters each region needs, in the order they are made to hold.
static const struct {
    DWORD number;
    DWORD values[REGION_COUNT]; // regions 1, 2, 3
} kRegionParameters[] = {
    {SKYETEK_PARAM_REGION_55, {0, 1, 255}},
    {SKYETEK_PARAM_FREQ_LOW, {902500000, 865700000, 920000000}},
    {SKYETEK_PARAM_FREQ_HIGH, {927500000, 867500000, 926000000}},
    {SKYETEK_PARAM_CHANNEL_SPACING, {500000, 600000, 500000}},
    {SKYETEK_PARAM_REGION_53, {1, 0, 1}},
};

static void ShowProbeError(LPCWSTR text)
{
    MessageBoxW(NULL, text, TEXT(""), MB_OK | MB_SETFOREGROUND);
}

BYTE ReadRegionCode(void)
{
    BYTE key = FLASH_ARG_REGION;
    BYTE region = 0;
    DWORD returned = 0;
    if (!KernelIoControl(IOCTL_QUERY_FLASH_ARGS, &key, sizeof(key), &region, sizeof(region), &returned)) {
        NKDbgPrintfW(TEXT("ERROR calling IOCTL_QUERY_FLASH_ARGS for 'r' key\r\n"));
        return 0;
    }
    return region > REGION_COUNT ? 0 : region;
}

BOOL EnsureModuleParameter(DWORD number, DWORD value)
{
    SKYETEK_DATA* data = NULL;
    SKYETEK_STATUS st = SkyeTek_GetSystemParameter(g_hSkyeTekReader, number, &data);
    if (st != SKYETEK_SUCCESS || data == NULL || data->size == 0) {
        ShowProbeError(TEXT("ERROR reading from RFID module"));
        if (data != NULL)
            SkyeTek_FreeData(data);
        return FALSE;
    }

    DWORD current;
    if (data->size == 4) {
        current = ((DWORD)data->bytes[0] << 24) | ((DWORD)data->bytes[1] << 16) | ((DWORD)data->bytes[2] << 8) |
                  data->bytes[3];
        if (current == value) {
            SkyeTek_FreeData(data);
            return TRUE;
        }
        data->bytes[0] = (BYTE)(value >> 24);
        data->bytes[1] = (BYTE)(value >> 16);
        data->bytes[2] = (BYTE)(value >> 8);
        data->bytes[3] = (BYTE)value;
    } else if (data->size == 1) {
        current = data->bytes[0];
        if (current == (value & 0xFF)) {
            SkyeTek_FreeData(data);
            return TRUE;
        }
        data->bytes[0] = (BYTE)value;
    } else {
        NKDbgPrintfW(TEXT("ERROR: unexpected size (%u) in reading param %X\r\n"), data->size, number);
        SkyeTek_FreeData(data);
        return FALSE;
    }

    NKDbgPrintfW(TEXT("\r\n   Adjusting setting %X from %u to %u\r\n"), number, current, value);
    // Stored as the default, so that the next start finds the module already right.
    st = SkyeTek_SetDefaultSystemParameter(g_hSkyeTekReader, number, data);
    SkyeTek_FreeData(data);
    if (st != SKYETEK_SUCCESS) {
        ShowProbeError(TEXT("ERROR configuring RFID module"));
        return FALSE;
    }
    return TRUE;
}

// Reads a text parameter into a version text; a text longer than the buffer keeps what fits.
static BOOL ReadVersionText(DWORD number, LPCWSTR failureLine, LPWSTR text, size_t textChars)
{
    SKYETEK_DATA* data = NULL;
    SKYETEK_STATUS st = SkyeTek_GetSystemParameter(g_hSkyeTekReader, number, &data);
    if (st != SKYETEK_SUCCESS || data == NULL || data->size == 0) {
        NKDbgPrintfW(failureLine, st);
        ShowProbeError(TEXT("ERROR reading from RFID module"));
        if (data != NULL)
            SkyeTek_FreeData(data);
        return FALSE;
    }
    LPWSTR version = SkyeTek_GetStringFromData(data);
    SkyeTek_FreeData(data);
    if (version == NULL) {
        ShowProbeError(TEXT("ERROR, Out of memory"));
        return FALSE;
    }
    // Truncates and terminates when the text does not fit; the probe goes on with the head.
    StringCchCopyW(text, textChars, version);
    SkyeTek_FreeString(version);
    return TRUE;
}

// The GPS settings' display format; the key or value may be missing, which is not a failure.
static void ReadGpsDisplayFormat(void)
{
    HKEY key = NULL;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("ControlPanel\\GPS Settings"), 0, 0, &key) != ERROR_SUCCESS)
        return;
    // Read into a local first: a value of another size must not leave part of the format written.
    DWORD format = 0;
    DWORD size = sizeof(format);
    LONG rc = RegQueryValueExW(key, TEXT("DisplayFormat"), NULL, NULL, (LPBYTE)&format, &size);
    if (rc != ERROR_SUCCESS) {
        NKDbgPrintfW(TEXT("Querying DisplayFormat Failed.  Error = %d\r\n"), GetLastError());
    } else if (size == sizeof(format)) {
        g_dwGpsDisplayFormat = format;
    }
    RegCloseKey(key);
}

BOOL ProbeModule(HWND hProgressBar)
{
    CreateModuleLock();

    g_bRegionCode = ReadRegionCode();
    if (g_bRegionCode == 0) {
        ShowProbeError(TEXT("RFID Region is not set.  The RFID region must be set during manufacturing."));
        return FALSE;
    }

    ChangeScanButton(ScanButton);

    BYTE pod[3] = {CV_POD_REGISTER_ADDRESS_HIGH, CV_POD_REGISTER_ADDRESS_LOW, 0};
    if (CVGetI2CRegister(pod, sizeof(pod)) != 0 || (pod[2] & CV_POD_PRESENT_MASK) != CV_POD_PRESENT_BITS) {
        ShowProbeError(TEXT("No RFID pod found"));
        return FALSE;
    }
    NKDbgPrintfW(TEXT("RFID pod found\r\n"));
    StringCchPrintfW(g_szPodRevision, VERSION_TEXT_CHARS, TEXT("%u.%u"), (pod[2] >> 2) & 7, pod[2] & 3);

    EnsureModuleOff();
    if (!PowerUpModule(hProgressBar))
        return FALSE;

    if (!ReadVersionText(SKYETEK_PARAM_FIRMWARE, TEXT("ERROR getting RFID firmware version. st = %d\r\n"),
                         g_szFirmwareVersion, VERSION_TEXT_CHARS))
        return FALSE;
    if (!ReadVersionText(SKYETEK_PARAM_HARDWARE, TEXT("ERROR getting RFID hardware version. st = %d\r\n"),
                         g_szHardwareVersion, VERSION_TEXT_CHARS))
        return FALSE;

    for (size_t i = 0; i < sizeof(kRegionParameters) / sizeof(kRegionParameters[0]); ++i) {
        if (!EnsureModuleParameter(kRegionParameters[i].number, kRegionParameters[i].values[g_bRegionCode - 1]))
            return FALSE;
    }

    if (!SleepModule()) {
        NKDbgPrintfW(TEXT("ERROR setting to low power state\r\n"));
        return FALSE;
    }

    ReadGpsDisplayFormat();
    return TRUE;
}
