// Resources: modules loaded as data files, resource lookup, strings, icons and bitmaps.
// Declarations arrive with the resource loader.
#pragma once

#include "ce/base.h"
