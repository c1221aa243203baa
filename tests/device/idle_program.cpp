// A device program that does nothing until it is ended: something for a reset to end and a
// boot to start.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    for (;;) Sleep(INFINITE);
}
