// A device program that does nothing: the baseline for TagTrigger's process time.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; }
