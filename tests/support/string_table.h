// Puts the built TagLexicon_0409.dll where the program loads it: "\Windows\TagLexicon_0409.dll"
// in the current test device. For tests that link the `taglexicon` target.
#pragma once

#include <filesystem>

#include "hostce/ce_paths.h"

#ifndef TAGLEXICON_DLL_PATH
#error "link the taglexicon target: it builds the DLL and defines TAGLEXICON_DLL_PATH"
#endif

namespace testing_support {

inline constexpr char16_t kStringTableCePath[] = u"\\Windows\\TagLexicon_0409.dll";

// Copies the DLL into the device; returns the host path it was placed at.
inline std::filesystem::path InstallStringTable() {
    auto target = *hostce::CePathToHost(kStringTableCePath);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(TAGLEXICON_DLL_PATH, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

}  // namespace testing_support
