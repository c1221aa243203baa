// The done mark: written into the NAND_OS driver key, never creating it.
#include "cab_done.h"

#include "registry_values.h"

void MarkCabDone(void)
{
    HKEY hKey;

    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("Drivers\\BuiltIn\\NAND_OS"), 0, 0, &hKey) != ERROR_SUCCESS)
        return;
    WriteDwordValue(hKey, TEXT("CVCabDone"), 1);
    RegCloseKey(hKey);
}
