// LoadStringW: strings from RT_STRING blocks, 16 a block, each a length and its characters.
#include <algorithm>
#include <cstring>

#include "ce/kernel.h"
#include "ce/resource.h"
#include "hostce/faults.h"
#include "modules.h"

using namespace hostce;

namespace {

// The text of string `id` inside its block: a pointer into the resource and a length, or
// false when the block is missing, malformed, or the string empty.
bool FindString(const Module& module, UINT id, const char16_t** text, size_t* length) {
    ResourceId type{6, {}};  // RT_STRING
    ResourceId block{uint16_t((id >> 4) + 1), {}};
    const ResourceEntry* entry = LookupResource(module, type, block);
    if (!entry) return false;
    ByteCursor cursor(entry->data);
    for (UINT i = 0; i < (id & 15); ++i) cursor.Skip(size_t(cursor.U16()) * 2);
    size_t count = cursor.U16();
    size_t start = cursor.pos();
    // A block at an odd address (a malformed file) could not be read in place as characters.
    bool odd = (reinterpret_cast<uintptr_t>(entry->data.data()) & 1) != 0;
    if (!cursor.Skip(count * 2) || odd) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    if (count == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    *text = reinterpret_cast<const char16_t*>(entry->data.data() + start);
    *length = count;
    return true;
}

}  // namespace

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    uint32_t error = 0;
    bool fail = ShouldFail("LoadStringW", &error);
    auto module = fail ? nullptr : AcquireModule(hInstance);
    const char16_t* text = nullptr;
    size_t length = 0;
    if (fail) SetLastError(error ? error : ERROR_RESOURCE_NAME_NOT_FOUND);
    if (!module || !FindString(*module, uID, &text, &length)) {
        if (cchBufferMax > 0) lpBuffer[0] = 0;
        return 0;
    }
    if (cchBufferMax == 0) {
        // The caller gets a pointer to the resource's own text, which is not terminated.
        LPCWSTR pointer = text;
        std::memcpy(lpBuffer, &pointer, sizeof pointer);
        return int(length);
    }
    size_t copied = std::min(length, size_t(cchBufferMax) - 1);
    std::memcpy(lpBuffer, text, copied * sizeof(WCHAR));
    lpBuffer[copied] = 0;
    return int(copied);
}
