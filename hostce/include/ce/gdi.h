// GDI objects: bitmaps, icons, fonts, brushes and pens, as handles.
//
// Bitmaps and icons come from resources (ce/resource.h); fonts from CreateFontIndirectW;
// brushes, pens and the system font also from GetStockObject. DeleteObject frees a bitmap,
// font, brush or pen the program made (and, on the host, an icon); stock objects and shared
// icons are left alone and report success. GetObjectW describes a bitmap (BITMAP), a font
// (LOGFONTW) or a brush (LOGBRUSH); with lpvObject NULL it returns the size it would write.
// Failures return NULL or 0 and set the last error. Thread-safe.
#pragma once

#include "ce/base.h"

#define LF_FACESIZE 32

typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT;

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

EXTERN_C HGDIOBJ WINAPI GetStockObject(int fnObject);
EXTERN_C BOOL WINAPI DeleteObject(HGDIOBJ hObject);
EXTERN_C int WINAPI GetObjectW(HGDIOBJ hgdiobj, int cbBuffer, LPVOID lpvObject);
EXTERN_C HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
EXTERN_C BOOL WINAPI DestroyIcon(HICON hIcon);

#define GetObject GetObjectW
#define CreateFontIndirect CreateFontIndirectW
