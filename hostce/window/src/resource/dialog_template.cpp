// Parsing DLGTEMPLATE and DLGTEMPLATEEX dialog templates.
#include "hostce/dialog_template.h"

#include "byte_reader.h"

namespace hostce {
namespace {

constexpr uint32_t kDsSetFont = 0x40;
// The fixed part of an item: a count that claims more items than could fit is malformed, and
// is rejected before anything is allocated for them.
constexpr size_t kMinItemBytes = 18;
constexpr size_t kMinItemExBytes = 24;

// A menu, class or title field: 0x0000 none, 0xFFFF and an ordinal, or a terminated text.
NameOrOrdinal ReadNameOrOrdinal(ByteCursor& cursor) {
    NameOrOrdinal field;
    size_t start = cursor.pos();
    uint16_t first = cursor.U16();
    if (first == 0) return field;
    if (first == 0xFFFF) {
        field.ordinal = cursor.U16();
        return field;
    }
    cursor = ByteCursor(cursor.bytes(), start);
    field.name = cursor.String();
    return field;
}

void ReadRect(ByteCursor& cursor, int16_t* x, int16_t* y, int16_t* cx, int16_t* cy) {
    *x = cursor.I16();
    *y = cursor.I16();
    *cx = cursor.I16();
    *cy = cursor.I16();
}

bool ReadItem(ByteCursor& cursor, bool extended, DialogItemTemplate* item) {
    cursor.AlignTo(4);
    if (extended) {
        item->help_id = cursor.U32();
        item->ex_style = cursor.U32();
        item->style = cursor.U32();
    } else {
        item->style = cursor.U32();
        item->ex_style = cursor.U32();
    }
    ReadRect(cursor, &item->x, &item->y, &item->cx, &item->cy);
    item->id = extended ? cursor.U32() : cursor.U16();
    item->window_class = ReadNameOrOrdinal(cursor);
    item->title = ReadNameOrOrdinal(cursor);
    // The count of creation data bytes that follow.
    uint16_t extra = cursor.U16();
    Bytes data = cursor.Slice(extra);
    item->creation_data.assign(data.begin(), data.end());
    return cursor.ok();
}

}  // namespace

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out) {
    if (data == nullptr || out == nullptr) return false;
    ByteCursor cursor(Bytes(static_cast<const uint8_t*>(data), size));
    DialogTemplate t;
    ByteCursor probe = cursor;
    uint16_t version = probe.U16();
    uint16_t signature = probe.U16();
    t.extended = probe.ok() && version == 1 && signature == 0xFFFF;
    uint16_t count;
    if (t.extended) {
        cursor = probe;
        t.help_id = cursor.U32();
        t.ex_style = cursor.U32();
        t.style = cursor.U32();
    } else {
        t.style = cursor.U32();
        t.ex_style = cursor.U32();
    }
    count = cursor.U16();
    ReadRect(cursor, &t.x, &t.y, &t.cx, &t.cy);
    t.menu = ReadNameOrOrdinal(cursor);
    t.window_class = ReadNameOrOrdinal(cursor);
    t.title = cursor.String();  // a dialog's title is always text
    if (t.style & kDsSetFont) {
        t.point_size = cursor.U16();
        if (t.extended) {
            t.weight = cursor.U16();
            t.italic = cursor.U8();
            t.charset = cursor.U8();
        }
        t.typeface = cursor.String();
    }
    size_t min_item = t.extended ? kMinItemExBytes : kMinItemBytes;
    if (!cursor.ok() || count > (size - cursor.pos()) / min_item) return false;
    t.items.resize(count);
    for (auto& item : t.items)
        if (!ReadItem(cursor, t.extended, &item)) return false;
    *out = std::move(t);
    return true;
}

}  // namespace hostce
