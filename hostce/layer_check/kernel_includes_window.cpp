// The kernel layer cannot see the window layer's headers: this must not compile.
#include "hostce/window.h"
