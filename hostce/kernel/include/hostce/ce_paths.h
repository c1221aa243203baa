// CE paths and the device's file root.
//
// A CE path is absolute and uses backslashes ("\\Windows\\Tagwright.exe"); it maps to
// <device dir>/files/<components joined by '/'>. CE names are case-insensitive: each
// component resolves to an existing host entry whose name matches ignoring ASCII case, or,
// when there is none, keeps its own spelling (so a new file is created as written).
// "." and ".." components, empty names and relative paths are rejected (nullopt), so that no
// CE path reaches outside the file root.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace hostce {

std::filesystem::path FileRoot();
std::optional<std::filesystem::path> CePathToHost(std::u16string_view ce_path);

}  // namespace hostce
