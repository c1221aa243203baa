// What the text tests fill a destination with before a call, to see which characters it wrote.
#pragma once

#include <windows.h>

constexpr WCHAR kUnwritten = u'#';
