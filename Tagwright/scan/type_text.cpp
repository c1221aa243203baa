// The keystroke emitter: characters to key events on a fixed US-layout table.
#include "scan/type_text.h"

#include "app/settings.h"

#define KEY_DOWN_FLAGS KEYEVENTF_SILENT
#define KEY_UP_FLAGS (KEYEVENTF_KEYUP | KEYEVENTF_SILENT)

// The device's own key for a line feed; only carriage return is the Enter key.
#define VK_LINE_FEED 10

typedef struct {
    WCHAR code;
    BYTE vk;
    BOOL shift;
} KEY_OF_CHARACTER;

// The US layout's keys of the characters other than letters: punctuation and symbols, whose key
// is not their own code or needs Shift, and tab, line feed, carriage return and space, which
// are their own keys and are listed so that the table names every blank the record may hold.
static const KEY_OF_CHARACTER s_keyTable[] = {
    {9, VK_TAB, FALSE},        {10, VK_LINE_FEED, FALSE}, {13, VK_RETURN, FALSE},
    {32, VK_SPACE, FALSE},     {33, '1', TRUE},           {34, VK_OEM_7, TRUE},
    {35, '3', TRUE},           {36, '4', TRUE},           {37, '5', TRUE},
    {38, '7', TRUE},           {39, VK_OEM_7, FALSE},     {40, '9', TRUE},
    {41, '0', TRUE},           {42, '8', TRUE},           {43, VK_OEM_PLUS, TRUE},
    {44, VK_OEM_COMMA, FALSE}, {45, VK_OEM_MINUS, FALSE}, {46, VK_OEM_PERIOD, FALSE},
    {47, VK_OEM_2, FALSE},     {58, VK_OEM_1, TRUE},      {59, VK_OEM_1, FALSE},
    {60, VK_OEM_COMMA, TRUE},  {61, VK_OEM_PLUS, FALSE},  {62, VK_OEM_PERIOD, TRUE},
    {63, VK_OEM_2, TRUE},      {64, '2', TRUE},           {91, VK_OEM_4, FALSE},
    {92, VK_OEM_5, FALSE},     {93, VK_OEM_6, FALSE},     {94, '6', TRUE},
    {95, VK_OEM_MINUS, TRUE},  {96, VK_OEM_3, FALSE},     {123, VK_OEM_4, TRUE},
    {124, VK_OEM_5, TRUE},     {125, VK_OEM_6, TRUE},     {126, VK_OEM_3, TRUE},
};

// The key and Shift state of a character; FALSE for a character that is not typed.
static BOOL LookUpKey(WCHAR c, BYTE* vk, BOOL* shift)
{
    if (c > 255)
        return FALSE;
    *shift = FALSE;
    if (c >= 'a' && c <= 'z') {
        *vk = (BYTE)(c - 'a' + 'A');
        return TRUE;
    }
    if (c >= 'A' && c <= 'Z') {
        *vk = (BYTE)c;
        *shift = TRUE;
        return TRUE;
    }
    for (UINT i = 0; i < ARRAYSIZE(s_keyTable); ++i) {
        if (s_keyTable[i].code == c) {
            *vk = s_keyTable[i].vk;
            *shift = s_keyTable[i].shift;
            return TRUE;
        }
    }
    *vk = (BYTE)c; // every other code up to 255 is its own virtual key
    return TRUE;
}

static void PressKey(BYTE vk)
{
    keybd_event(vk, 0, KEY_DOWN_FLAGS, 0);
    keybd_event(vk, 0, KEY_UP_FLAGS, 0);
}

BOOL TypeText(LPCWSTR text, INT count)
{
    for (INT i = 0; i < count; ++i) {
        // Read for every character, so that a change on the settings page applies at once.
        DWORD delay = GetSetting(&KeystrokeDelay);
        if (delay != 0)
            Sleep(delay);
        BYTE vk;
        BOOL shift;
        if (!LookUpKey(text[i], &vk, &shift))
            continue;
        if (shift)
            keybd_event(VK_SHIFT, 0, KEY_DOWN_FLAGS, 0);
        PressKey(vk);
        if (shift)
            keybd_event(VK_SHIFT, 0, KEY_UP_FLAGS, 0);
    }
    return 1;
}
