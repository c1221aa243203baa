// Windows, messages, dialogs, controls and message boxes of the simulated device's screen.
//
// Contract (as on the device):
// - A window belongs to the thread that created it; its procedure runs only on that thread.
//   SendMessageW from another thread blocks until the owner thread has handled the message
//   (while it waits, the sender still handles messages sent to its own windows) and returns
//   the handler's result. The owner handles sent messages whenever it retrieves messages or
//   itself waits in SendMessageW, also inside modal loops (DialogBoxParamW, MessageBoxW,
//   PropertySheetW), which pump their thread's queue until they end.
// - Every call on a destroyed or unknown window fails harmlessly: FALSE/0/NULL, with
//   ERROR_INVALID_WINDOW_HANDLE as last error where the call reports one.
// - DestroyWindow runs on the window's own thread. It destroys owned windows first, hides the
//   window, sends WM_DESTROY to it and then to its children, and WM_NCDESTROY to the children
//   and then to it.
// - Dialog procedures return TRUE for a message they handle (the result of a handled message
//   other than WM_INITDIALOG is the dialog's DWL_MSGRESULT) and FALSE for default handling.
// - Screen coordinates in pixels, 480 x 640 portrait by default; windows have no frame, so a
//   window's client area is its whole rectangle.
#pragma once

#include "ce/base.h"
#include "ce_only/windows_ce.h"

// Gives a program the Win32 window model: it registers a WNDPROC in a class, creates windows of
// that class, then loops over its thread's queue. GetMessageW or PeekMessageW takes a message,
// TranslateMessage derives characters from keys, and DispatchMessageW calls the window's
// procedure, which passes what it leaves alone to DefWindowProcW. Sent messages skip that loop and
// reach the procedure directly. Dialogs put a DLGPROC behind a window procedure of their own, so
// DefDlgProcW and EndDialog take the place of default handling and direct destruction. Control
// styles, messages and notification codes are plain numbers whose meaning depends on the window
// class.
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
// Same number as WM_SETTINGCHANGE, so one switch cannot have a case for both.
#define WM_WININICHANGE WM_SETTINGCHANGE
#define WM_CANCELMODE 0x001F
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_NCDESTROY 0x0082
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
// Messages from here to 0x7FFF belong to the window class that defines them, so the same number
// means different things to different classes. Messages shared across an application's classes
// start at WM_APP.
#define WM_USER 0x0400
#define WM_APP 0x8000

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// The cast through ULONG_PTR widens without sign, giving 0x0000FFFF at any pointer size, unlike
// HWND_TOPMOST, which sign-extends.
#define HWND_BROADCAST ((HWND)(ULONG_PTR)0xffff)

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER | WS_DLGFRAME (0x00800000 + 0x00400000). Test it with (style & WS_CAPTION)
// == WS_CAPTION, since a nonzero result alone also matches a window that has just a border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// This and the next style reuse the bits of WS_GROUP and WS_TABSTOP. On a child control they mean
// grouping and tab order, on a top-level window the title bar boxes.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_NOACTIVATE 0x08000000L

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_GLOBALCLASS 0x4000

// As an int this is the smallest value, -2147483648, so it cannot be mistaken for a real
// coordinate or size.
#define CW_USEDEFAULT ((int)0x80000000)

// Dialog styles.
#define DS_ABSALIGN 0x0001L
// The class-specific styles (DS_, SS_, BS_, ES_, CBS_) stay in the low 16 bits, which the WS_
// styles leave free. They overlap each other: 0x0080 is DS_MODALFRAME on a dialog, SS_NOPREFIX on
// a static and ES_AUTOHSCROLL on an edit, so know the class before testing a bit.
#define DS_SYSMODAL 0x0002L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_NOIDLEMSG 0x0100L
#define DS_SETFOREGROUND 0x0200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L

// Static controls.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_BITMAP 0x0000000EL
// The low five bits hold one type number, not flags. SS_ICON (3) contains the bits of SS_CENTER
// and SS_RIGHT, so mask first and then compare for equality.
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_REALSIZECONTROL 0x00000040L
#define SS_CENTERIMAGE 0x00000200L
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

// Buttons.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_OWNERDRAW 0x0000000BL
// Button types are numbers as well: BS_AUTOCHECKBOX (3) has the bits of BS_CHECKBOX and
// BS_DEFPUSHBUTTON. Compare style & BS_TYPEMASK with the type wanted.
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
// Equals BS_LEFT | BS_RIGHT, as BS_VCENTER equals BS_TOP | BS_BOTTOM. Code that tests BS_LEFT
// alone also matches centered buttons.
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
// From here the BST_ values are flags added to the check state in the low two bits. A BM_GETSTATE
// result of 0x0005 is checked and pushed; masking it with 3 leaves BST_CHECKED.
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
// Notification codes arrive in the high word of WM_COMMAND's wParam and repeat between classes: 6
// is BN_SETFOCUS from a button but CBN_EDITUPDATE from a combo box. Check the control id in the
// low word first.
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// Edit controls.
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETREADONLY 0x00CF
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400

// Combo boxes.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// Both low bits set, so it also matches tests for CBS_SIMPLE or CBS_DROPDOWN. Compare style & 3
// instead.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRINGEXACT 0x0158
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_GETDROPPEDSTATE 0x0157
#define CB_OKAY 0
// Zero is a valid item index, so compare results with CB_ERR rather than testing for nonzero.
// CB_GETITEMDATA cannot tell a stored -1 from a failure.
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
// HIWORD yields an unsigned 16-bit 0xFFFF for this code, which equals -1 only after a cast to
// short.
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// SetWindowPos.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
// The same value as a null handle, so passing NULL as hWndInsertAfter raises the window to the top
// unless SWP_NOZORDER is given.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_MAXIMIZE 3
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// Message boxes and dialog results.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
// uType packs one number per field. 0x124 splits into type 0x4 (MB_YESNO), icon 0x20
// (MB_ICONQUESTION) and default 0x100 (MB_DEFBUTTON2). Compare each masked field for equality:
// MB_ICONEXCLAMATION (0x30) holds the bits of both MB_ICONHAND and MB_ICONQUESTION.
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Window data indices.
#define GWL_WNDPROC (-4)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define DWL_MSGRESULT 0
#define DWL_DLGPROC 4
#define DWL_USER 8

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXICON 11
#define SM_CYICON 12

// PeekMessage.
#define PM_NOREMOVE 0x0000
// Without this bit the message stays queued, and the next retrieval returns it again.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Virtual keys the dialog manager acts on.
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Size of the per-window area that GetWindowLongW and SetWindowLongW address from offset 0.
    // Each access covers one 4-byte LONG, so 8 bytes allow offsets 0 and 4.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;
typedef WNDCLASSW WNDCLASS;

// hwnd is null for messages from PostThreadMessageW. DispatchMessageW has no procedure to call for
// them, so the loop must handle them itself, and a modal loop drops them.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Millisecond ticks that wrap. Subtract as DWORD instead of comparing: 0x00000010 - 0xFFFFFFF0
    // gives 0x20, 32 ms.
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

// Passed by pointer in lParam of WM_WINDOWPOSCHANGING, whose handler may edit it to alter the
// move, and of WM_WINDOWPOSCHANGED, which reports the outcome. With SWP_NOMOVE or SWP_NOSIZE in
// flags, the position or size fields are to be ignored.
typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
} WINDOWPOS, *PWINDOWPOS, *LPWINDOWPOS;

// The arguments of CreateWindowExW in exactly reverse order, handed over in lParam of WM_CREATE.
// Height therefore precedes width and y precedes x, so fill or read it by field name.
typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

// Comes first in each WM_NOTIFY structure, so lParam can be read as NMHDR to learn the sender and
// code before casting to the larger type.
typedef struct tagNMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;

// Window classes and windows.
EXTERN_C ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
EXTERN_C BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
EXTERN_C BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass);
EXTERN_C int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
// For a WS_CHILD window hMenu carries the control id that GetDlgItem looks up, and for other
// windows hWndParent names the owner. WM_CREATE runs before this returns, so the procedure must
// not rely on the caller having stored the handle yet; returning -1 from it makes the call yield
// NULL.
EXTERN_C HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                     HINSTANCE hInstance, LPVOID lpParam);
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, a) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, a)
EXTERN_C BOOL WINAPI DestroyWindow(HWND hWnd);
EXTERN_C LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C BOOL WINAPI IsWindow(HWND hWnd);
EXTERN_C BOOL WINAPI IsWindowVisible(HWND hWnd);
EXTERN_C BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
EXTERN_C LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
// Returns the previous value. When replacing GWL_WNDPROC, keep that value and forward messages to
// it through CallWindowProcW, or the control loses its own behavior.
EXTERN_C LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
EXTERN_C HWND WINAPI GetParent(HWND hWnd);
EXTERN_C HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent);
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
EXTERN_C HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
EXTERN_C DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
EXTERN_C HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);

// X and Y are relative to the parent's client area for a child, while GetWindowRect reports screen
// coordinates. A child at screen y 126 in a parent at y 26 needs Y 100; ScreenToClient on the
// parent does the conversion.
EXTERN_C BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
EXTERN_C BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
EXTERN_C BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
EXTERN_C BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
EXTERN_C BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
EXTERN_C BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
// Returns whether the window was visible before the call, not whether the call succeeded.
EXTERN_C BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
EXTERN_C BOOL WINAPI UpdateWindow(HWND hWnd);
EXTERN_C BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
EXTERN_C BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
// Marks the update region as painted. A WM_PAINT handler that neither calls this nor validates the
// region gets WM_PAINT over and over. Pair each call with EndPaint on the same structure.
EXTERN_C HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
EXTERN_C BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
EXTERN_C BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
EXTERN_C BOOL WINAPI IsWindowEnabled(HWND hWnd);

// Activation and focus. SetForegroundWindow((HWND)((ULONG_PTR)hwnd | 1)) brings forward and
// activates the window that hwnd's owned windows last activated (or hwnd itself).
EXTERN_C BOOL WINAPI SetForegroundWindow(HWND hWnd);
EXTERN_C HWND WINAPI GetForegroundWindow(void);
EXTERN_C HWND WINAPI SetActiveWindow(HWND hWnd);
EXTERN_C HWND WINAPI GetActiveWindow(void);
EXTERN_C HWND WINAPI SetFocus(HWND hWnd);
EXTERN_C HWND WINAPI GetFocus(void);

// Texts.
EXTERN_C BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
// nMaxCount includes the terminator but the result does not, so a buffer for the full text needs
// GetWindowTextLengthW + 1 characters.
EXTERN_C int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
EXTERN_C int WINAPI GetWindowTextLengthW(HWND hWnd);

// Messages and queues.
EXTERN_C LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C BOOL WINAPI SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so memory that wParam or lParam points to must outlive
// the caller's frame.
EXTERN_C BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C void WINAPI PostQuitMessage(int nExitCode);
// Returns 0 for WM_QUIT and -1 on error, so loop while the result is greater than 0; a plain truth
// test would keep running on errors.
EXTERN_C BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
EXTERN_C BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
EXTERN_C BOOL WINAPI WaitMessage(void);
EXTERN_C BOOL WINAPI TranslateMessage(const MSG* lpMsg);
EXTERN_C LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
EXTERN_C BOOL WINAPI InSendMessage(void);

// Dialogs. Templates are DLGTEMPLATE or DLGTEMPLATEEX data (RT_DIALOG resources).
#pragma pack(push, 2)
typedef struct {
    // The 2-byte packing keeps this header at 18 bytes (4 + 4 + 2 + 4 * 2) instead of padding it
    // to 20; the variable-length menu, class and title data start right behind it.
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE;
#pragma pack(pop)
typedef DLGTEMPLATE* LPDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef LPCDLGTEMPLATEW LPCDLGTEMPLATE;

// Blocks until EndDialog and returns its nResult. Failure to create the dialog gives -1, so a
// procedure should not end with that value. dwInitParam arrives as lParam of WM_INITDIALOG.
EXTERN_C int WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                    DLGPROC lpDialogFunc, LPARAM dwInitParam);
EXTERN_C int WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                            DLGPROC lpDialogFunc, LPARAM dwInitParam);
#define DialogBoxW(i, t, p, f) DialogBoxParamW(i, t, p, f, 0)
// Returns at once with a modeless dialog. The caller's own loop must feed it through
// IsDialogMessageW for keyboard navigation, and DestroyWindow, not EndDialog, closes it.
EXTERN_C HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
EXTERN_C HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
#define CreateDialogW(i, t, p, f) CreateDialogParamW(i, t, p, f, 0)
EXTERN_C BOOL WINAPI EndDialog(HWND hDlg, int nResult);
// TRUE means the message has already been processed; passing it on to TranslateMessage and
// DispatchMessageW as well would handle it twice.
EXTERN_C BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
EXTERN_C LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
// Low word is the horizontal unit, high word the vertical. Pixels are x * horizontal / 4 and y *
// vertical / 8: with a horizontal unit of 8, 40 dialog units make 80 pixels. A dialog with its own
// font needs MapDialogRect instead.
EXTERN_C LONG WINAPI GetDialogBaseUnits(void);
EXTERN_C HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
EXTERN_C int WINAPI GetDlgCtrlID(HWND hWnd);
EXTERN_C BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
EXTERN_C UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
EXTERN_C LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
EXTERN_C UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
EXTERN_C BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

// Message boxes and sounds.
EXTERN_C int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
EXTERN_C BOOL WINAPI MessageBeep(UINT uType);

EXTERN_C int WINAPI GetSystemMetrics(int nIndex);

#define SendMessage SendMessageW
#define PostMessage PostMessageW
#define MessageBox MessageBoxW
#define DefWindowProc DefWindowProcW
