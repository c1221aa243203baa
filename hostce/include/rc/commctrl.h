// The common controls header as the resource compiler sees it: the class names and styles
// that resource scripts use, as plain #defines (see rc/windows.h).
#pragma once

#define PROGRESS_CLASS "msctls_progress32"
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
