// Resources: modules loaded as data files, resource lookup, strings, icons and bitmaps.
//
// Modules: the program's own module (GetModuleHandleW(NULL), the instance handle its entry
// receives) carries the program's compiled resources; LoadLibraryExW with
// LOAD_LIBRARY_AS_DATAFILE maps a PE file's resources (no code runs, nothing is imported) and
// returns a module handle until its last FreeLibrary; loading the same file again counts a
// reference and returns the same handle. A NULL module handle in the lookup calls means the
// program's own module.
//
// Lookup: FindResourceW gives a handle to one resource (US English preferred, then neutral,
// then any language); LoadResource and LockResource give a read-only pointer to its bytes and
// SizeofResource their count. Pointers stay valid until the module is freed.
//
// Strings: LoadStringW copies string uID (stored in blocks of 16) into lpBuffer, at most
// cchBufferMax - 1 characters and a terminating zero, and returns the characters copied; it
// returns 0 for a missing or empty string (writing an empty string when there is room).
// With cchBufferMax 0 it stores a read-only pointer to the resource text (not terminated) in
// *(LPCWSTR*)lpBuffer and returns its length.
//
// Images: LoadIconW returns a shared icon (never to be destroyed) of the system icon size
// (hostce/gdi.h); LoadBitmapW a new bitmap (DeleteObject frees it); LoadImageW either, of the
// size asked for (0: the bitmap's own width or height, the system icon size for icons),
// resized by nearest pixel when no image of the group has that size; icons loaded with
// LR_SHARED are shared, bitmaps are always new. Icon images are the uncompressed DIBs of
// RT_ICON (no PNG images).
// Failures return NULL (0 for counts) and set the last error. Thread-safe.
#pragma once

#include "ce/base.h"

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_LOADFROMFILE 0x0010
#define LR_DEFAULTSIZE 0x0040
#define LR_CREATEDIBSECTION 0x2000
#define LR_SHARED 0x8000

EXTERN_C HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
// Only LOAD_LIBRARY_AS_DATAFILE is supported on the host; hFile must be NULL.
EXTERN_C HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
EXTERN_C BOOL WINAPI FreeLibrary(HMODULE hLibModule);

EXTERN_C HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
EXTERN_C HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
EXTERN_C LPVOID WINAPI LockResource(HGLOBAL hResData);
EXTERN_C DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);

EXTERN_C int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
EXTERN_C HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
EXTERN_C HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
EXTERN_C HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);

#define LoadLibraryEx LoadLibraryExW
#define GetModuleHandle GetModuleHandleW
#define FindResource FindResourceW
#define LoadString LoadStringW
#define LoadIcon LoadIconW
#define LoadBitmap LoadBitmapW
#define LoadImage LoadImageW
