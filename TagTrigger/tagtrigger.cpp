// TagTrigger: sets the named event "TagTriggerEvent", on which Tagwright's scan trigger thread
// waits, and ends. The keyboard driver starts it when the scan button is pressed.
#include <windows.h>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    HANDLE hTrigger;

    UNREFERENCED_PARAMETER(hInstance);
    UNREFERENCED_PARAMETER(hPrevInstance);
    UNREFERENCED_PARAMETER(lpCmdLine);
    UNREFERENCED_PARAMETER(nCmdShow);

    // The scan trigger thread creates the event with the same parameters, so whichever of the
    // two programs comes first creates it and the other opens it.
    hTrigger = CreateEventW(NULL, FALSE, FALSE, TEXT("TagTriggerEvent"));
    if (hTrigger != NULL) {
        EventModify(hTrigger, EVENT_SET);
        CloseHandle(hTrigger);
    }

    // Nothing is reported: the program has no user interface, and a missed trigger is a
    // button press without a scan.
    return 0;
}
