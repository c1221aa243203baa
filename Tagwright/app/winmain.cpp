// The program's entry point: start-up, then the message loop until the main window is gone.
#include <windows.h>

#include "app/message_loop.h"
#include "app/startup.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    UNREFERENCED_PARAMETER(hPrevInstance);
    UNREFERENCED_PARAMETER(lpCmdLine);
    if (!StartApplication(hInstance, nCmdShow))
        return 0;
    return RunMessageLoop();
}
