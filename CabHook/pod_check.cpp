// The pod check, with the same test as Tagwright's start-up.
#include "pod_check.h"

#include <cvapi.h>

BOOL IsPodInstalled(void)
{
    BYTE pod[3] = {CV_POD_REGISTER_ADDRESS_HIGH, CV_POD_REGISTER_ADDRESS_LOW, 0};

    if (CVGetI2CRegister(pod, sizeof(pod)) != 0)
        return FALSE;
    return (pod[2] & CV_POD_PRESENT_MASK) == CV_POD_PRESENT_BITS;
}
