// Test helpers for registry values: byte images of strings and numbers, and one-call reads and
// writes of a value by key path (through the platform calls, so faults and the call record
// apply to them as to the code under test).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "hostce/registry_tools.h"
#include "hostce/utf.h"

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// UTF-16LE bytes of `text`, with its terminator unless told otherwise.
inline Bytes WideBytes(std::u16string_view text, bool terminated = true) {
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(uint8_t(c & 0xff));
        bytes.push_back(uint8_t(c >> 8));
    }
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

inline Bytes DwordBytes(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

// Creates the key if needed and stores the value; the result of RegSetValueExW.
inline LONG PutValue(HKEY root, std::u16string_view path, std::u16string_view name, DWORD type, const Bytes& data) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(root, std::u16string(path).c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(key, std::u16string(name).c_str(), 0, type, data.data(), DWORD(data.size()));
    RegCloseKey(key);
    return rc;
}

inline LONG PutDword(HKEY root, std::u16string_view path, std::u16string_view name, uint32_t value) {
    return PutValue(root, path, name, REG_DWORD, DwordBytes(value));
}

// The value's type and bytes, or nullopt when the key or the value is missing.
inline std::optional<hostce::registry::ValueSnapshot> GetValue(HKEY root, std::u16string_view path,
                                                              std::u16string_view name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, std::u16string(path).c_str(), 0, 0, &key) != ERROR_SUCCESS) return std::nullopt;
    std::u16string value_name(name);
    DWORD type = 0, size = 0;
    std::optional<hostce::registry::ValueSnapshot> result;
    if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        Bytes data(size);
        if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS)
            result = hostce::registry::ValueSnapshot{hostce::ToUtf8(value_name), type, data};
    }
    RegCloseKey(key);
    return result;
}

inline bool KeyExists(HKEY root, std::u16string_view path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, std::u16string(path).c_str(), 0, 0, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The recorded calls, one per line, for failure messages.
inline std::string DescribeCalls(const std::vector<hostce::registry::RegCall>& calls) {
    std::string text;
    for (size_t i = 0; i < calls.size(); ++i)
        text += "  " + std::to_string(i) + ": " + hostce::registry::Describe(calls[i]) + "\n";
    return text;
}

}  // namespace testing_support

// Readable failure messages for snapshots (found by argument-dependent lookup).
namespace hostce::registry {
inline void PrintTo(const ValueSnapshot& value, std::ostream* out) {
    *out << "\"" << value.name << "\" = " << FormatValue(value.type, value.data);
}
inline void PrintTo(const KeySnapshot& key, std::ostream* out) {
    *out << "[" << key.path << "]";
    for (const auto& value : key.values) {
        *out << " ";
        PrintTo(value, out);
    }
}
}  // namespace hostce::registry
