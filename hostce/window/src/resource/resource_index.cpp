// Indexing .res files and PE resource directories.
#include "resource_index.h"

#include <algorithm>

namespace hostce {
namespace {

constexpr uint16_t kLangEnglishUs = 0x0409;
constexpr size_t kMaxPeHeaderOffset = 0x10000000;
// Directories may share subdirectories, so a small file could claim billions of entries.
constexpr size_t kMaxEntries = 0x10000;

char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c; }

std::u16string Upper(std::u16string text) {
    for (auto& c : text) c = UpperAscii(c);
    return text;
}

// A .res type or name field: 0xFFFF and an ordinal, or a zero-terminated text.
ResourceId ReadResId(ByteCursor& cursor) {
    ResourceId id;
    size_t start = cursor.pos();
    if (cursor.U16() == 0xFFFF) {
        id.ordinal = cursor.U16();
        if (id.ordinal == 0) cursor.Fail();  // names and types are never ordinal 0
        return id;
    }
    cursor = ByteCursor(cursor.bytes(), start);
    id.name = Upper(cursor.String());
    if (id.name.empty()) cursor.Fail();
    return id;
}

// Reads one .res entry at `offset`; returns the offset of the next, or 0 when malformed.
size_t ReadResEntry(Bytes file, size_t offset, ResourceIndex* out) {
    ByteCursor head(file, offset);
    uint32_t data_size = head.U32();
    uint32_t header_size = head.U32();
    if (!head.ok() || header_size < 16 || !InBounds(file, offset, header_size) ||
        !InBounds(file, offset + header_size, data_size))
        return 0;
    // Type, name and the fixed fields lie inside the header.
    ByteCursor fields(file.subspan(0, offset + header_size), offset + 8);
    ResourceId type = ReadResId(fields);
    ResourceId name = ReadResId(fields);
    fields.AlignTo(4);
    fields.U32();  // data version
    fields.U16();  // memory flags
    uint16_t language = fields.U16();
    fields.U32();  // version
    fields.U32();  // characteristics
    if (!fields.ok()) return 0;
    out->push_back({std::move(type), std::move(name), language, file.subspan(offset + header_size, data_size)});
    size_t next = offset + header_size + data_size;
    return (next + 3) & ~size_t(3);
}

// PE: maps a relative virtual address range to the file bytes of the section holding it.
struct PeSections {
    Bytes file;
    size_t table = 0;
    uint16_t count = 0;

    Bytes Map(uint32_t rva, uint32_t length) const {
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* s = file.data() + table + size_t(i) * 40;
            uint32_t va = LoadU32(s + 12), raw_size = LoadU32(s + 16), raw_offset = LoadU32(s + 20);
            if (rva < va || rva - va >= raw_size) continue;
            uint32_t within = rva - va;
            if (length > raw_size - within || !InBounds(file, size_t(raw_offset) + within, length)) return {};
            return file.subspan(size_t(raw_offset) + within, length);
        }
        return {};
    }
};

// A resource directory entry's type or name: an ordinal, or a counted text in the directory.
bool ReadDirectoryId(Bytes rsrc, uint32_t field, ResourceId* id) {
    if (!(field & 0x80000000u)) {
        id->ordinal = uint16_t(field);
        return id->ordinal != 0;
    }
    ByteCursor text(rsrc, field & 0x7FFFFFFFu);
    uint16_t length = text.U16();
    for (uint16_t i = 0; i < length && text.ok(); ++i) id->name += UpperAscii(char16_t(text.U16()));
    return text.ok() && length > 0;
}

// Reads one directory level: its entries' ids and the offsets they point to. A subdirectory
// is expected on every level but the last, data on the last.
bool ReadDirectory(Bytes rsrc, uint32_t offset, bool want_subdirectories,
                   std::vector<std::pair<ResourceId, uint32_t>>* entries) {
    ByteCursor dir(rsrc, offset);
    dir.Skip(12);
    size_t count = size_t(dir.U16()) + dir.U16();
    if (!dir.ok()) return false;
    for (size_t i = 0; i < count; ++i) {
        uint32_t id_field = dir.U32();
        uint32_t target = dir.U32();
        if (!dir.ok() || bool(target & 0x80000000u) != want_subdirectories) return false;
        ResourceId id;
        if (!ReadDirectoryId(rsrc, id_field, &id)) return false;
        entries->emplace_back(std::move(id), target & 0x7FFFFFFFu);
    }
    return true;
}

}  // namespace

bool ParseResFile(Bytes file, ResourceIndex* out) {
    out->clear();
    // A 32-bit .res file opens with an empty entry: no data, a 32-byte header, type and name
    // ordinal 0. (A 16-bit .res file does not, and is rejected.)
    ByteCursor head(file);
    if (head.U32() != 0 || head.U32() != 32 || head.U16() != 0xFFFF || head.U16() != 0 ||
        head.U16() != 0xFFFF || head.U16() != 0 || !head.ok())
        return false;
    ResourceIndex entries;
    for (size_t offset = 32; offset < file.size();) {
        offset = ReadResEntry(file, offset, &entries);
        if (offset == 0) return false;
    }
    *out = std::move(entries);
    return true;
}

bool ParsePeResources(Bytes file, ResourceIndex* out) {
    out->clear();
    ByteCursor dos(file);
    if (dos.U16() != 0x5A4D) return false;  // "MZ"
    ByteCursor lfanew(file, 0x3C);
    uint32_t pe = lfanew.U32();
    if (!lfanew.ok() || pe > kMaxPeHeaderOffset) return false;
    ByteCursor coff(file, pe);
    if (coff.U32() != 0x00004550) return false;  // "PE\0\0"
    coff.U16();  // machine: any, since no code runs
    uint16_t section_count = coff.U16();
    coff.Skip(12);
    uint16_t optional_size = coff.U16();
    coff.U16();  // characteristics
    if (!coff.ok()) return false;
    size_t optional = coff.pos();
    ByteCursor opt(file.subspan(0, std::min(file.size(), optional + optional_size)), optional);
    uint16_t magic = opt.U16();
    size_t dirs_at;
    if (magic == 0x10B) dirs_at = 92;       // PE32
    else if (magic == 0x20B) dirs_at = 108;  // PE32+
    else return false;
    ByteCursor dirs(opt.bytes(), optional + dirs_at);
    uint32_t dir_count = dirs.U32();
    if (!dirs.ok()) return false;
    PeSections sections{file, optional + optional_size, section_count};
    if (!InBounds(file, sections.table, size_t(section_count) * 40)) return false;
    if (dir_count <= 2) return true;  // no resource directory: a module without resources
    dirs.Skip(16);
    uint32_t rsrc_rva = dirs.U32();
    uint32_t rsrc_size = dirs.U32();
    if (!dirs.ok()) return false;
    if (rsrc_rva == 0 && rsrc_size == 0) return true;
    Bytes rsrc = sections.Map(rsrc_rva, rsrc_size);
    if (rsrc.empty()) return false;

    std::vector<std::pair<ResourceId, uint32_t>> types;
    if (!ReadDirectory(rsrc, 0, true, &types)) return false;
    for (auto& [type, type_dir] : types) {
        std::vector<std::pair<ResourceId, uint32_t>> names;
        if (!ReadDirectory(rsrc, type_dir, true, &names)) return false;
        for (auto& [name, name_dir] : names) {
            std::vector<std::pair<ResourceId, uint32_t>> languages;
            if (!ReadDirectory(rsrc, name_dir, false, &languages)) return false;
            for (auto& [language, data_entry] : languages) {
                ByteCursor entry(rsrc, data_entry);
                uint32_t data_rva = entry.U32();
                uint32_t data_size = entry.U32();
                if (!entry.ok()) return false;
                Bytes data = sections.Map(data_rva, data_size);
                if (data.data() == nullptr && data_size != 0) return false;
                if (out->size() == kMaxEntries) return false;
                out->push_back({type, name, language.ordinal, data});
            }
        }
    }
    return true;
}

ResourceId ResourceIdFrom(LPCWSTR id) {
    ResourceId result;
    if (IS_INTRESOURCE(id)) {
        result.ordinal = uint16_t(reinterpret_cast<uintptr_t>(id));
        return result;
    }
    std::u16string text;
    for (const char16_t* p = id; *p; ++p) text += *p;
    if (text.size() > 1 && text[0] == u'#') {
        uint32_t value = 0;
        bool digits = true;
        for (size_t i = 1; i < text.size() && digits; ++i) {
            digits = text[i] >= u'0' && text[i] <= u'9';
            value = value * 10 + uint32_t(text[i] - u'0');
            if (value > 0xFFFF) digits = false;
        }
        if (digits) {
            result.ordinal = uint16_t(value);
            return result;
        }
    }
    result.name = Upper(std::move(text));
    return result;
}

const ResourceEntry* FindEntry(const ResourceIndex& index, const ResourceId& type, const ResourceId& name) {
    const ResourceEntry* neutral = nullptr;
    const ResourceEntry* first = nullptr;
    for (const auto& e : index) {
        if (!(e.type == type) || !(e.name == name)) continue;
        if (e.language == kLangEnglishUs) return &e;
        if (e.language == 0 && !neutral) neutral = &e;
        if (!first) first = &e;
    }
    return neutral ? neutral : first;
}

bool HasType(const ResourceIndex& index, const ResourceId& type) {
    for (const auto& e : index)
        if (e.type == type) return true;
    return false;
}

}  // namespace hostce
