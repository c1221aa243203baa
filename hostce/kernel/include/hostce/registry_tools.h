// Host-side registry tools for tests and host programs: snapshots of a key tree, printing and
// parsing of values, and a record of the registry calls a process makes.
//
// Snapshots and printing read the store directly: they neither consult injected faults nor
// appear in the call record. The record holds every Reg* call of this process while it is on,
// with the key the call acted on ("HKLM\\..." or "HKCU\\..." spelled as the caller wrote it),
// the value name for value calls and the result. Everything here is per process, thread-safe
// and reset by ResetHostState. Host-only: device code never includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ce/registry.h"

namespace hostce::registry {

struct ValueSnapshot {
    std::string name;  // UTF-8
    uint32_t type = 0;
    std::vector<uint8_t> data;
    bool operator==(const ValueSnapshot&) const = default;
};

struct KeySnapshot {
    std::string path;  // relative to the snapshot's key, "" for the key itself, '\\' between names
    std::vector<ValueSnapshot> values;  // in the key's enumeration order
    bool operator==(const KeySnapshot&) const = default;
};

// The key and all its subkeys, depth first, subkeys ordered by name ignoring case; nullopt
// when the key does not exist (or the store cannot be read). Names compare exactly, so two
// snapshots are equal only when names, types and bytes all are.
std::optional<std::vector<KeySnapshot>> Snapshot(HKEY root, std::string_view path);

// One key's values with their types and bytes, printable; "(missing)" for no snapshot.
std::string Print(const std::optional<std::vector<KeySnapshot>>& snapshot);

// The text a string value's bytes hold, up to its first terminator (or their end).
std::u16string StringData(const std::vector<uint8_t>& data);

// A value as one line: REG_SZ "text", REG_DWORD 0x0000000a (10), REG_BINARY 01 02, ...
std::string FormatValue(uint32_t type, const std::vector<uint8_t>& data);

// A key path "HKLM\\Software\\..." or "HKEY_CURRENT_USER\\..." split into root and subkey.
struct KeyPath {
    HKEY root = nullptr;
    std::string subkey;
};
std::optional<KeyPath> ParseKeyPath(std::string_view text);

// A value from a type name and text: "sz" / "expand_sz" (the text, terminator included),
// "dword" (decimal or 0x hex), "binary" (hex bytes, spaces allowed), "multi_sz" ('|' between
// strings). nullopt for an unknown type or malformed text.
struct ParsedValue {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};
std::optional<ParsedValue> ParseValue(std::string_view type, std::string_view text);

// The call record.
struct RegCall {
    std::string call;   // "RegOpenKeyExW", "RegQueryValueExW", ...
    std::string key;    // the key acted on
    std::string value;  // the value name (UTF-8) for value calls, else ""
    long result = 0;    // the call's result code
    bool operator==(const RegCall&) const = default;
};
// Key handles of this process opened or created and not closed yet.
size_t OpenKeyCount();

void StartRecording();  // clears the record and starts recording
void StopRecording();
std::vector<RegCall> RecordedCalls();
std::string Describe(const RegCall& call);

}  // namespace hostce::registry
