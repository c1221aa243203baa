// The scan button mapping: backup, mapping and restore of one hardware button's registry keys.
#include "buttonmap/scan_button.h"

#include <strsafe.h>

#define PRESS_RELEASE_KEY TEXT("ControlPanel\\Keybd\\PressRelease")
#define PRESS_RELEASE_BUTTON_KEY TEXT("ControlPanel\\Keybd\\PressRelease\\%u")
#define PRESS_HOLD_BUTTON_KEY TEXT("ControlPanel\\Keybd\\PressHold\\%u")
#define SHELL_BUTTON_KEY TEXT("Software\\Microsoft\\Shell\\Keys\\40c%u")
#define RESTORE_SCAN_KEY TEXT("ControlPanel\\Keybd\\RestoreScan")
#define CURRENT_SCAN_KEY TEXT("CurrentScanKey")
#define TRIGGER_PROGRAM TEXT("\\Windows\\TagTrigger.exe")

#define MAX_BUTTON 3
#define KEY_PATH_CHARS 64
// Every value but "ScanCode" is copied through a buffer of this many bytes (520 wide
// characters); a longer value is not copied.
#define VALUE_BUFFER_BYTES 1040

// How a value is read and written: "ScanCode" through 4 bytes as REG_DWORD, the keyboard
// strings as REG_SZ whatever their type, the shell values in their own type.
typedef enum { COPY_SCAN_CODE, COPY_STRING, COPY_WITH_TYPE } COPY_KIND;

// The button's two keyboard keys, each backed up under its own value names.
typedef enum { PRESS_RELEASE, PRESS_HOLD, KEYBOARD_KEY_KINDS } KEYBOARD_KEY;

// How one keyboard value of one of the two keys is backed up: the backup's name, and the debug
// lines of a failed write into the backup and back from it.
typedef struct {
    LPCWSTR backupName;
    LPCWSTR backupError;
    LPCWSTR restoreError;
} KEYBOARD_BACKUP;

// One of the four values of a keyboard key, with its backup for each key kind.
typedef struct {
    LPCWSTR name;
    COPY_KIND kind;
    KEYBOARD_BACKUP backups[KEYBOARD_KEY_KINDS];
} KEYBOARD_VALUE;

static const KEYBOARD_VALUE s_keyboardValues[] = {
    {TEXT("ScanCode"),
     COPY_SCAN_CODE,
     {{TEXT("Release_ScanCode"), TEXT("Error setting backup ScanCode\r\n"), TEXT("Error setting ScanCode\r\n")},
      {TEXT("Hold_ScanCode"), TEXT("Error setting backup Hold ScanCode\r\n"),
       TEXT("Error setting Hold ScanCode\r\n")}}},
    {TEXT("AppName"),
     COPY_STRING,
     {{TEXT("Release_AppName"), TEXT("Error setting backup AppName\r\n"), TEXT("Error setting AppName\r\n")},
      {TEXT("Hold_AppName"), TEXT("Error setting backup Hold AppName\r\n"), TEXT("Error setting Hold AppName\r\n")}}},
    {TEXT("CmdLine"),
     COPY_STRING,
     {{TEXT("Release_CmdLine"), TEXT("Error setting backup CmdLine\r\n"), TEXT("Error setting CmdLine\r\n")},
      {TEXT("Hold_CmdLine"), TEXT("Error setting backup Hold CmdLine\r\n"), TEXT("Error setting Hold CmdLine\r\n")}}},
    {TEXT("HoldUpEventName"),
     COPY_STRING,
     {{TEXT("Release_HoldUpEventName"), TEXT("Error setting backup HoldUpEventName\r\n"),
       TEXT("Error setting HoldUpEventName\r\n")},
      {TEXT("Hold_HoldUpEventName"), TEXT("Error setting backup Hold HoldUpEventName\r\n"),
       TEXT("Error setting Hold HoldUpEventName\r\n")}}},
};

// One of the six values of a shell key, with its backup name and the debug line of a failed
// write (the same in both directions).
typedef struct {
    LPCWSTR name;
    LPCWSTR backup;
    LPCWSTR error;
} SHELL_VALUE;

static const SHELL_VALUE s_shellValues[] = {
    {TEXT("default"), TEXT("prog_default"), TEXT("Error setting prog default\r\n")},
    {TEXT("Name"), TEXT("prog_Name"), TEXT("Error setting prog Name\r\n")},
    {TEXT("Icon"), TEXT("prog_Icon"), TEXT("Error setting prog Icon\r\n")},
    {TEXT("ResetCmd"), TEXT("prog_ResetCmd"), TEXT("Error setting prog ResetCmd\r\n")},
    {TEXT("Flags"), TEXT("prog_Flags"), TEXT("Error setting prog Flags\r\n")},
    {TEXT("ResetFlags"), TEXT("prog_ResetFlags"), TEXT("Error setting prog ResetFlags\r\n")},
};

#define KEYBOARD_VALUE_COUNT (sizeof(s_keyboardValues) / sizeof(s_keyboardValues[0]))
#define SHELL_VALUE_COUNT (sizeof(s_shellValues) / sizeof(s_shellValues[0]))

static LONG OpenKey(HKEY root, LPCWSTR path, HKEY* key)
{
    return RegOpenKeyExW(root, path, 0, 0, key);
}

static LONG CreateKey(HKEY root, LPCWSTR path, HKEY* key)
{
    DWORD disposition = 0;
    return RegCreateKeyExW(root, path, 0, NULL, REG_OPTION_NON_VOLATILE, 0, NULL, key, &disposition);
}

// The key path of a button (any 32-bit number fits the buffer).
static void ButtonKeyPath(LPWSTR path, LPCWSTR format, DWORD number)
{
    StringCchPrintfW(path, KEY_PATH_CHARS, format, number);
}

// Copies one value by the copy rule: only a successful query is written, with the byte count
// the query returned; a failed write prints errorLine.
static void CopyValue(HKEY source, LPCWSTR sourceName, HKEY destination, LPCWSTR destinationName, COPY_KIND kind,
                      LPCWSTR errorLine)
{
    BYTE buffer[VALUE_BUFFER_BYTES];
    DWORD size;
    DWORD type = REG_NONE;
    LONG result;

    switch (kind) {
    case COPY_SCAN_CODE:
        size = sizeof(DWORD);
        result = RegQueryValueExW(source, sourceName, NULL, NULL, buffer, &size);
        type = REG_DWORD;
        break;
    case COPY_STRING:
        size = sizeof(buffer);
        result = RegQueryValueExW(source, sourceName, NULL, NULL, buffer, &size);
        type = REG_SZ;
        break;
    default:
        size = sizeof(buffer);
        result = RegQueryValueExW(source, sourceName, NULL, &type, buffer, &size);
        break;
    }
    if (result != ERROR_SUCCESS)
        return;
    if (RegSetValueExW(destination, destinationName, 0, type, buffer, size) != ERROR_SUCCESS)
        NKDbgPrintfW(errorLine);
}

// Backs up the four values of one of the button's keyboard keys.
static void BackupKeyboardKey(HKEY key, HKEY backup, KEYBOARD_KEY which)
{
    DWORD i;

    for (i = 0; i < KEYBOARD_VALUE_COUNT; i++) {
        const KEYBOARD_VALUE* value = &s_keyboardValues[i];
        const KEYBOARD_BACKUP* copy = &value->backups[which];
        CopyValue(key, value->name, backup, copy->backupName, value->kind, copy->backupError);
    }
}

// Clears the four values of one of the button's keyboard keys and copies them back from the
// backup.
static void RestoreKeyboardKey(HKEY key, HKEY backup, KEYBOARD_KEY which)
{
    DWORD i;

    for (i = 0; i < KEYBOARD_VALUE_COUNT; i++)
        RegDeleteValueW(key, s_keyboardValues[i].name);
    for (i = 0; i < KEYBOARD_VALUE_COUNT; i++) {
        const KEYBOARD_VALUE* value = &s_keyboardValues[i];
        const KEYBOARD_BACKUP* copy = &value->backups[which];
        CopyValue(backup, copy->backupName, key, value->name, value->kind, copy->restoreError);
    }
}

static void BackupShellKey(HKEY key, HKEY backup)
{
    DWORD i;

    for (i = 0; i < SHELL_VALUE_COUNT; i++)
        CopyValue(key, s_shellValues[i].name, backup, s_shellValues[i].backup, COPY_WITH_TYPE, s_shellValues[i].error);
}

// The shell values are written over whatever the key holds, not cleared first.
static void RestoreShellKey(HKEY key, HKEY backup)
{
    DWORD i;

    for (i = 0; i < SHELL_VALUE_COUNT; i++)
        CopyValue(backup, s_shellValues[i].backup, key, s_shellValues[i].name, COPY_WITH_TYPE, s_shellValues[i].error);
}

// Reads "CurrentScanKey"; FALSE unless the read succeeds with all 4 bytes.
static BOOL ReadCurrentScanKey(HKEY pressRelease, DWORD* button)
{
    DWORD value = 0;
    DWORD size = sizeof(value);

    if (RegQueryValueExW(pressRelease, CURRENT_SCAN_KEY, NULL, NULL, (LPBYTE)&value, &size) != ERROR_SUCCESS ||
        size != sizeof(value))
        return FALSE;
    *button = value;
    return TRUE;
}

void ChangeScanButton(DWORD newScanButton)
{
    HKEY pressRelease = NULL;
    DWORD current;
    BOOL mappedAlready = FALSE;

    if (newScanButton > MAX_BUTTON) {
        NKDbgPrintfW(TEXT("ERROR: newScanButton is not in range [0-3]\r\n"));
        return;
    }
    if (OpenKey(HKEY_CURRENT_USER, PRESS_RELEASE_KEY, &pressRelease) == ERROR_SUCCESS) {
        mappedAlready = ReadCurrentScanKey(pressRelease, &current) && current == newScanButton;
        RegCloseKey(pressRelease);
    }
    if (mappedAlready)
        return;
    RestoreScanButton();
    AssignScanButton(newScanButton);
}

void AssignScanButton(DWORD button)
{
    WCHAR path[KEY_PATH_CHARS];
    HKEY pressRelease = NULL;
    HKEY backup = NULL;
    HKEY key = NULL;

    // Record the mapped button, where the keyboard driver's key exists.
    if (OpenKey(HKEY_CURRENT_USER, PRESS_RELEASE_KEY, &pressRelease) == ERROR_SUCCESS) {
        if (RegSetValueExW(pressRelease, CURRENT_SCAN_KEY, 0, REG_DWORD, (const BYTE*)&button, sizeof(button)) !=
            ERROR_SUCCESS)
            NKDbgPrintfW(TEXT("Error setting CurrentScanKey: %u\r\n"), button);
        RegCloseKey(pressRelease);
    }

    // Back up the button's three keys.
    if (CreateKey(HKEY_CURRENT_USER, RESTORE_SCAN_KEY, &backup) != ERROR_SUCCESS) {
        NKDbgPrintfW(TEXT("ERROR creating \"ControlPanel\\Keybd\\RestoreScan\"\r\n"));
    } else {
        ButtonKeyPath(path, PRESS_RELEASE_BUTTON_KEY, button);
        if (OpenKey(HKEY_CURRENT_USER, path, &key) == ERROR_SUCCESS) {
            BackupKeyboardKey(key, backup, PRESS_RELEASE);
            RegCloseKey(key);
        }
        ButtonKeyPath(path, PRESS_HOLD_BUTTON_KEY, button);
        if (OpenKey(HKEY_CURRENT_USER, path, &key) == ERROR_SUCCESS) {
            BackupKeyboardKey(key, backup, PRESS_HOLD);
            RegCloseKey(key);
        }
        ButtonKeyPath(path, SHELL_BUTTON_KEY, button + 1);
        if (OpenKey(HKEY_LOCAL_MACHINE, path, &key) == ERROR_SUCCESS) {
            BackupShellKey(key, backup);
            RegCloseKey(key);
        }
        RegCloseKey(backup);
    }

    // Map the button, backed up or not.
    ButtonKeyPath(path, SHELL_BUTTON_KEY, button + 1);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path);
    ButtonKeyPath(path, PRESS_HOLD_BUTTON_KEY, button);
    RegDeleteKeyW(HKEY_CURRENT_USER, path);
    ButtonKeyPath(path, PRESS_RELEASE_BUTTON_KEY, button);
    if (CreateKey(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, TEXT("ScanCode"));
    RegDeleteValueW(key, TEXT("CmdLine"));
    RegDeleteValueW(key, TEXT("HoldUpEventName"));
    RegSetValueExW(key, TEXT("AppName"), 0, REG_SZ, (const BYTE*)TRIGGER_PROGRAM,
                   (DWORD)((lstrlenW(TRIGGER_PROGRAM) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

void RestoreScanButton(void)
{
    WCHAR path[KEY_PATH_CHARS];
    HKEY pressRelease = NULL;
    HKEY backup = NULL;
    HKEY key = NULL;
    DWORD button;

    if (OpenKey(HKEY_CURRENT_USER, PRESS_RELEASE_KEY, &pressRelease) == ERROR_SUCCESS) {
        if (ReadCurrentScanKey(pressRelease, &button) &&
            OpenKey(HKEY_CURRENT_USER, RESTORE_SCAN_KEY, &backup) == ERROR_SUCCESS) {
            ButtonKeyPath(path, PRESS_RELEASE_BUTTON_KEY, button);
            if (CreateKey(HKEY_CURRENT_USER, path, &key) == ERROR_SUCCESS) {
                RestoreKeyboardKey(key, backup, PRESS_RELEASE);
                RegCloseKey(key);
            }
            ButtonKeyPath(path, PRESS_HOLD_BUTTON_KEY, button);
            if (CreateKey(HKEY_CURRENT_USER, path, &key) == ERROR_SUCCESS) {
                RestoreKeyboardKey(key, backup, PRESS_HOLD);
                RegCloseKey(key);
            }
            ButtonKeyPath(path, SHELL_BUTTON_KEY, button + 1);
            if (CreateKey(HKEY_LOCAL_MACHINE, path, &key) == ERROR_SUCCESS) {
                RestoreShellKey(key, backup);
                RegCloseKey(key);
            }
            RegCloseKey(backup);
        }
        RegDeleteValueW(pressRelease, CURRENT_SCAN_KEY);
        RegCloseKey(pressRelease);
    }
    RegDeleteKeyW(HKEY_CURRENT_USER, RESTORE_SCAN_KEY);
}
