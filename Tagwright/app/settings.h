// The settings record: one module-level 32-bit field per REG_DWORD value under
// HKEY_LOCAL_MACHINE "Software\\Corvane\\Tagwright", each named like its value.
//
// Fields hold their defaults from program start. LoadSettings reads them all once, on the
// user-interface thread, before any worker thread exists; afterwards a writer sets the field
// and calls WriteSetting at once. Other threads read fields without a lock: each is one
// aligned 32-bit word, read and written whole. A field that one thread may write while
// another reads it is accessed through GetSetting and SetSetting on both sides; a field read
// only on the thread that writes it, or written only before the other threads exist, may be
// accessed plainly.
#pragma once

#include <windows.h>

// Numbers (unsigned) and flags (0 off, anything else on), in load order.
extern DWORD ScanButton;
extern BOOL StartMinimized;
extern DWORD KeystrokeDelay;
extern BOOL PowerDownInSuspend;
extern BOOL BeepOnGood;
extern BOOL BeepOnBad;
extern BOOL VisualOnGood;
extern BOOL VisualOnBad;
extern DWORD ScanTime;
extern DWORD ReadPower;
extern DWORD DataFormat;
extern DWORD DataPrefix;
extern DWORD DataSuffix1;
extern DWORD DataSuffix2;
extern BOOL GPSLatLongPrefix;
extern BOOL DatePrefix;
extern BOOL TimePrefix;
extern BOOL GPSLatLongSuffix1;
extern BOOL DateSuffix1;
extern BOOL TimeSuffix1;
extern BOOL GPSLatLongSuffix2;
extern BOOL DateSuffix2;
extern BOOL TimeSuffix2;

// DataFormat bits: which output elements are on.
#define DATAFORMAT_SUFFIX1 1
#define DATAFORMAT_SUFFIX2 2
#define DATAFORMAT_PREFIX 4

// Element codes of DataPrefix, DataSuffix1 and DataSuffix2.
#define ELEMENT_NONE 0
#define ELEMENT_TAB 9
#define ELEMENT_LINE_FEED 10
#define ELEMENT_CARRIAGE_RETURN 13
#define ELEMENT_NUMBER_SIGN 35
#define ELEMENT_DOLLAR_SIGN 36
#define ELEMENT_DATE 68
#define ELEMENT_GPS 71
#define ELEMENT_TIME 84

// Reads the named value into *field when the key opens and the query of 4 bytes (type not
// asked) succeeds with exactly 4 bytes; otherwise the field keeps its value, so a missing,
// longer or shorter value leaves it alone. A null field does nothing.
void ReadSetting(LPCWSTR name, DWORD* field);
void ReadSetting(LPCWSTR name, BOOL* field);

// Creates or opens the settings key and stores value as REG_DWORD; a failure is not reported.
void WriteSetting(LPCWSTR name, DWORD value);
void WriteSetting(LPCWSTR name, BOOL value);

// Reads and writes of a field shared between threads: one whole 32-bit word, atomic, with
// no ordering promised towards other data (none is needed: each field stands alone).
DWORD GetSetting(DWORD* field);
BOOL GetSetting(BOOL* field);
void SetSetting(DWORD* field, DWORD value);
void SetSetting(BOOL* field, BOOL value);

// Reads every setting in load order, repairing ScanTime (5..99, else 10) and ReadPower
// (10..27, else 21) in memory and in the registry.
void LoadSettings(void);
