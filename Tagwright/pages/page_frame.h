// The frame that the four settings pages share: each page's empty menu bar, made on its
// initialisation, and its end, which closes the settings sheet's host.
//
// Contract: user-interface thread only. A page is named by its tab index (PAGE_...); each
// index holds at most one menu bar at a time. EndPageFrame destroys the page's menu bar, if
// any, and sends WM_CLOSE to the settings sheet window.
#pragma once

#include <windows.h>

// The pages in tab order.
enum SettingsPage { PAGE_SCAN_BUTTON, PAGE_TEST, PAGE_SCAN_TIME, PAGE_DATA_FORMAT, PAGE_COUNT };

// Creates the page's menu bar; on failure writes failureLine as a debug line and keeps none.
void BeginPageFrame(HWND hPage, enum SettingsPage page, LPCWSTR failureLine);
void EndPageFrame(enum SettingsPage page);
