// The CE platform's core interface (COREDLL), as declared for the host build.
#pragma once

#include "ce/base.h"
#include "ce/time.h"
#include "ce/kernel.h"
#include "ce/text.h"
#include "ce/debug.h"
#include "ce/registry.h"
#include "ce/files.h"
#include "ce/input.h"
#include "ce/resource.h"
#include "ce/gdi.h"
#include "ce/window.h"
