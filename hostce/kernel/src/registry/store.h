// The registry store: keys and values of one device in its SQLite database "registry.db".
//
// Keys form a tree under two fixed roots (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER); a key id
// is never reused, so a handle to a deleted key can tell it is gone. Names are kept as given
// and matched without regard to ASCII case. Every operation runs inside Transact: under the
// process's lock, in one SQLite transaction (writers take the write lock at once, so two
// processes never deadlock; a busy database is waited for). A corrupt, foreign or unopenable
// database makes every operation fail with a Win32 code after one line on standard error
// naming the file; the file is never rewritten or removed. A full disk fails the operation
// under way with ERROR_DISK_FULL (and its line), which changes nothing; the next operation
// tries again. Host-internal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ce/base.h"

namespace hostce::sql {
class Database;
}

namespace hostce::reg {

using KeyId = int64_t;
inline constexpr KeyId kLocalMachineId = 1;
inline constexpr KeyId kCurrentUserId = 2;

struct StoredValue {
    std::string name;  // UTF-8, as first written
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// Operations valid inside one transaction. Names are UTF-8.
class Tx {
public:
    explicit Tx(sql::Database& db) : db_(db) {}

    bool KeyExists(KeyId key);
    std::optional<KeyId> FindChild(KeyId parent, std::string_view name);
    KeyId CreateChild(KeyId parent, std::string_view name);
    // Removes the key with its subkeys and all their values.
    void DeleteKey(KeyId key);

    std::optional<StoredValue> GetValue(KeyId key, std::string_view name);
    void SetValue(KeyId key, std::string_view name, uint32_t type, const uint8_t* data, size_t size);
    bool DeleteValue(KeyId key, std::string_view name);

    // Values in the order they were first written; subkeys ordered by name, ignoring case.
    std::vector<StoredValue> Values(KeyId key);
    std::vector<std::pair<std::string, KeyId>> Subkeys(KeyId key);
    std::optional<StoredValue> ValueAt(KeyId key, uint32_t index);
    std::optional<std::string> SubkeyAt(KeyId key, uint32_t index);

private:
    sql::Database& db_;
};

// Runs body in one transaction; its result, or the Win32 code of a store failure
// (ERROR_REGISTRY_CORRUPT, ERROR_BADDB, ERROR_REGISTRY_IO_FAILED, ERROR_DISK_FULL) after
// rolling back.
LONG Transact(bool write, const std::function<LONG(Tx&)>& body);

// ASCII case folding, as names are compared.
std::string Fold(std::string_view name);

}  // namespace hostce::reg
