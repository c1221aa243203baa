// The resources of one module, indexed from its compiled form: a .res file (the program's
// own resources) or the resource directory of a PE file (a DLL loaded as a data file).
//
// Both parsers check every offset and size against the input and reject malformed data as a
// whole; entries point into the input, which must outlive the index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "ce/base.h"

namespace hostce {

// A resource type or name: an ordinal, or a text kept in upper case (lookups ignore case).
struct ResourceId {
    uint16_t ordinal = 0;
    std::u16string name;

    bool operator==(const ResourceId&) const = default;
};

struct ResourceEntry {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;
    Bytes data;
};

using ResourceIndex = std::vector<ResourceEntry>;

bool ParseResFile(Bytes file, ResourceIndex* out);
bool ParsePeResources(Bytes file, ResourceIndex* out);

// A type or name as the platform calls take it: MAKEINTRESOURCE(n), "#n" or a name.
ResourceId ResourceIdFrom(LPCWSTR id);

// The entry of that type and name, in US English, else language neutral, else the first.
const ResourceEntry* FindEntry(const ResourceIndex& index, const ResourceId& type, const ResourceId& name);
bool HasType(const ResourceIndex& index, const ResourceId& type);

}  // namespace hostce
