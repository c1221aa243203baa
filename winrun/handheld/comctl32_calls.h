// Wine's comctl32 calls that CE declares under the same names with CE's shapes: the stand-ins
// reach the desktop's own through the DLL's export table.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace comctl32 {

template <class Call>
Call Find(const char* name) {
    static HMODULE module = LoadLibraryW(L"comctl32.dll");
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

inline BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    typedef BOOL(WINAPI * Call)(const INITCOMMONCONTROLSEX*);
    static Call call = Find<Call>("InitCommonControlsEx");
    return call && call(init);
}

inline HPROPSHEETPAGE CreatePropertySheetPageW(const void* page) {
    typedef HPROPSHEETPAGE(WINAPI * Call)(const void*);
    static Call call = Find<Call>("CreatePropertySheetPageW");
    return call ? call(page) : nullptr;
}

inline INT_PTR PropertySheetW(const void* header) {
    typedef INT_PTR(WINAPI * Call)(const void*);
    static Call call = Find<Call>("PropertySheetW");
    return call ? call(header) : -1;
}

}  // namespace comctl32
