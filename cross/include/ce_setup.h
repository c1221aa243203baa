// CE-only header name of the cross build: its declarations are in ce_declarations.h.
#pragma once

#include "ce_declarations.h"
