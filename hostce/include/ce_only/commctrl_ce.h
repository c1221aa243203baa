// The part of the platform's commctrl.h that the desktop's lacks: Windows Mobile's property
// sheet, full screen, whose callback is asked for the version and the title (PSCB_GETTITLE's
// lParam is the title buffer, MAX_PATH characters). Each build's commctrl.h includes this.
#pragma once

#define PSH_MAXIMIZE 0x00002000
#define PSCB_GETVERSION 3
#define PSCB_GETTITLE 4
