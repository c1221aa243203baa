// The message loop.
#include "app/message_loop.h"

#include "app/startup.h"

// Pumps messages until the quit message arrives; a message the dialog has handled is not
// dispatched again.
int RunMessageLoop(void)
{
    MSG msg;

    while (GetMessageW(&msg, NULL, 0, 0)) {
        if (!IsDialogMessageW(g_hMainDialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return (int)msg.wParam;
}
