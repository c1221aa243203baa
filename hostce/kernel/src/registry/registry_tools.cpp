// Registry snapshots, value printing and parsing for tests and host programs.
#include "hostce/registry_tools.h"

#include <charconv>
#include <cstdio>

#include "hostce/utf.h"
#include "registry/store.h"

namespace hostce::registry {
namespace {

using reg::KeyId;

// Turns parts of the registry into plain data and text, and text back into keys and values.
// Snapshot reads a whole subtree from the store in one transaction, and Print renders it through
// FormatValue. ParseKeyPath and ParseValue work on text alone and return nullopt for input they do
// not recognise. String data is handled as little-endian UTF-16 bytes in both directions, with
// terminators kept as part of the data.
std::optional<KeyId> RootId(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE) return reg::kLocalMachineId;
    if (root == HKEY_CURRENT_USER) return reg::kCurrentUserId;
    return std::nullopt;
}

// Adds a key before its subkeys, depth first. Paths are relative to the starting key, whose own
// path is empty, so its child A is listed as "A" and not "\A".
void Collect(reg::Tx& tx, KeyId key, const std::string& path, std::vector<KeySnapshot>& out) {
    KeySnapshot snapshot{path, {}};
    for (auto& value : tx.Values(key)) snapshot.values.push_back({value.name, value.type, std::move(value.data)});
    out.push_back(std::move(snapshot));
    for (const auto& [name, child] : tx.Subkeys(key)) Collect(tx, child, path.empty() ? name : path + "\\" + name, out);
}

std::string TypeName(uint32_t type) {
    switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    // Unknown types keep their number, so they remain distinguishable in printed output.
    default: return "type " + std::to_string(type);
    }
}

std::string HexBytes(const std::vector<uint8_t>& data) {
    std::string text;
    // Two hex digits and the terminator need three of these bytes.
    char byte[4];
    for (uint8_t b : data) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        if (!text.empty()) text += ' ';
        text += byte;
    }
    return text;
}

// Pairs low byte and high byte explicitly, so the result does not depend on the host's byte order.
// An odd last byte is dropped: 5 bytes give 2 characters.
std::u16string WideFrom(const std::vector<uint8_t>& data) {
    std::u16string text(data.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    return text;
}

void AppendWide(std::vector<uint8_t>& data, std::u16string_view text) {
    for (char16_t c : text) {
        data.push_back(uint8_t(c & 0xff));
        data.push_back(uint8_t(c >> 8));
    }
}

}  // namespace

// Nullopt stands for an unsupported root or a path that does not exist, while an existing empty
// key still yields one entry. An empty path takes the root itself.
std::optional<std::vector<KeySnapshot>> Snapshot(HKEY root, std::string_view path) {
    auto root_id = RootId(root);
    if (!root_id) return std::nullopt;
    std::vector<KeySnapshot> snapshot;
    LONG rc = reg::Transact(false, [&](reg::Tx& tx) -> LONG {
        KeyId id = *root_id;
        size_t start = 0;
        while (start < path.size()) {
            size_t end = path.find('\\', start);
            // The last name runs to the end of the path. Setting start to end + 1 then moves it
            // past the size and ends the loop.
            if (end == std::string_view::npos) end = path.size();
            auto child = tx.FindChild(id, path.substr(start, end - start));
            if (!child) return ERROR_FILE_NOT_FOUND;
            id = *child;
            start = end + 1;
        }
        Collect(tx, id, "", snapshot);
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return snapshot;
}

std::string Print(const std::optional<std::vector<KeySnapshot>>& snapshot) {
    // A missing key prints differently from an existing key without values, which prints as its
    // bracketed path.
    if (!snapshot) return "(missing)\n";
    std::string text;
    for (const auto& key : *snapshot) {
        text += "[" + key.path + "]\n";
        for (const auto& value : key.values)
            text += "  \"" + value.name + "\" = " + FormatValue(value.type, value.data) + "\n";
    }
    return text;
}

std::u16string StringData(const std::vector<uint8_t>& data) {
    std::u16string text = WideFrom(data);
    // Cuts at the first null. Without one, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find(u'\0'));
}

std::string FormatValue(uint32_t type, const std::vector<uint8_t>& data) {
    std::string text = TypeName(type) + " ";
    // Odd-sized string data cannot be whole UTF-16 units, so it falls through to the hex dump at
    // the end.
    bool even = data.size() % 2 == 0;
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && even) {
        std::u16string wide = WideFrom(data);
        bool terminated = !wide.empty() && wide.back() == 0;
        // Removes one terminator at most, and the byte count still includes it. "ab" stored with
        // its null prints as REG_SZ "ab" [6 bytes].
        if (terminated) wide.pop_back();
        return text + "\"" + ToUtf8(wide) + "\"" + (terminated ? "" : " (no terminator)") + " [" +
               std::to_string(data.size()) + " bytes]";
    }
    if (type == REG_MULTI_SZ && even) {
        std::u16string wide = WideFrom(data);
        std::string joined;
        size_t start = 0;
        for (size_t i = 0; i < wide.size(); ++i) {
            if (wide[i] != 0) continue;
            // An empty string marks the end of the list. For a, 0, b, 0, 0 the nulls at 1 and 3
            // add "a" and "b", and the one at 4 equals start and stops the loop, giving "a|b".
            if (i == start) break;
            if (!joined.empty()) joined += '|';
            joined += ToUtf8(std::u16string_view(wide).substr(start, i - start));
            start = i + 1;
        }
        return text + "\"" + joined + "\" [" + std::to_string(data.size()) + " bytes]";
    }
    if (type == REG_DWORD && data.size() == 4) {
        // Each byte is widened before shifting, so the top byte does not run into the sign bit of
        // an int. A REG_DWORD of another size is dumped as hex instead.
        uint32_t v = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        char number[32];
        std::snprintf(number, sizeof number, "0x%08x (%u)", v, v);
        return text + number;
    }
    return text + "[" + std::to_string(data.size()) + " bytes] " + HexBytes(data);
}

std::optional<KeyPath> ParseKeyPath(std::string_view text) {
    static const struct {
        std::string_view name;
        HKEY root;
    } kRoots[] = {{"HKLM", HKEY_LOCAL_MACHINE},
                  {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                  {"HKCU", HKEY_CURRENT_USER},
                  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER}};
    size_t split = text.find('\\');
    // Without a backslash, split is npos and the whole text is taken as the root name, leaving the
    // subkey path empty. Both sides of the comparison are folded.
    std::string root = reg::Fold(text.substr(0, split));
    for (const auto& candidate : kRoots) {
        if (root != reg::Fold(candidate.name)) continue;
        KeyPath path{candidate.root, split == std::string_view::npos ? "" : std::string(text.substr(split + 1))};
        return path;
    }
    return std::nullopt;
}

// Accepts the type names sz, expand_sz, multi_sz, dword and binary, compared after folding. The
// result holds the bytes as they would be stored.
std::optional<ParsedValue> ParseValue(std::string_view type, std::string_view text) {
    std::string kind = reg::Fold(type);
    ParsedValue value;
    if (kind == "sz" || kind == "expand_sz") {
        value.type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
        AppendWide(value.data, ToUtf16(text));
        // The explicit length of 1 is needed, as a view built from the literal alone would stop at
        // the null and add nothing.
        AppendWide(value.data, std::u16string_view(u"\0", 1));
        return value;
    }
    if (kind == "multi_sz") {
        value.type = REG_MULTI_SZ;
        std::u16string wide = ToUtf16(text);
        for (char16_t& c : wide)
            if (c == u'|') c = 0;
        AppendWide(value.data, wide);
        // One null ends the last string and one ends the list. "a|b" becomes a, 0, b, 0, 0, which
        // is 10 bytes, while empty text has no string to end and gives a single null.
        AppendWide(value.data, std::u16string_view(u"\0\0", text.empty() ? 1 : 2));
        return value;
    }
    if (kind == "dword") {
        uint32_t v = 0;
        int base = 10;
        if (text.starts_with("0x") || text.starts_with("0X")) {
            text.remove_prefix(2);
            base = 16;
        }
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
        // The whole text must be consumed, so "12x" fails, as do a bare "0x" and a number above 32
        // bits.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
        value.type = REG_DWORD;
        value.data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return value;
    }
    if (kind == "binary") {
        value.type = REG_BINARY;
        std::string digits;
        for (char c : text)
            if (c != ' ') digits += c;
        // Spaces are already gone, so "0a ff" and "0aff" give the same two bytes. An odd digit
        // count leaves half a byte and is refused.
        if (digits.size() % 2) return std::nullopt;
        for (size_t i = 0; i < digits.size(); i += 2) {
            uint8_t b = 0;
            auto [end, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, b, 16);
            // from_chars also succeeds after a single digit, so the end check is what rejects a
            // pair such as "1g".
            if (ec != std::errc() || end != digits.data() + i + 2) return std::nullopt;
            value.data.push_back(b);
        }
        return value;
    }
    return std::nullopt;
}

}  // namespace hostce::registry
