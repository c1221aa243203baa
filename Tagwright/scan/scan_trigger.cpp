// The scan trigger thread: waits for triggers, follows the held button, starts scans.
#include "scan/scan_trigger.h"

#include <ceddk.h>

#include "app/program_state.h"
#include "app/resource.h"
#include "app/settings.h"
#include "scan/scan_cycle.h"

#define BUTTON_REGISTER_ADDRESS 0x804210EC
#define BUTTON_REGISTER_BYTES 4
#define HELD_SAMPLE_MS 25

enum TriggerState { TRIGGER_IDLE, TRIGGER_HELD };

static BOOL ScanButtonHeld(volatile DWORD* buttonRegister)
{
    return *buttonRegister == GetSetting(&ScanButton);
}

static void StartScan(void)
{
    HWND testPage = GetTestPageWindow();
    if (testPage)
        SendMessageW(testPage, WM_COMMAND, IDC_TEST_SCAN, 0);
    else
        RunScan(NULL, NULL);
}

static void ReleaseThreadState(HANDLE trigger, HANDLE kill, volatile DWORD* buttonRegister)
{
    if (buttonRegister)
        MmUnmapIoSpace((PVOID)buttonRegister, BUTTON_REGISTER_BYTES);
    if (trigger)
        CloseHandle(trigger);
    if (kill)
        CloseHandle(kill);
}

DWORD WINAPI ScanTriggerThread(LPVOID parameter)
{
    UNREFERENCED_PARAMETER(parameter);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);

    HANDLE events[2];
    events[0] = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    events[1] = CreateEventW(NULL, FALSE, FALSE, TEXT("KillScanThread"));
    PHYSICAL_ADDRESS address;
    address.QuadPart = BUTTON_REGISTER_ADDRESS;
    volatile DWORD* buttonRegister = (volatile DWORD*)MmMapIoSpace(address, BUTTON_REGISTER_BYTES, FALSE);
    // Without both events no wait can work, and without the register no trigger can be judged.
    if (!events[0] || !events[1] || !buttonRegister) {
        NKDbgPrintfW(TEXT("ERROR starting ScanThread\r\n"));
        ReleaseThreadState(events[0], events[1], buttonRegister);
        return 1;
    }

    enum TriggerState state = TRIGGER_IDLE;
    DWORD waitLimit = INFINITE;
    for (;;) {
        // A trigger set while the thread was busy is discarded here.
        EventModify(events[0], EVENT_RESET);
        DWORD result = WaitForMultipleObjects(2, events, FALSE, waitLimit);
        waitLimit = INFINITE;
        if (result == WAIT_OBJECT_0 + 1)
            break;
        if (result != WAIT_OBJECT_0 && result != WAIT_TIMEOUT) {
            NKDbgPrintfW(TEXT("ScanThread ERROR\r\n"));
            continue;
        }
        BOOL held = ScanButtonHeld(buttonRegister);
        if (state == TRIGGER_IDLE) {
            // The next state is chosen from the register as it was when the trigger came.
            state = held ? TRIGGER_HELD : TRIGGER_IDLE;
            StartScan();
        } else if (!held) {
            state = TRIGGER_IDLE;
        }
        if (state == TRIGGER_HELD)
            waitLimit = HELD_SAMPLE_MS;
    }

    ReleaseThreadState(events[0], events[1], buttonRegister);
    NKDbgPrintfW(TEXT("ScanThread exiting\r\n"));
    return 0;
}
