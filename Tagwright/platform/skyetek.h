// The SkyeTek reader library (stapi_ce.dll): the calls Tagwright makes to reach the RFID module.
//
// Contract:
//  - Calls that report an outcome return a SKYETEK_STATUS; SKYETEK_SUCCESS (1) is success, any
//    other value a failure. Out-parameters are set to none (0) on every failure.
//  - The serial port is exclusive: one device at a time, in any process, has it open until it
//    is freed (or its process ends).
//  - Order: SkyeTek_CreateDevice on "COM3:", SkyeTek_SetSerialOptions, power the module on
//    (cvapi.h) and let it settle, SkyeTek_CreateReader. System parameters and tags are reached
//    only while the module is awake; a sleeping or unpowered module does not answer
//    (SKYETEK_TIMEOUT). Free the reader before the device.
//  - Sleep and wake: writing 1 to system parameter 12 puts the module to sleep;
//    SkyeTek_WakeReader wakes it and may replace the reader handle, which the caller must use
//    from then on. Cutting the module's power loses its reader: create a new one.
//  - Every record, text and tag list handed out belongs to the caller until it is given back
//    with the matching free call. SkyeTek_FreeTags needs only the list: it works whatever
//    became of the reader since. A call that reports no tag hands out no list.
//  - Handles and records are per process; the module behind them is shared by the device.
#pragma once

#include <windows.h>

typedef int SKYETEK_STATUS;

#define SKYETEK_SUCCESS 1
#define SKYETEK_FAILURE 2          // the library's generic failure
#define SKYETEK_INVALID_HANDLE 3   // not a device or reader of this process, or freed
#define SKYETEK_INVALID_ARGUMENT 4 // a setting, value or record size the module refuses
#define SKYETEK_TIMEOUT 5          // no reply: module unpowered, booting, asleep, or reader lost
#define SKYETEK_NOT_SUPPORTED 6    // unknown system parameter, or one that cannot be written
#define SKYETEK_PORT_ERROR 7       // no such serial port, or it is open already

// Opaque handles; 0 means none.
typedef struct SkyeTekDevice__* SKYETEK_DEVICE;
typedef struct SkyeTekReader__* SKYETEK_READER;

// A block of bytes handed between caller and library: the bytes, then their count.
// A multi-byte parameter value is big-endian.
typedef struct SKYETEK_DATA {
    BYTE* bytes;
    DWORD size;
} SKYETEK_DATA;

// Serial line settings, four 32-bit fields in this order. The module's link is 38400 baud,
// 8 data bits, one stop bit, no parity: { 38400, 8, SKYETEK_ONE_STOP_BIT, SKYETEK_NO_PARITY }.
typedef struct SKYETEK_SERIAL_SETTINGS {
    DWORD baudRate;
    DWORD dataBits;
    DWORD stopBits;
    DWORD parity;
} SKYETEK_SERIAL_SETTINGS;
#define SKYETEK_ONE_STOP_BIT 1
#define SKYETEK_NO_PARITY 0

// Longest tag identifier the library reports, in characters (without the terminator).
#define SKYETEK_MAX_TAG_ID 128

// One tag seen in the field. The identifier is terminated wide text from byte 14 on.
typedef struct SKYETEK_TAG {
    DWORD type;      // the tag's type as the module detected it
    DWORD antenna;   // the antenna that saw it (1 on this module)
    DWORD readCount; // how often the module saw it during the read
    WORD idLength;   // characters in id, without the terminator
    WCHAR id[SKYETEK_MAX_TAG_ID + 1];
} SKYETEK_TAG;
#define SKYETEK_TAG_ID_OFFSET 14

// Tag type for SkyeTek_GetTags: 0 reads tags of any type.
#define SKYETEK_ANY_TAG 0

// System parameters Tagwright uses.
#define SKYETEK_PARAM_FIRMWARE 1         // text
#define SKYETEK_PARAM_HARDWARE 2         // text
#define SKYETEK_PARAM_SLEEP 12           // 1 byte: write 1 to sleep; reads 0 while awake
#define SKYETEK_PARAM_POWER_LEVEL 18     // 1 byte, 50..220
#define SKYETEK_PARAM_FREQ_LOW 49        // 1 or 4 bytes, Hz
#define SKYETEK_PARAM_FREQ_HIGH 50       // 1 or 4 bytes, Hz
#define SKYETEK_PARAM_CHANNEL_SPACING 52 // 1 or 4 bytes, Hz
#define SKYETEK_PARAM_REGION_53 53       // 1 or 4 bytes, region-dependent
#define SKYETEK_PARAM_REGION_55 55       // 1 or 4 bytes, region-dependent

EXTERN_C SKYETEK_STATUS SkyeTek_CreateDevice(LPCWSTR address, SKYETEK_DEVICE* device);
EXTERN_C SKYETEK_STATUS SkyeTek_SetSerialOptions(SKYETEK_DEVICE device, const SKYETEK_SERIAL_SETTINGS* settings);
EXTERN_C SKYETEK_STATUS SkyeTek_CreateReader(SKYETEK_DEVICE device, SKYETEK_READER* reader);
EXTERN_C SKYETEK_STATUS SkyeTek_WakeReader(SKYETEK_DEVICE device, SKYETEK_READER* reader);

// A record of `size` zero bytes, or none when out of memory.
EXTERN_C SKYETEK_DATA* SkyeTek_AllocateData(DWORD size);
EXTERN_C SKYETEK_STATUS SkyeTek_GetSystemParameter(SKYETEK_READER reader, DWORD number, SKYETEK_DATA** value);
// Sets the module's current value (lost when its power is cut).
EXTERN_C SKYETEK_STATUS SkyeTek_SetSystemParameter(SKYETEK_READER reader, DWORD number, SKYETEK_DATA* value);
// Stores the value as the module's default, which it takes on at every power-up, and sets it now.
EXTERN_C SKYETEK_STATUS SkyeTek_SetDefaultSystemParameter(SKYETEK_READER reader, DWORD number, SKYETEK_DATA* value);
// The record's bytes as text, one character per byte up to the first zero byte; none when out
// of memory. Free with SkyeTek_FreeString.
EXTERN_C LPWSTR SkyeTek_GetStringFromData(SKYETEK_DATA* data);

// Reads the field once. On success *count tags were seen; *tags is none when *count is 0.
EXTERN_C SKYETEK_STATUS SkyeTek_GetTags(SKYETEK_READER reader, DWORD tagType, SKYETEK_TAG*** tags, USHORT* count);
EXTERN_C void SkyeTek_FreeTags(SKYETEK_READER reader, SKYETEK_TAG** tags, USHORT count);
EXTERN_C void SkyeTek_FreeData(SKYETEK_DATA* data);
EXTERN_C void SkyeTek_FreeString(LPWSTR text);
EXTERN_C void SkyeTek_FreeReader(SKYETEK_READER reader);
EXTERN_C void SkyeTek_FreeDevice(SKYETEK_DEVICE device);
