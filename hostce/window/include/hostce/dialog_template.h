// A dialog template (DLGTEMPLATE or DLGTEMPLATEEX, as compiled into RT_DIALOG resources),
// parsed. The resource loader parses; the window system builds dialogs from the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostce {

// A name or an ordinal, as the template stores class names, titles and menus.
struct NameOrOrdinal {
    uint16_t ordinal = 0;  // non-zero when the template gave an ordinal
    std::u16string name;   // otherwise the text (may be empty)
};

struct DialogItemTemplate {
    uint32_t help_id = 0;
    uint32_t ex_style = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    uint32_t id = 0;
    NameOrOrdinal window_class;  // ordinals 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x84 scroll bar, 0x85 combo box
    NameOrOrdinal title;         // an ordinal title names a resource (icon or bitmap of a static)
    std::vector<uint8_t> creation_data;
};

struct DialogTemplate {
    bool extended = false;
    uint32_t help_id = 0;
    uint32_t ex_style = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal window_class;
    std::u16string title;
    // With DS_SETFONT: the font.
    uint16_t point_size = 0;
    uint16_t weight = 0;
    uint8_t italic = 0;
    uint8_t charset = 0;
    std::u16string typeface;
    std::vector<DialogItemTemplate> items;
    uint16_t resource_id = 0;  // set by the window system when loaded by resource id
};

// Parses `size` bytes of a template. False for malformed or truncated data (no read past the end).
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out);

}  // namespace hostce
