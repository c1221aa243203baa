// The Reg* calls: key handles of this process, key paths, faults, the call record.
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ce/registry.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/utf.h"
#include "hostce/registry_tools.h"
#include "registry/call_record.h"
#include "registry/store.h"

namespace {

using hostce::reg::KeyId;
using hostce::reg::Tx;

// Implements the Reg* calls over a transactional key store. A call first asks for an injected
// fault, then checks its arguments, resolves the handle to a store id and path, does its work
// inside Transact and passes the result code through Finish for the call record. The handle table
// is shared by all threads and locked just for lookups and edits, not while a transaction runs. A
// handle can outlive its key, so each transaction begins with KeyExists and answers
// ERROR_KEY_DELETED if the key is gone.
struct OpenKey {
    KeyId id = 0;
    std::string path;  // "HKLM\\..." as the caller spelled it, for the call record
};

// Key handles are process-local numbers, never reused, so a stale handle stays invalid.
struct KeyHandles {
    std::mutex mutex;
    // Keeps counting across a host reset, which clears the open handles but leaves this alone. A
    // handle from before the reset therefore cannot match a key opened later.
    uintptr_t next = 0x1000;
    std::unordered_map<uintptr_t, OpenKey> open;
};

// The table is allocated once and not destroyed, so calls made during static destruction still
// find it. The reset hook is registered in the same initialiser and so exactly once.
KeyHandles& Handles() {
    static KeyHandles* handles = [] {
        auto* h = new KeyHandles;
        hostce::RegisterHostReset("registry handles", [] {
            KeyHandles& hs = Handles();
            std::lock_guard<std::mutex> lock(hs.mutex);
            hs.open.clear();
        });
        return h;
    }();
    return *handles;
}

// Maps the predefined roots to fixed ids without touching the table. The entry is returned as a
// copy, so callers can go on using it after the lock is gone, even if another thread closes the
// handle.
std::optional<OpenKey> Resolve(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return OpenKey{hostce::reg::kLocalMachineId, "HKLM"};
    if (key == HKEY_CURRENT_USER) return OpenKey{hostce::reg::kCurrentUserId, "HKCU"};
    KeyHandles& hs = Handles();
    std::lock_guard<std::mutex> lock(hs.mutex);
    auto it = hs.open.find(reinterpret_cast<uintptr_t>(key));
    if (it == hs.open.end()) return std::nullopt;
    return it->second;
}

HKEY InsertKey(OpenKey key) {
    KeyHandles& hs = Handles();
    std::lock_guard<std::mutex> lock(hs.mutex);
    uintptr_t value = hs.next;
    // Handles run 0x1000, 0x1004, 0x1008 and so on.
    hs.next += 4;
    hs.open.emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
}

// Tests the store id rather than the handle, because opening a root with an empty subkey yields an
// ordinary numbered handle to the same key.
bool IsRoot(KeyId id) { return id == hostce::reg::kLocalMachineId || id == hostce::reg::kCurrentUserId; }

// A subkey path split at backslashes. A leading backslash or an empty name inside the path is
// refused; one trailing backslash is tolerated.
struct SubkeyPath {
    std::vector<std::string> names;
    std::string text;  // as given, without a trailing backslash
};

// Returns nullopt for a malformed path, and an empty name list for a null or empty subkey, which
// then means the base key itself. "A\B\" gives the names A and B with the text "A\B".
std::optional<SubkeyPath> ParseSubkey(LPCWSTR subkey) {
    SubkeyPath path;
    if (!subkey) return path;
    path.text = hostce::ToUtf8(subkey);
    // Removes a single backslash. "A\\" with two at the end keeps one, which yields an empty last
    // name and is refused, while a lone "\" becomes the empty path.
    if (!path.text.empty() && path.text.back() == '\\') path.text.pop_back();
    if (path.text.empty()) return path;
    size_t start = 0;
    while (true) {
        size_t end = path.text.find('\\', start);
        std::string name = path.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Catches a leading backslash and two in a row, as both leave nothing between start and
        // end.
        if (name.empty()) return std::nullopt;
        path.names.push_back(std::move(name));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return path;
}

// Builds the path stored with a new handle. Later calls on that handle are recorded under it, so
// it accumulates from the root: "HKLM" and "A\B" give "HKLM\A\B".
std::string JoinPath(const std::string& base, const SubkeyPath& sub) {
    return sub.text.empty() ? base : base + "\\" + sub.text;
}

// Names the key for the call record. The subkey is appended as the caller gave it, unparsed, so
// calls refused for a bad path can be recorded too, and an unknown handle shows as "<invalid>".
std::string KeyPathFor(HKEY key, LPCWSTR subkey = nullptr) {
    auto base = Resolve(key);
    std::string path = base ? base->path : "<invalid>";
    if (subkey && *subkey) path += "\\" + hostce::ToUtf8(subkey);
    return path;
}

// Records the call when recording is on, and passes its result through.
LONG Finish(const char* call, HKEY key, LPCWSTR subkey, LPCWSTR value, LONG result) {
    // Asking first saves the handle lookup and the text conversions when nothing is being
    // recorded.
    if (hostce::registry::RecordingCalls())
        hostce::registry::RecordCall(call, KeyPathFor(key, subkey), value ? hostce::ToUtf8(value) : "", result);
    return result;
}

// An armed fault's code, or the call's usual failure when the test left it open.
std::optional<LONG> InjectedRegistryError(const char* call, LONG usual) {
    uint32_t error = 0;
    if (!hostce::ShouldFail(call, &error)) return std::nullopt;
    // Zero means the test named no code, so the caller's `usual` stands in. Nullopt, by contrast,
    // means no fault and the call proceeds.
    return error ? LONG(error) : usual;
}

// Walks the names from `from`; the key reached, or nullopt at the first missing name.
std::optional<KeyId> Walk(Tx& tx, KeyId from, const std::vector<std::string>& names) {
    // With no names the loop does not run and the starting key is the result, so RegDeleteKeyW
    // with an empty subkey targets the handle's own key.
    KeyId id = from;
    for (const auto& name : names) {
        auto child = tx.FindChild(id, name);
        if (!child) return std::nullopt;
        id = *child;
    }
    return id;
}

// Copies a stored value out as RegQueryValueExW and RegEnumValueW do: the type when asked,
// the size alone for a null buffer, ERROR_MORE_DATA with the size and nothing written when
// the buffer is too small.
LONG CopyValueOut(const hostce::reg::StoredValue& value, LPDWORD type, LPBYTE data, LPDWORD size) {
    // Written before the size checks, so the caller learns the type even when ERROR_MORE_DATA
    // follows.
    if (type) *type = value.type;
    if (!size) return ERROR_SUCCESS;
    DWORD needed = DWORD(value.data.size());
    // For a 6-byte value and a 4-byte buffer, *size becomes 6 and the data is left alone, so the
    // caller can allocate and ask again.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // An empty value skips the copy, as its vector may have no storage to point at.
    if (data && needed) std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Copies a name into a caller's buffer of *count characters (terminator included); on
// success *count is the length without the terminator.
LONG CopyNameOut(const std::string& name, LPWSTR buffer, LPDWORD count) {
    std::u16string wide = hostce::ToUtf16(name);
    // Equality fails too, because the terminator needs a place: "abc" fits with *count 4 but not
    // 3. On failure *count keeps the caller's number, unlike the size in CopyValueOut.
    if (*count <= wide.size()) return ERROR_MORE_DATA;
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    *count = DWORD(wide.size());
    return ERROR_SUCCESS;
}

// Shared by RegOpenKeyExW and RegCreateKeyExW. Both walk the path name by name, and `create`
// decides whether a missing name ends the walk or is added.
LONG OpenOrCreate(HKEY key, LPCWSTR subkey, bool create, PHKEY result, LPDWORD disposition) {
    auto base = Resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    auto path = ParseSubkey(subkey);
    if (!path) return ERROR_BAD_PATHNAME;
    KeyId opened = 0;
    bool created = false;
    // The whole walk happens in one transaction, opened for writing just when keys may be created.
    LONG rc = hostce::reg::Transact(create, [&](Tx& tx) -> LONG {
        if (!tx.KeyExists(base->id)) return ERROR_KEY_DELETED;
        KeyId id = base->id;
        for (const auto& name : path->names) {
            auto child = tx.FindChild(id, name);
            if (!child && !create) return ERROR_FILE_NOT_FOUND;
            if (!child) {
                child = tx.CreateChild(id, name);
                // One new key anywhere on the path is enough to report REG_CREATED_NEW_KEY. For
                // "A\B" with A present and B missing, B alone is created and the flag is set.
                created = true;
            }
            id = *child;
        }
        opened = id;
        return ERROR_SUCCESS;
    });
    // No handle is issued and neither output is written unless the transaction succeeded.
    if (rc != ERROR_SUCCESS) return rc;
    *result = InsertKey({opened, JoinPath(base->path, *path)});
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

}  // namespace

// Reserved options and access rights are ignored.
LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    static constexpr const char* kCall = "RegOpenKeyExW";
    // Cleared before anything can fail, so the caller does not keep an old handle value after an
    // error.
    if (phkResult) *phkResult = nullptr;
    if (auto failure = InjectedRegistryError(kCall, ERROR_FILE_NOT_FOUND)) return Finish(kCall, hKey, lpSubKey, nullptr, *failure);
    if (!phkResult) return Finish(kCall, hKey, lpSubKey, nullptr, ERROR_INVALID_PARAMETER);
    return Finish(kCall, hKey, lpSubKey, nullptr, OpenOrCreate(hKey, lpSubKey, false, phkResult, nullptr));
}

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                            PHKEY phkResult, LPDWORD lpdwDisposition) {
    static constexpr const char* kCall = "RegCreateKeyExW";
    if (phkResult) *phkResult = nullptr;
    if (auto failure = InjectedRegistryError(kCall, ERROR_ACCESS_DENIED)) return Finish(kCall, hKey, lpSubKey, nullptr, *failure);
    // Creating requires a subkey pointer, whereas opening accepts null. An empty string passes
    // here and opens the base key itself.
    if (!phkResult || !lpSubKey) return Finish(kCall, hKey, lpSubKey, nullptr, ERROR_INVALID_PARAMETER);
    return Finish(kCall, hKey, lpSubKey, nullptr, OpenOrCreate(hKey, lpSubKey, true, phkResult, lpdwDisposition));
}

LONG WINAPI RegCloseKey(HKEY hKey) {
    static constexpr const char* kCall = "RegCloseKey";
    // Recorded before the handle goes, so the record can name its key.
    auto finish = [&](LONG rc) { return Finish(kCall, hKey, nullptr, nullptr, rc); };
    // An injected failure returns before the erase, so the handle stays open and usable.
    if (auto failure = InjectedRegistryError(kCall, ERROR_INVALID_HANDLE)) return finish(*failure);
    // The predefined roots have no table entry, so closing them succeeds and changes nothing.
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER) return finish(ERROR_SUCCESS);
    if (!Resolve(hKey)) return finish(ERROR_INVALID_HANDLE);
    LONG rc = finish(ERROR_SUCCESS);
    KeyHandles& hs = Handles();
    std::lock_guard<std::mutex> lock(hs.mutex);
    hs.open.erase(reinterpret_cast<uintptr_t>(hKey));
    return rc;
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
    static constexpr const char* kCall = "RegQueryValueExW";
    auto finish = [&](LONG rc) { return Finish(kCall, hKey, nullptr, lpValueName ? lpValueName : u"", rc); };
    if (auto failure = InjectedRegistryError(kCall, ERROR_FILE_NOT_FOUND)) return finish(*failure);
    // Without a size there is no way to know how much the buffer holds.
    if (lpData && !lpcbData) return finish(ERROR_INVALID_PARAMETER);
    auto key = Resolve(hKey);
    if (!key) return finish(ERROR_INVALID_HANDLE);
    std::string name = hostce::ToUtf8(lpValueName);
    std::optional<hostce::reg::StoredValue> value;
    // The value is copied out of the store inside the transaction, and the caller's buffers are
    // filled after it ends.
    LONG rc = hostce::reg::Transact(false, [&](Tx& tx) -> LONG {
        if (!tx.KeyExists(key->id)) return ERROR_KEY_DELETED;
        value = tx.GetValue(key->id, name);
        return value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (rc != ERROR_SUCCESS) return finish(rc);
    return finish(CopyValueOut(*value, lpType, lpData, lpcbData));
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    static constexpr const char* kCall = "RegSetValueExW";
    auto finish = [&](LONG rc) { return Finish(kCall, hKey, nullptr, lpValueName ? lpValueName : u"", rc); };
    if (auto failure = InjectedRegistryError(kCall, ERROR_ACCESS_DENIED)) return finish(*failure);
    // A null pointer is accepted with a zero size, which stores an empty value.
    if (!lpData && cbData) return finish(ERROR_INVALID_PARAMETER);
    auto key = Resolve(hKey);
    if (!key) return finish(ERROR_INVALID_HANDLE);
    std::string name = hostce::ToUtf8(lpValueName);
    return finish(hostce::reg::Transact(true, [&](Tx& tx) -> LONG {
        if (!tx.KeyExists(key->id)) return ERROR_KEY_DELETED;
        // Type and bytes go to the store as given. No check is made that the size suits the type,
        // for instance 4 bytes for REG_DWORD.
        tx.SetValue(key->id, name, dwType, lpData, cbData);
        return ERROR_SUCCESS;
    }));
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    static constexpr const char* kCall = "RegDeleteValueW";
    auto finish = [&](LONG rc) { return Finish(kCall, hKey, nullptr, lpValueName ? lpValueName : u"", rc); };
    if (auto failure = InjectedRegistryError(kCall, ERROR_ACCESS_DENIED)) return finish(*failure);
    auto key = Resolve(hKey);
    if (!key) return finish(ERROR_INVALID_HANDLE);
    std::string name = hostce::ToUtf8(lpValueName);
    return finish(hostce::reg::Transact(true, [&](Tx& tx) -> LONG {
        if (!tx.KeyExists(key->id)) return ERROR_KEY_DELETED;
        // Deleting a value that does not exist is reported as ERROR_FILE_NOT_FOUND, not as
        // success.
        return tx.DeleteValue(key->id, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }));
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    static constexpr const char* kCall = "RegDeleteKeyW";
    auto finish = [&](LONG rc) { return Finish(kCall, hKey, lpSubKey, nullptr, rc); };
    if (auto failure = InjectedRegistryError(kCall, ERROR_ACCESS_DENIED)) return finish(*failure);
    // Null is refused, but an empty string is allowed and names the key behind the handle.
    if (!lpSubKey) return finish(ERROR_INVALID_PARAMETER);
    auto key = Resolve(hKey);
    if (!key) return finish(ERROR_INVALID_HANDLE);
    auto path = ParseSubkey(lpSubKey);
    if (!path) return finish(ERROR_BAD_PATHNAME);
    return finish(hostce::reg::Transact(true, [&](Tx& tx) -> LONG {
        if (!tx.KeyExists(key->id)) return ERROR_KEY_DELETED;
        auto target = Walk(tx, key->id, path->names);
        if (!target) return ERROR_FILE_NOT_FOUND;
        // Reached when the path is empty and the handle stands for a root, which must not be
        // deleted.
        if (IsRoot(*target)) return ERROR_ACCESS_DENIED;
        // Handles still open on the deleted key keep their table entries. Their next store call
        // fails at the KeyExists check.
        tx.DeleteKey(*target);
        return ERROR_SUCCESS;
    }));
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    static constexpr const char* kCall = "RegEnumValueW";
    auto finish = [&](LONG rc) { return Finish(kCall, hKey, nullptr, nullptr, rc); };
    // The usual failure here is ERROR_NO_MORE_ITEMS, so a fault without its own code looks to the
    // caller like the end of the enumeration.
    if (auto failure = InjectedRegistryError(kCall, ERROR_NO_MORE_ITEMS)) return finish(*failure);
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return finish(ERROR_INVALID_PARAMETER);
    auto key = Resolve(hKey);
    if (!key) return finish(ERROR_INVALID_HANDLE);
    std::optional<hostce::reg::StoredValue> value;
    LONG rc = hostce::reg::Transact(false, [&](Tx& tx) -> LONG {
        if (!tx.KeyExists(key->id)) return ERROR_KEY_DELETED;
        value = tx.ValueAt(key->id, dwIndex);
        return value ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
    });
    if (rc != ERROR_SUCCESS) return finish(rc);
    // The name goes first. If it does not fit, type and data stay untouched, but if the data does
    // not fit, the name and its length have already been written.
    if (LONG name_rc = CopyNameOut(value->name, lpValueName, lpcchValueName); name_rc != ERROR_SUCCESS)
        return finish(name_rc);
    return finish(CopyValueOut(*value, lpType, lpData, lpcbData));
}

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                          LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    static constexpr const char* kCall = "RegEnumKeyExW";
    auto finish = [&](LONG rc) { return Finish(kCall, hKey, nullptr, nullptr, rc); };
    // As in RegEnumValueW, an open fault ends the enumeration early instead of reporting an
    // unusual error.
    if (auto failure = InjectedRegistryError(kCall, ERROR_NO_MORE_ITEMS)) return finish(*failure);
    if (!lpName || !lpcchName) return finish(ERROR_INVALID_PARAMETER);
    auto key = Resolve(hKey);
    if (!key) return finish(ERROR_INVALID_HANDLE);
    std::optional<std::string> name;
    LONG rc = hostce::reg::Transact(false, [&](Tx& tx) -> LONG {
        if (!tx.KeyExists(key->id)) return ERROR_KEY_DELETED;
        // An index past the last subkey yields nothing, which becomes ERROR_NO_MORE_ITEMS and ends
        // the caller's loop.
        name = tx.SubkeyAt(key->id, dwIndex);
        return name ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
    });
    if (rc != ERROR_SUCCESS) return finish(rc);
    if (LONG name_rc = CopyNameOut(*name, lpName, lpcchName); name_rc != ERROR_SUCCESS) return finish(name_rc);
    // Keys carry no class and no write time here.
    if (lpClass && lpcchClass && *lpcchClass > 0) {
        // The class is returned as an empty string, which needs room for its terminator, hence the
        // test for a count above zero.
        lpClass[0] = 0;
        *lpcchClass = 0;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return finish(ERROR_SUCCESS);
}

namespace hostce::registry {

// Counts table entries, so a handle not yet closed shows up here. The predefined roots do not
// count unless they were opened through a call that issued a numbered handle.
size_t OpenKeyCount() {
    KeyHandles& hs = Handles();
    std::lock_guard<std::mutex> lock(hs.mutex);
    return hs.open.size();
}

}  // namespace hostce::registry
