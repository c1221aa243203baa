// The shell's special folders: SHGetSpecialFolderPath.
//
// Contract: SHGetSpecialFolderPath(owner, path, folder, create) writes the CE path of the
// folder, terminated, into `path`, a buffer of at least MAX_PATH characters, and returns TRUE.
// The host knows CSIDL_PROGRAMS ("\\Windows\\Start Menu\\Programs") and CSIDL_PROGRAM_FILES
// ("\\Program Files"); with `create` set the folder is made when missing. The owner window is
// only the parent of any user interface the query might show; the host shows none. Another
// folder fails with ERROR_NOT_SUPPORTED (and says so on standard error); a NULL buffer with
// ERROR_INVALID_PARAMETER. hostce::InjectFault("SHGetSpecialFolderPath") makes the call fail
// (by default with ERROR_PATH_NOT_FOUND), leaving `path` untouched.
#pragma once

#include "ce/base.h"

#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PROGRAM_FILES 0x0026

EXTERN_C BOOL WINAPI SHGetSpecialFolderPath(HWND hwndOwner, LPWSTR lpszPath, int nFolder, BOOL fCreate);
