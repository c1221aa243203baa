// Host-side record of the shell calls, for tests (never device code): every
// SHGetSpecialFolderPath of this process, in call order, failed ones included. Thread-safe;
// cleared by ResetHostState.
#pragma once

#include <vector>

#include "ce/base.h"

namespace hostce::shell {

struct FolderQuery {
    HWND owner = nullptr;
    int folder = 0;
    BOOL create = FALSE;
    BOOL result = FALSE;
};
std::vector<FolderQuery> FolderQueries();

}  // namespace hostce::shell
