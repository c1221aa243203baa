// The window layer cannot see the automation layer's headers: this must not compile.
#include "hostce/automation.h"
