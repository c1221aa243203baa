// The platform's setup-DLL convention: the hooks that the CAB installer calls in a package's
// setup DLL, and their result codes.
//
// Contract, the installer's side: an installation calls Install_Init before it places
// anything (codeINSTALL_INIT_CANCEL: nothing is placed and the installation ends), then places
// the package's folders, files, registry entries and shortcuts, then calls Install_Exit with
// the counts of those that failed. A removal calls Uninstall_Init before it removes anything
// (codeUNINSTALL_INIT_CANCEL: nothing is removed), then removes the package, then calls
// Uninstall_Exit. The hooks are exported by these names and called one at a time on the
// installer's thread; the parent window is the installer's, the folder the package's
// installation folder.
#pragma once

#include <windows.h>

typedef enum {
    codeINSTALL_INIT_CONTINUE = 0,
    codeINSTALL_INIT_CANCEL = 1
} codeINSTALL_INIT;

typedef enum {
    codeINSTALL_EXIT_DONE = 0
} codeINSTALL_EXIT;

typedef enum {
    codeUNINSTALL_INIT_CONTINUE = 0,
    codeUNINSTALL_INIT_CANCEL = 1
} codeUNINSTALL_INIT;

typedef enum {
    codeUNINSTALL_EXIT_DONE = 0
} codeUNINSTALL_EXIT;

EXTERN_C codeINSTALL_INIT Install_Init(HWND hwndParent, BOOL fFirstCall, BOOL fPreviouslyInstalled,
                                       LPCWSTR pszInstallDir);
EXTERN_C codeINSTALL_EXIT Install_Exit(HWND hwndParent, LPCWSTR pszInstallDir, WORD cFailedDirs, WORD cFailedFiles,
                                       WORD cFailedRegKeys, WORD cFailedRegVals, WORD cFailedShortcuts);
EXTERN_C codeUNINSTALL_INIT Uninstall_Init(HWND hwndParent, LPCWSTR pszInstallDir);
EXTERN_C codeUNINSTALL_EXIT Uninstall_Exit(HWND hwndParent);

// The hooks as the installer finds them in a loaded setup DLL.
typedef codeINSTALL_INIT (*pfnINSTALL_INIT)(HWND, BOOL, BOOL, LPCWSTR);
typedef codeINSTALL_EXIT (*pfnINSTALL_EXIT)(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD);
typedef codeUNINSTALL_INIT (*pfnUNINSTALL_INIT)(HWND, LPCWSTR);
typedef codeUNINSTALL_EXIT (*pfnUNINSTALL_EXIT)(HWND);
