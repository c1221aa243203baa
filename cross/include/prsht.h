// The cross build's prsht.h: mingw-w64's property sheet constants, without its structures.
//
// The desktop header names its latest (larger) PROPSHEETPAGEW and PROPSHEETHEADERW layouts,
// and the calls that take them; CE's comctl takes the 40-byte first layouts. The desktop
// names are set aside while the header is read, and commctrl.h in this folder declares CE's.
#pragma once
#pragma GCC system_header

#define _PROPSHEETPAGEW desktop__PROPSHEETPAGEW
#define PROPSHEETPAGEW desktop_PROPSHEETPAGEW
#define LPPROPSHEETPAGEW desktop_LPPROPSHEETPAGEW
#define LPCPROPSHEETPAGEW desktop_LPCPROPSHEETPAGEW
#define LPFNPSPCALLBACKW desktop_LPFNPSPCALLBACKW
#define _PROPSHEETHEADERW desktop__PROPSHEETHEADERW
#define PROPSHEETHEADERW desktop_PROPSHEETHEADERW
#define LPPROPSHEETHEADERW desktop_LPPROPSHEETHEADERW
#define LPCPROPSHEETHEADERW desktop_LPCPROPSHEETHEADERW
#define CreatePropertySheetPageW desktop_CreatePropertySheetPageW
#define PropertySheetW desktop_PropertySheetW
#include_next <prsht.h>
#undef _PROPSHEETPAGEW
#undef PROPSHEETPAGEW
#undef LPPROPSHEETPAGEW
#undef LPCPROPSHEETPAGEW
#undef LPFNPSPCALLBACKW
#undef _PROPSHEETHEADERW
#undef PROPSHEETHEADERW
#undef LPPROPSHEETHEADERW
#undef LPCPROPSHEETHEADERW
#undef CreatePropertySheetPageW
#undef PropertySheetW
