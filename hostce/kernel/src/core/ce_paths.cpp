// CE path to host path, inside the device's file root.
#include "hostce/ce_paths.h"

#include <system_error>
#include <vector>

#include "hostce/device_dir.h"
#include "hostce/utf.h"

namespace hostce {
namespace {

// Maps a device path to a host path below the device's file root. CePathToHost splits the path at
// either slash, converts each part to UTF-8, then walks down from FileRoot, letting
// ResolveComponent swap each part for the spelling already on disk. Only ASCII letters fold when
// names are compared.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// An exact match wins over one that differs in case. With no match the name comes back unchanged,
// so a path to something not yet created still resolves.
std::string ResolveComponent(const std::filesystem::path& dir, const std::string& name) {
    std::error_code ec;
    if (std::filesystem::exists(dir / name, ec)) return name;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (EqualsIgnoringAsciiCase(candidate, name)) return candidate;
    }
    return name;
}

}  // namespace

std::filesystem::path FileRoot() {
    auto root = DevicePath("files");
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    return root;
}

std::optional<std::filesystem::path> CePathToHost(std::u16string_view ce_path) {
    if (ce_path.empty() || (ce_path[0] != u'\\' && ce_path[0] != u'/')) return std::nullopt;
    std::vector<std::string> parts;
    std::u16string current;
    auto flush = [&]() -> bool {
        // Doubled or trailing separators give no part: "\Temp\\a\" yields "Temp" and "a".
        if (current.empty()) return true;
        std::string part = ToUtf8(current);
        current.clear();
        if (part == "." || part == ".." || part.find('\0') != std::string::npos) return false;
        parts.push_back(part);
        return true;
    };
    for (char16_t c : ce_path) {
        if (c == u'\\' || c == u'/') {
            if (!flush()) return std::nullopt;
        } else if (c == 0) {
            return std::nullopt;
        } else {
            current += c;
        }
    }
    if (!flush() || parts.empty()) return std::nullopt;
    std::filesystem::path host = FileRoot();
    // Each part is looked up in the directory resolved so far, so parts must be taken in order.
    for (const auto& part : parts) host /= ResolveComponent(host, part);
    return host;
}

}  // namespace hostce
