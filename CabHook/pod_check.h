// Whether the handheld carries an RFID pod, read from the pod register.
#pragma once

#include <windows.h>

// FALSE when the register read fails or shows no pod.
BOOL IsPodInstalled(void);
