// The GDI object table: bitmaps, icons, fonts, brushes and pens behind handles, the stock
// objects, and the platform calls on them.
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "gdi_objects.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/gdi.h"

namespace hostce {
namespace {

// Handle values: stock objects at fixed values, made objects counting up from a base and
// never reused, so a deleted handle stays invalid.
constexpr uintptr_t kStockBase = 0x00F00000;
constexpr uintptr_t kFirstObject = 0x01000000;
constexpr int kStockCount = SYSTEM_FONT + 1;

struct GdiObject {
    GdiKind kind = GdiKind::kNone;
    bool shared = false;  // stock objects and shared icons: deleting them does nothing
    Image image;
    LOGFONTW font{};
    UINT brush_style = BS_SOLID;
    COLORREF color = 0;
};

struct GdiTable {
    std::mutex mutex;
    std::map<uintptr_t, std::shared_ptr<const GdiObject>> objects;
    std::map<std::string, uintptr_t> shared_icons;
    uintptr_t next = kFirstObject;
    std::array<std::shared_ptr<const GdiObject>, kStockCount> stock;
};

std::shared_ptr<const GdiObject> MakeStock(int index) {
    auto object = std::make_shared<GdiObject>();
    object->shared = true;
    auto brush = [&](COLORREF color, UINT style = BS_SOLID) {
        object->kind = GdiKind::kBrush;
        object->color = color;
        object->brush_style = style;
    };
    auto pen = [&](COLORREF color) {
        object->kind = GdiKind::kPen;
        object->color = color;
    };
    switch (index) {
        case WHITE_BRUSH: brush(RGB(255, 255, 255)); break;
        case LTGRAY_BRUSH: brush(RGB(192, 192, 192)); break;
        case GRAY_BRUSH: brush(RGB(128, 128, 128)); break;
        case DKGRAY_BRUSH: brush(RGB(64, 64, 64)); break;
        case BLACK_BRUSH: brush(RGB(0, 0, 0)); break;
        case NULL_BRUSH: brush(0, BS_NULL); break;
        case WHITE_PEN: pen(RGB(255, 255, 255)); break;
        case BLACK_PEN: pen(RGB(0, 0, 0)); break;
        case NULL_PEN: pen(0); break;
        case SYSTEM_FONT:
            object->kind = GdiKind::kFont;
            object->font.lfHeight = -16;
            object->font.lfWeight = FW_BOLD;
            object->font.lfCharSet = DEFAULT_CHARSET;
            object->font.lfPitchAndFamily = FF_SWISS;
            std::memcpy(object->font.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
            break;
        default:
            return nullptr;
    }
    return object;
}

GdiTable& GdiObjects() {
    static GdiTable* table = [] {
        auto* t = new GdiTable;
        for (int i = 0; i < kStockCount; ++i) t->stock[size_t(i)] = MakeStock(i);
        RegisterHostReset("gdi", [] {
            std::map<uintptr_t, std::shared_ptr<const GdiObject>> dropped;
            std::lock_guard<std::mutex> lock(GdiObjects().mutex);
            dropped.swap(GdiObjects().objects);
            GdiObjects().shared_icons.clear();
        });
        return t;
    }();
    return *table;
}

std::shared_ptr<const GdiObject> Lookup(HGDIOBJ handle) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    auto& t = GdiObjects();
    if (value >= kStockBase && value < kStockBase + kStockCount * 4 && value % 4 == 0)
        return t.stock[(value - kStockBase) / 4];
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(value);
    return it == t.objects.end() ? nullptr : it->second;
}

// Must be called with the table's lock held.
HGDIOBJ InsertLocked(GdiTable& t, std::shared_ptr<const GdiObject> object) {
    uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

HGDIOBJ Insert(std::shared_ptr<const GdiObject> object) {
    auto& t = GdiObjects();
    std::lock_guard<std::mutex> lock(t.mutex);
    return InsertLocked(t, std::move(object));
}

// Removes a made object; stock objects and shared icons report success and stay.
BOOL Delete(HGDIOBJ handle, bool icons_only) {
    auto object = Lookup(handle);
    if (!object || (icons_only && object->kind != GdiKind::kIcon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->shared) return TRUE;
    auto& t = GdiObjects();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.objects.erase(reinterpret_cast<uintptr_t>(handle));
    return TRUE;
}

}  // namespace

HBITMAP NewBitmap(Image image) {
    auto object = std::make_shared<GdiObject>();
    object->kind = GdiKind::kBitmap;
    object->image = std::move(image);
    return static_cast<HBITMAP>(Insert(std::move(object)));
}

HICON NewIcon(Image image) {
    auto object = std::make_shared<GdiObject>();
    object->kind = GdiKind::kIcon;
    object->image = std::move(image);
    return static_cast<HICON>(Insert(std::move(object)));
}

HICON FindSharedIcon(const std::string& key) {
    auto& t = GdiObjects();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.shared_icons.find(key);
    return it == t.shared_icons.end() ? nullptr : reinterpret_cast<HICON>(it->second);
}

HICON AddSharedIcon(const std::string& key, Image image) {
    auto object = std::make_shared<GdiObject>();
    object->kind = GdiKind::kIcon;
    object->shared = true;
    object->image = std::move(image);
    auto& t = GdiObjects();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Two threads may load the same icon at once; the first one made is the shared one.
    auto it = t.shared_icons.find(key);
    if (it != t.shared_icons.end()) return reinterpret_cast<HICON>(it->second);
    auto handle = InsertLocked(t, std::move(object));
    t.shared_icons.emplace(key, reinterpret_cast<uintptr_t>(handle));
    return static_cast<HICON>(handle);
}

GdiKind KindOf(HGDIOBJ object) {
    auto found = Lookup(object);
    return found ? found->kind : GdiKind::kNone;
}

bool IsStockObject(HGDIOBJ object) {
    auto value = reinterpret_cast<uintptr_t>(object);
    return value >= kStockBase && value < kStockBase + kStockCount * 4 && Lookup(object) != nullptr;
}

std::optional<BitmapDescription> DescribeBitmap(HBITMAP bitmap) {
    auto object = Lookup(bitmap);
    if (!object || object->kind != GdiKind::kBitmap) return std::nullopt;
    const Image& i = object->image;
    return BitmapDescription{i.width, i.height, i.bits_per_pixel, i.pixels};
}

std::optional<IconDescription> DescribeIcon(HICON icon) {
    auto object = Lookup(icon);
    if (!object || object->kind != GdiKind::kIcon) return std::nullopt;
    const Image& i = object->image;
    return IconDescription{i.width, i.height, i.bits_per_pixel, i.pixels, i.transparent};
}

std::optional<FontDescription> DescribeFont(HFONT font) {
    auto object = Lookup(font);
    if (!object || object->kind != GdiKind::kFont) return std::nullopt;
    const LOGFONTW& f = object->font;
    FontDescription d;
    d.height = f.lfHeight;
    d.width = f.lfWidth;
    d.weight = f.lfWeight;
    d.italic = f.lfItalic != 0;
    d.underline = f.lfUnderline != 0;
    d.charset = f.lfCharSet;
    d.pitch_and_family = f.lfPitchAndFamily;
    for (size_t i = 0; i < LF_FACESIZE && f.lfFaceName[i]; ++i) d.face += f.lfFaceName[i];
    return d;
}

std::optional<COLORREF> DescribeBrush(HBRUSH brush) {
    auto object = Lookup(brush);
    if (!object || object->kind != GdiKind::kBrush) return std::nullopt;
    return object->color;
}

size_t LiveGdiObjects() {
    auto& t = GdiObjects();
    std::lock_guard<std::mutex> lock(t.mutex);
    size_t count = 0;
    for (const auto& [handle, object] : t.objects)
        if (!object->shared) ++count;
    return count;
}

}  // namespace hostce

using namespace hostce;

HGDIOBJ WINAPI GetStockObject(int fnObject) {
    if (fnObject < 0 || fnObject >= kStockCount || !GdiObjects().stock[size_t(fnObject)]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HGDIOBJ>(kStockBase + uintptr_t(fnObject) * 4);
}

BOOL WINAPI DeleteObject(HGDIOBJ hObject) { return Delete(hObject, false); }

BOOL WINAPI DestroyIcon(HICON hIcon) { return Delete(hIcon, true); }

int WINAPI GetObjectW(HGDIOBJ hgdiobj, int cbBuffer, LPVOID lpvObject) {
    auto object = Lookup(hgdiobj);
    if (!object || object->kind == GdiKind::kIcon || object->kind == GdiKind::kPen) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Copies `value` when the buffer holds it whole; with no buffer, reports its size.
    auto give = [&](const auto& value) -> int {
        int size = int(sizeof value);
        if (lpvObject == nullptr) return size;
        if (cbBuffer < size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(lpvObject, &value, sizeof value);
        return size;
    };
    switch (object->kind) {
        case GdiKind::kBitmap: {
            const Image& i = object->image;
            BITMAP bm{};
            bm.bmWidth = i.width;
            bm.bmHeight = i.height;
            bm.bmWidthBytes = LONG(((i.width * i.bits_per_pixel + 15) / 16) * 2);
            bm.bmPlanes = 1;
            bm.bmBitsPixel = WORD(i.bits_per_pixel);
            return give(bm);
        }
        case GdiKind::kFont:
            return give(object->font);
        case GdiKind::kBrush: {
            LOGBRUSH lb{object->brush_style, object->color, 0};
            return give(lb);
        }
        default:
            return 0;
    }
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
    uint32_t error = 0;
    if (ShouldFail("CreateFontIndirectW", &error)) {
        SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lplf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<GdiObject>();
    object->kind = GdiKind::kFont;
    object->font = *lplf;
    // A face name that fills the field unterminated is cut, never read past.
    object->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Insert(std::move(object)));
}
