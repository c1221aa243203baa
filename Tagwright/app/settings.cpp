// The settings store: the settings record, read once at start and written value by value.
#include "app/settings.h"

// Keeps the program's settings in global fields and mirrors them in the registry. At start each
// field holds its default, and LoadSettings overwrites it only where QuerySetting finds a usable
// value. Later changes take two steps: the caller sets the field, then WriteSetting passes the
// value to StoreSetting. Each read or write opens and closes the key by itself, so no registry
// handle is shared between calls or threads.
#define SETTINGS_KEY TEXT("Software\\Corvane\\Tagwright")

DWORD ScanButton = 0;
BOOL StartMinimized = FALSE;
DWORD KeystrokeDelay = 0;
BOOL PowerDownInSuspend = TRUE;
BOOL BeepOnGood = TRUE;
BOOL BeepOnBad = TRUE;
BOOL VisualOnGood = FALSE;
BOOL VisualOnBad = FALSE;
// This default and the one for ReadPower must stay inside the ranges below; otherwise a missing
// value would count as out of range and trigger a registry write.
DWORD ScanTime = 10;
DWORD ReadPower = 21;
// A sum of DATAFORMAT_ bits: 5 is 4 + 1, prefix and first suffix on. The default 0 turns all three
// elements off.
DWORD DataFormat = 0;
DWORD DataPrefix = ELEMENT_NONE;
DWORD DataSuffix1 = ELEMENT_NONE;
DWORD DataSuffix2 = ELEMENT_NONE;
// Start-up opens the GPS device only when this flag or one of its two suffix counterparts is set.
BOOL GPSLatLongPrefix = FALSE;
BOOL DatePrefix = FALSE;
BOOL TimePrefix = FALSE;
BOOL GPSLatLongSuffix1 = FALSE;
BOOL DateSuffix1 = FALSE;
BOOL TimeSuffix1 = FALSE;
BOOL GPSLatLongSuffix2 = FALSE;
BOOL DateSuffix2 = FALSE;
BOOL TimeSuffix2 = FALSE;

#define SCAN_TIME_MIN 5
#define SCAN_TIME_MAX 99
#define SCAN_TIME_REPAIRED 10
#define READ_POWER_MIN 10
#define READ_POWER_MAX 27
#define READ_POWER_REPAIRED 21

// Reads one 32-bit value of the settings key; FALSE leaves *value untouched. The type is not
// asked for. A value of fewer than 4 bytes is refused too: it would leave part of the number
// undefined.
static BOOL QuerySetting(LPCWSTR name, DWORD* value)
{
    HKEY key = NULL;
    DWORD temp = 0;
    DWORD size = sizeof(temp);
    LONG result;

    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SETTINGS_KEY, 0, 0, &key) != ERROR_SUCCESS)
        return FALSE;
    result = RegQueryValueExW(key, name, NULL, NULL, (LPBYTE)&temp, &size);
    RegCloseKey(key);
    // The query replaces size with the stored length, so a 2-byte value succeeds but leaves size
    // at 2 and is refused here. A value longer than 4 bytes already fails the query itself.
    if (result != ERROR_SUCCESS || size != sizeof(temp))
        return FALSE;
    *value = temp;
    return TRUE;
}

static void StoreSetting(LPCWSTR name, DWORD value)
{
    HKEY key = NULL;
    DWORD disposition = 0;

    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, SETTINGS_KEY, 0, NULL, REG_OPTION_NON_VOLATILE, 0, NULL, &key,
                        &disposition) != ERROR_SUCCESS)
        return;
    // The result is dropped: after a failed write the field in memory still applies for this run,
    // and the next start reads whatever the registry holds.
    RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
    RegCloseKey(key);
}

DWORD GetSetting(DWORD* field)
{
    // Exchanging 0 for 0 changes nothing; it is the platform's interlocked read.
    return (DWORD)InterlockedCompareExchange((LONG volatile*)field, 0, 0);
}

BOOL GetSetting(BOOL* field)
{
    return (BOOL)InterlockedCompareExchange((LONG volatile*)field, 0, 0);
}

void SetSetting(DWORD* field, DWORD value)
{
    InterlockedExchange((LONG volatile*)field, (LONG)value);
}

void SetSetting(BOOL* field, BOOL value)
{
    InterlockedExchange((LONG volatile*)field, (LONG)value);
}

void ReadSetting(LPCWSTR name, DWORD* field)
{
    DWORD value;

    if (field == NULL)
        return;
    if (QuerySetting(name, &value))
        *field = value;
}

void ReadSetting(LPCWSTR name, BOOL* field)
{
    DWORD value;

    if (field == NULL)
        return;
    // The number is kept as stored, not reduced to 0 or 1: a stored 2 means on, yet does not equal
    // TRUE. Test flags for non-zero.
    if (QuerySetting(name, &value))
        *field = (BOOL)value;
}

void WriteSetting(LPCWSTR name, DWORD value)
{
    StoreSetting(name, value);
}

void WriteSetting(LPCWSTR name, BOOL value)
{
    StoreSetting(name, (DWORD)value);
}

void LoadSettings(void)
{
    ReadSetting(TEXT("ScanButton"), &ScanButton);
    ReadSetting(TEXT("StartMinimized"), &StartMinimized);
    ReadSetting(TEXT("KeystrokeDelay"), &KeystrokeDelay);
    ReadSetting(TEXT("PowerDownInSuspend"), &PowerDownInSuspend);
    ReadSetting(TEXT("BeepOnGood"), &BeepOnGood);
    ReadSetting(TEXT("BeepOnBad"), &BeepOnBad);
    ReadSetting(TEXT("VisualOnGood"), &VisualOnGood);
    ReadSetting(TEXT("VisualOnBad"), &VisualOnBad);

    ReadSetting(TEXT("ScanTime"), &ScanTime);
    // The check covers default and stored value alike. A stored 3 or 120 becomes 10 and is written
    // back, so the next start finds it in range; 5 and 99 are kept.
    if (ScanTime < SCAN_TIME_MIN || ScanTime > SCAN_TIME_MAX) {
        ScanTime = SCAN_TIME_REPAIRED;
        WriteSetting(TEXT("ScanTime"), ScanTime);
    }

    ReadSetting(TEXT("ReadPower"), &ReadPower);
    // Same repair as above: 30 becomes 21, while 10 and 27 are kept.
    if (ReadPower < READ_POWER_MIN || ReadPower > READ_POWER_MAX) {
        ReadPower = READ_POWER_REPAIRED;
        WriteSetting(TEXT("ReadPower"), ReadPower);
    }

    ReadSetting(TEXT("DataFormat"), &DataFormat);
    ReadSetting(TEXT("DataPrefix"), &DataPrefix);
    ReadSetting(TEXT("DataSuffix1"), &DataSuffix1);
    ReadSetting(TEXT("DataSuffix2"), &DataSuffix2);
    ReadSetting(TEXT("GPSLatLongPrefix"), &GPSLatLongPrefix);
    ReadSetting(TEXT("DatePrefix"), &DatePrefix);
    ReadSetting(TEXT("TimePrefix"), &TimePrefix);
    ReadSetting(TEXT("GPSLatLongSuffix1"), &GPSLatLongSuffix1);
    ReadSetting(TEXT("DateSuffix1"), &DateSuffix1);
    ReadSetting(TEXT("TimeSuffix1"), &TimeSuffix1);
    ReadSetting(TEXT("GPSLatLongSuffix2"), &GPSLatLongSuffix2);
    ReadSetting(TEXT("DateSuffix2"), &DateSuffix2);
    ReadSetting(TEXT("TimeSuffix2"), &TimeSuffix2);
}
