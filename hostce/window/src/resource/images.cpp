// Bitmaps and icons from resources: LoadBitmapW, LoadIconW, LoadImageW.
#include <cstdlib>

#include "ce/kernel.h"
#include "ce/resource.h"
#include "gdi/gdi_objects.h"
#include "hostce/faults.h"
#include "hostce/gdi.h"
#include "hostce/utf.h"
#include "modules.h"

using namespace hostce;

namespace {

constexpr uint16_t kRtBitmap = 2;
constexpr uint16_t kRtIcon = 3;
constexpr uint16_t kRtGroupIcon = 14;

// The image of an icon group that best fits the size asked for: the nearest in size, then
// the deepest colour. Its RT_ICON ordinal, or 0 when the group is malformed or empty.
uint16_t PickIcon(Bytes group, int cx, int cy) {
    ByteCursor cursor(group);
    uint16_t reserved = cursor.U16(), type = cursor.U16(), count = cursor.U16();
    if (!cursor.ok() || reserved != 0 || type != 1) return 0;
    uint16_t best = 0;
    long best_distance = 0;
    int best_bits = 0;
    for (uint16_t i = 0; i < count; ++i) {
        int width = cursor.U8(), height = cursor.U8();
        cursor.Skip(4);  // colour count, reserved, planes
        int bits = cursor.U16();
        cursor.U32();  // bytes
        uint16_t id = cursor.U16();
        if (!cursor.ok()) return 0;
        // A stored size of 0 means 256.
        long distance = std::labs(long(width ? width : 256) - cx) + std::labs(long(height ? height : 256) - cy);
        if (best == 0 || distance < best_distance || (distance == best_distance && bits > best_bits)) {
            best = id;
            best_distance = distance;
            best_bits = bits;
        }
    }
    return best;
}

std::optional<Image> LoadIconImage(const Module& module, LPCWSTR name, int cx, int cy) {
    const ResourceEntry* group = LookupResource(module, ResourceId{kRtGroupIcon, {}}, ResourceIdFrom(name));
    if (!group) return std::nullopt;
    uint16_t id = PickIcon(group->data, cx, cy);
    const ResourceEntry* entry = id ? LookupResource(module, ResourceId{kRtIcon, {}}, ResourceId{id, {}}) : nullptr;
    auto image = entry ? DecodeDib(entry->data, true) : std::nullopt;
    if (!image) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return std::nullopt;
    }
    return ScaleImage(*image, cx, cy);
}

std::optional<Image> LoadBitmapImage(const Module& module, LPCWSTR name) {
    const ResourceEntry* entry = LookupResource(module, ResourceId{kRtBitmap, {}}, ResourceIdFrom(name));
    if (!entry) return std::nullopt;
    auto image = DecodeDib(entry->data, false);
    if (!image) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return image;
}

// The key of a shared icon: its module, name and size.
std::string SharedKey(HINSTANCE module, LPCWSTR name, int cx, int cy) {
    ResourceId id = ResourceIdFrom(name);
    return std::to_string(reinterpret_cast<uintptr_t>(module)) + "/" +
           (id.ordinal ? "#" + std::to_string(id.ordinal) : ToUtf8(id.name)) + "/" + std::to_string(cx) + "x" +
           std::to_string(cy);
}

HICON MakeIcon(HINSTANCE instance, LPCWSTR name, int cx, int cy, bool shared) {
    auto module = AcquireModule(instance);
    if (!module) return nullptr;
    std::string key;
    if (shared) {
        key = SharedKey(module->handle, name, cx, cy);
        if (HICON icon = FindSharedIcon(key)) return icon;
    }
    auto image = LoadIconImage(*module, name, cx, cy);
    if (!image) return nullptr;
    return shared ? AddSharedIcon(key, std::move(*image)) : NewIcon(std::move(*image));
}

bool Injected(const char* call) {
    uint32_t error = 0;
    if (!ShouldFail(call, &error)) return false;
    SetLastError(error ? error : ERROR_RESOURCE_NAME_NOT_FOUND);
    return true;
}

}  // namespace

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    if (Injected("LoadIconW")) return nullptr;
    if (lpIconName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return MakeIcon(hInstance, lpIconName, kSystemIconSize, kSystemIconSize, true);
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    if (Injected("LoadBitmapW")) return nullptr;
    if (lpBitmapName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto module = AcquireModule(hInstance);
    if (!module) return nullptr;
    auto image = LoadBitmapImage(*module, lpBitmapName);
    return image ? NewBitmap(std::move(*image)) : nullptr;
}

HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    if (Injected("LoadImageW")) return nullptr;
    if (fuLoad & LR_LOADFROMFILE) {
        ReportNotImplemented("LoadImageW with LR_LOADFROMFILE");
        return nullptr;
    }
    if (name == nullptr || cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (type) {
        case IMAGE_ICON:
            return MakeIcon(hInst, name, cx ? cx : kSystemIconSize, cy ? cy : kSystemIconSize,
                            (fuLoad & LR_SHARED) != 0);
        case IMAGE_BITMAP: {
            auto module = AcquireModule(hInst);
            if (!module) return nullptr;
            auto image = LoadBitmapImage(*module, name);
            if (!image) return nullptr;
            // 0 keeps the bitmap's own width or height.
            Image sized = ScaleImage(*image, cx ? cx : image->width, cy ? cy : image->height);
            return NewBitmap(std::move(sized));
        }
        case IMAGE_CURSOR:
            ReportNotImplemented("LoadImageW with IMAGE_CURSOR");
            return nullptr;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}
