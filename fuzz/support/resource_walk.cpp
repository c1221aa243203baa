// Every resource of a module, read through the platform calls.
#include "support/resource_walk.h"

#include <string>

#include "hostce/dialog_template.h"
#include "support/fuzz_support.h"

namespace fuzz {
namespace {

// An index may hold thousands of entries; the first ones are enough to reach every reader.
constexpr size_t kMaxEntries = 64;

// The platform's form of a type or name: MAKEINTRESOURCE(n), or a text that `text` holds.
LPCWSTR PlatformId(const hostce::ResourceId& id, std::u16string* text) {
    if (id.ordinal) return MAKEINTRESOURCEW(id.ordinal);
    *text = id.name;
    return text->c_str();
}

void ReadStrings(HMODULE module, uint16_t block) {
    for (UINT i = 0; i < 16; ++i) {
        UINT id = UINT(block - 1) * 16 + i;
        WCHAR text[260];
        int length = LoadStringW(module, id, text, 260);
        FUZZ_EXPECT(length >= 0 && length < 260 && text[length] == 0);
        LPCWSTR in_place = nullptr;
        LoadStringW(module, id, reinterpret_cast<LPWSTR>(&in_place), 0);
    }
}

}  // namespace

void ReadEveryResource(HMODULE module, const hostce::ResourceIndex& index) {
    for (size_t i = 0; i < index.size() && i < kMaxEntries; ++i) {
        const hostce::ResourceEntry& entry = index[i];
        std::u16string type_text, name_text;
        LPCWSTR type = PlatformId(entry.type, &type_text), name = PlatformId(entry.name, &name_text);
        HRSRC found = FindResourceW(module, name, type);
        FUZZ_EXPECT(found != nullptr);
        HGLOBAL loaded = LoadResource(module, found);
        FUZZ_EXPECT(loaded != nullptr && LockResource(loaded) != nullptr);
        DWORD size = SizeofResource(module, found);
        if (type == RT_STRING) {
            ReadStrings(module, entry.name.ordinal);
        } else if (type == RT_BITMAP) {
            if (HBITMAP bitmap = LoadBitmapW(module, name)) DeleteObject(bitmap);
        } else if (type == RT_GROUP_ICON) {
            LoadIconW(module, name);  // shared: the platform keeps it
            if (HANDLE icon = LoadImageW(module, name, IMAGE_ICON, 16, 16, 0)) DestroyIcon(HICON(icon));
        } else if (type == RT_DIALOG) {
            hostce::DialogTemplate parsed;
            hostce::ParseDialogTemplate(LockResource(loaded), size, &parsed);
        }
    }
}

}  // namespace fuzz
