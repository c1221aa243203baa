// The reader connection: power-up, sleep, wake and power-down of the RFID module.
#include "module/reader_connection.h"

#include <commctrl.h>

#include "app/settings.h"
#include <cvapi.h>

SKYETEK_DEVICE g_hSkyeTekDevice = NULL;
SKYETEK_READER g_hSkyeTekReader = NULL;
DWORD g_dwLastSleepTick = 0;

#define MODULE_PORT TEXT("COM3:")
#define MODULE_BAUD_RATE 38400
#define MODULE_DATA_BITS 8
#define SETTLE_STEPS 20
#define SETTLE_STEP_MS 20
#define MIN_SLEEP_MS 300
#define POWER_LEVEL_MIN 50
#define POWER_LEVEL_MAX 220

static void ShowModuleError(LPCWSTR text)
{
    MessageBoxW(NULL, text, TEXT(""), MB_OK | MB_SETFOREGROUND);
}

// ReadPower 10..27 maps onto 50..220; signed arithmetic, so that no setting can wrap around.
static BYTE PowerLevelFromSetting(DWORD readPower)
{
    LONGLONG level = (LONGLONG)readPower * 10 - 50;
    if (level < POWER_LEVEL_MIN)
        level = POWER_LEVEL_MIN;
    if (level > POWER_LEVEL_MAX)
        level = POWER_LEVEL_MAX;
    return (BYTE)level;
}

static void DriveModulePower(DWORD level)
{
    CVSetGPIO(level, CV_GPIO_MODULE_POWER);
    CVSetGPIODirection(CV_GPIO_OUTPUT, CV_GPIO_MODULE_POWER);
}

void EnsureModuleOff(void)
{
    DWORD level = 0;
    // A line that cannot be read is taken as the boot leaves it: low.
    if (CVGetGPIO(&level, CV_GPIO_MODULE_POWER) != 0 || level == 0)
        return;
    NKDbgPrintfW(TEXT("RFID module still powered by an earlier run: powering it down first\r\n"));
    DriveModulePower(0);
    Sleep(SETTLE_STEPS * SETTLE_STEP_MS);
}

BOOL PowerUpModule(HWND hProgressBar)
{
    SKYETEK_SERIAL_SETTINGS serial = {MODULE_BAUD_RATE, MODULE_DATA_BITS, SKYETEK_ONE_STOP_BIT, SKYETEK_NO_PARITY};
    SKYETEK_STATUS st = SkyeTek_CreateDevice(MODULE_PORT, &g_hSkyeTekDevice);
    if (st != SKYETEK_SUCCESS || g_hSkyeTekDevice == NULL) {
        NKDbgPrintfW(TEXT("ERROR creating SkyeTek Device.  st = %d\r\n"), st);
        ShowModuleError(TEXT("ERROR setting up RFID pod"));
        return FALSE;
    }
    st = SkyeTek_SetSerialOptions(g_hSkyeTekDevice, &serial);
    if (st != SKYETEK_SUCCESS) {
        NKDbgPrintfW(TEXT("ERROR setting serial settings.  st = %d\r\n"), st);
        ShowModuleError(TEXT("ERROR setting up RFID pod"));
        return FALSE;
    }

    DriveModulePower(1);
    for (int step = 0; step < SETTLE_STEPS; ++step) {
        Sleep(SETTLE_STEP_MS);
        if (hProgressBar != NULL)
            SendMessageW(hProgressBar, PBM_STEPIT, 0, 0);
    }

    st = SkyeTek_CreateReader(g_hSkyeTekDevice, &g_hSkyeTekReader);
    if (st != SKYETEK_SUCCESS || g_hSkyeTekReader == NULL) {
        NKDbgPrintfW(TEXT("ERROR creating SkyeTek Reader. st = %d\r\n"), st);
        ShowModuleError(TEXT("ERROR setting up RFID pod"));
        return FALSE;
    }

    return SetModulePowerLevel(GetSetting(&ReadPower));
}

BOOL SetModulePowerLevel(DWORD readPower)
{
    SKYETEK_DATA* level = SkyeTek_AllocateData(1);
    if (level == NULL || level->bytes == NULL) {
        if (level != NULL)
            SkyeTek_FreeData(level);
        ShowModuleError(TEXT("ERROR, Out of memory"));
        return FALSE;
    }
    level->bytes[0] = PowerLevelFromSetting(readPower);
    SKYETEK_STATUS st = SkyeTek_SetSystemParameter(g_hSkyeTekReader, SKYETEK_PARAM_POWER_LEVEL, level);
    if (st != SKYETEK_SUCCESS)
        ShowModuleError(TEXT("ERROR configuring power level of module"));
    SkyeTek_FreeData(level);
    return st == SKYETEK_SUCCESS;
}

// Asks the module to sleep. Without a reader no call is made and the module counts as
// refusing.
BOOL SleepModule(void)
{
    BOOL asleep = FALSE;
    if (g_hSkyeTekReader != NULL) {
        SKYETEK_DATA* sleepFlag = SkyeTek_AllocateData(1);
        // A record without its byte buffer is as good as none.
        if (sleepFlag == NULL || sleepFlag->bytes == NULL) {
            if (sleepFlag != NULL)
                SkyeTek_FreeData(sleepFlag);
            NKDbgPrintfW(TEXT("ERROR, Out of memory\r\n"));
            CVSetLEDStatusEx(CV_LED_OFF, CV_LED_RFID);
            return FALSE;
        }
        sleepFlag->bytes[0] = 1;
        asleep = SkyeTek_SetSystemParameter(g_hSkyeTekReader, SKYETEK_PARAM_SLEEP, sleepFlag) == SKYETEK_SUCCESS;
        SkyeTek_FreeData(sleepFlag);
    }
    if (!asleep)
        NKDbgPrintfW(TEXT("ERROR Setting module to sleep\r\n"));
    CVSetLEDStatusEx(CV_LED_OFF, CV_LED_RFID);
    g_dwLastSleepTick = GetTickCount();
    return asleep;
}

BOOL WakeModule(void)
{
    if (g_hSkyeTekDevice == NULL || g_hSkyeTekReader == NULL) {
        // No call is made without a device and a reader: the line reports the status that the
        // library gives a missing handle.
        NKDbgPrintfW(TEXT("ERROR waking module from sleep, st = %u\r\n"), SKYETEK_INVALID_HANDLE);
        return FALSE;
    }
    CVSetLEDStatusEx(CV_LED_RFID_ACTIVE, CV_LED_RFID);

    // Unsigned difference: correct across the tick counter's wrap.
    DWORD elapsed = GetTickCount() - g_dwLastSleepTick;
    if (elapsed < MIN_SLEEP_MS)
        Sleep(MIN_SLEEP_MS - elapsed);

    SKYETEK_STATUS st = SkyeTek_WakeReader(g_hSkyeTekDevice, &g_hSkyeTekReader);
    if (st != SKYETEK_SUCCESS) {
        NKDbgPrintfW(TEXT("ERROR waking module from sleep, st = %u\r\n"), st);
        return FALSE;
    }

    SKYETEK_DATA* sleepFlag = NULL;
    st = SkyeTek_GetSystemParameter(g_hSkyeTekReader, SKYETEK_PARAM_SLEEP, &sleepFlag);
    // An empty record has no first byte to look at: it does not show the module awake.
    BOOL awake = st == SKYETEK_SUCCESS && sleepFlag != NULL && sleepFlag->size >= 1 && sleepFlag->bytes[0] == 0;
    if (sleepFlag != NULL)
        SkyeTek_FreeData(sleepFlag);
    if (!awake)
        NKDbgPrintfW(TEXT("ERROR reading from module after waking\r\n"));
    return awake;
}

void PowerDownModule(void)
{
    if (g_hSkyeTekReader != NULL) {
        SkyeTek_FreeReader(g_hSkyeTekReader);
        g_hSkyeTekReader = NULL;
    }
    if (g_hSkyeTekDevice != NULL) {
        SkyeTek_FreeDevice(g_hSkyeTekDevice);
        g_hSkyeTekDevice = NULL;
    }
    DriveModulePower(0);
}
