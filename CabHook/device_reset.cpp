// The reset through the power manager, forced: programs get no say.
#include "device_reset.h"

#include <pm.h>

void ResetDevice(void)
{
    SetSystemPowerState(NULL, POWER_STATE_RESET, POWER_FORCE);
}
