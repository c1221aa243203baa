// The screen drawn with cairo and pango.
#include "screen_picture.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <commctrl.h>
#include <windows.h>

#include "hostce/remote_automation.h"
#include "screen_layout.h"

// Fontconfig, under pango, keeps what it reads in caches it never frees, and pango sets it up on
// a thread of its own, with synchronisation that the thread sanitizer does not see in these
// uninstrumented libraries: neither is a fault of ours for the sanitizers to report in a
// program that draws the screen.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libpango-1.0.so\nrace:libpangoft2-1.0.so\n";
}

namespace emulator {

namespace {

// Colours, 0xRRGGBB.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kGreyText = 0x9C9C9C;
constexpr uint32_t kBarColour = 0x202020;
constexpr uint32_t kBarText = 0xFFFFFF;
constexpr uint32_t kFrame = 0x404040;
constexpr uint32_t kButtonFace = 0xE6E6E6;
constexpr uint32_t kButtonEdge = 0x6A6A6A;
constexpr uint32_t kGroupLine = 0x8C8C8C;
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kDarkShadow = 0x404040;
constexpr uint32_t kLight = 0xD4D0C8;
constexpr uint32_t kHighlight = 0x316AC5;
constexpr uint32_t kProgress = 0x3C8DDE;
constexpr uint32_t kTabBack = 0xBDBDBD;

constexpr char kFontFamily[] = "DejaVu Sans";
constexpr int kDialogFontPixels = 11;  // the 8-point dialog font, for windows without a font
constexpr int kTextMargin = 3;
constexpr int kScrollBarWidth = 12;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Many calls fill this by position, in the order text, align, wrap, vertical_centre, bold, so a
// new field belongs at the end and the present ones must keep their places.
struct Text {
    std::string text;
    PangoAlignment align = PANGO_ALIGN_LEFT;
    bool wrap = true;
    bool vertical_centre = false;
    bool bold = false;
};

// Dialog texts mark a mnemonic with '&' ("&&" is a plain '&'); the device underlines it only
// while the keyboard is used, so the picture leaves it out.
std::string WithoutMnemonics(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skipping the '&' and copying whatever follows handles both cases: "Save && &Exit"
        // becomes "Save & Exit". An '&' at the very end has nothing to mark and is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Draws one screen document into a cairo context it borrows. A single pango layout serves all the
// texts, so each text sets the layout up anew through Prepare. The context and the image lookup
// must outlive the painter.
class Painter {
public:
    Painter(cairo_t* cr, const ImageLookup& images) : cr_(cr), images_(images), layout_(pango_cairo_create_layout(cr)) {}
    ~Painter() { g_object_unref(layout_); }

    void Screen(const Json& screen) {
        int width = int(screen["width"].AsInt()), height = int(screen["height"].AsInt());
        Fill(Rect{0, 0, width, height}, kDesktopColour);
        // The bar is painted before the windows, so a window that reaches into it covers it.
        Taskbar(screen, width);
        for (const auto& top : DrawingOrder(screen)) {
            // An image handle is looked up together with its program, so Image needs to know whose
            // window is being drawn.
            pid_ = top.pid;
            const Json& window = *top.window;
            TopLevel(window);
            // An open list lies above everything else of its window.
            OpenLists(window);
        }
    }

private:
    void Taskbar(const Json& screen, int width) {
        Rect bar{0, 0, width, kTaskbarHeight};
        Fill(bar, kBarColour);
        auto foreground = ForegroundWindow(screen);
        if (!foreground) return;
        const Json& window = *foreground->window;
        Rect button = TitleButtonRect(width);
        // The title stops 4 pixels short of the button's place, even when the window has no
        // button, so long titles are cut at the same point.
        Rect title{8, 0, button.left - 4, kTaskbarHeight};
        DrawText(title, Text{window["text"].AsString(), PANGO_ALIGN_LEFT, false, true, true}, nullptr, kBarText);
        // The member holds the command the button sends: 0 means no button, IDOK is drawn as "ok"
        // and other values as "X".
        int command = int(window["title_button"].AsInt());
        if (!command) return;
        // The drawn face is smaller than the area that takes a tap: TapAt accepts the full 48 by
        // 26 pixels of TitleButtonRect, the face shows 40 by 20 of them.
        Rect face{button.left + 4, button.top + 3, button.right - 4, button.bottom - 3};
        Frame(face, kBarText);
        DrawText(face, Text{command == IDOK ? "ok" : "X", PANGO_ALIGN_CENTER, false, true, true}, nullptr, kBarText);
    }

    void TopLevel(const Json& window) {
        Rect r = RectOf(window["rect"]);
        std::string kind = window["kind"].AsString();
        // A menu bar is just a dark strip with a line on top; its children are not drawn.
        if (kind == "menu bar") {
            Fill(r, kBarColour);
            Fill(Rect{r.left, r.top, r.right, r.top + 1}, kShadow);
            return;
        }
        Fill(r, kWhite);
        if (kind == "message box") {
            Frame(r, kFrame);
            Frame(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kFrame);
        }
        Children(window, r);
    }

    // Children from the bottom of their z-order up: the first created lies on top.
    void Children(const Json& window, const Rect& clip) {
        const auto& children = window["children"].AsArray();
        // Painting in reverse leaves the first child on top, the same one ControlAt finds first,
        // so picture and tap agree where siblings overlap.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (!(*it)["visible"].AsBool()) continue;
            // A cairo clip can only shrink until the state is restored. Without this pair each
            // child would be cut to the rectangles of the siblings drawn before it. Nested calls
            // narrow the clip further, so a grandchild stays inside both its ancestors.
            cairo_save(cr_);
            Clip(clip);
            Control(*it);
            cairo_restore(cr_);
        }
    }

    // Paints one control in layers: the contents by class, then the edge over them, then the
    // children over both. A class not named here gets no contents but still has its edge and
    // children drawn.
    void Control(const Json& c) {
        Rect r = RectOf(c["rect"]);
        Clip(r);
        std::string cls = c["class"].AsString();
        uint32_t style = uint32_t(c["style"].AsInt());
        uint32_t colour = c["enabled"].AsBool() ? kText : kGreyText;
        if (cls == "Static") Static(c, r, style, colour);
        else if (cls == "Button") Button(c, r, style, colour);
        else if (cls == "Edit") Edit(c, r, style, colour);
        else if (cls == "ComboBox") ComboField(c, r, colour);
        else if (cls == "msctls_progress32") Progress(c, r, style);
        else if (cls == "SysTabControl32") Tabs(c, colour);
        else if (c["kind"].AsString() == "dialog") Fill(r, kWhite);
        // The sunken edge wins when a control has both styles, so the plain border is not drawn
        // over it.
        if (uint32_t(c["ex_style"].AsInt()) & WS_EX_CLIENTEDGE) SunkenEdge(r);
        else if (style & WS_BORDER) Frame(r, kText);
        Children(c, r);
    }

    void Static(const Json& c, const Rect& r, uint32_t style, uint32_t colour) {
        // The type is a number within the masked bits, not a set of flags, so it is compared for
        // equality; SS_CENTERIMAGE and SS_NOPREFIX lie outside the mask and are tested as bits.
        uint32_t type = style & SS_TYPEMASK;
        if (type == SS_BITMAP || type == SS_ICON) {
            Image(c, r, (style & SS_CENTERIMAGE) != 0);
            return;
        }
        Text text{c["text"].AsString()};
        if (type == SS_CENTER) text.align = PANGO_ALIGN_CENTER;
        if (type == SS_RIGHT) text.align = PANGO_ALIGN_RIGHT;
        if (type == SS_LEFTNOWORDWRAP) text.wrap = false;
        // With SS_NOPREFIX an '&' is ordinary text and has to stay.
        if (!(style & SS_NOPREFIX)) text.text = WithoutMnemonics(text.text);
        DrawText(r, text, &c, colour);
    }

    void Button(const Json& c, const Rect& r, uint32_t style, uint32_t colour) {
        uint32_t type = style & BS_TYPEMASK;
        Text text{WithoutMnemonics(c["text"].AsString())};
        text.wrap = (style & BS_MULTILINE) != 0;
        text.vertical_centre = true;
        // BS_CENTER is BS_LEFT and BS_RIGHT together, so it doubles as the mask of the horizontal
        // alignment. A result of 0 means the style names none: push buttons then centre their
        // text, check boxes, radio buttons and group boxes put it at the left.
        uint32_t h_align = style & BS_CENTER;
        if (type == BS_GROUPBOX) {
            GroupBox(c, r, h_align, colour, text.text);
            return;
        }
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
            Fill(r, kButtonFace);
            Frame(r, kButtonEdge);
            if (type == BS_DEFPUSHBUTTON) Frame(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kButtonEdge);
            text.align = h_align == BS_LEFT ? PANGO_ALIGN_LEFT : h_align == BS_RIGHT ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_CENTER;
            DrawText(Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, text, &c, colour);
            return;
        }
        // What is neither a group box nor a push button is drawn with a box from CheckBoxRect,
        // round for the two radio types and square for the rest.
        Rect box = CheckBoxRect(r);
        bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        if (radio) RadioMark(box, int(c["checked"].AsInt()), colour);
        else CheckMark(box, int(c["checked"].AsInt()), colour);
        text.align = h_align == BS_CENTER ? PANGO_ALIGN_CENTER : h_align == BS_RIGHT ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
        DrawText(Rect{box.right + 4, r.top, r.right, r.bottom}, text, &c, colour);
    }

    void CheckMark(const Rect& box, int checked, uint32_t colour) {
        // The third state is shown by a grey fill without a tick; only BST_CHECKED goes on to draw
        // the mark.
        Fill(box, checked == BST_INDETERMINATE ? kLight : kWhite);
        Frame(box, colour);
        if (checked != BST_CHECKED) return;
        SetColour(colour);
        cairo_set_line_width(cr_, 2);
        cairo_move_to(cr_, box.left + 3, box.top + 6.5);
        cairo_line_to(cr_, box.left + 5.5, box.top + 9.5);
        cairo_line_to(cr_, box.right - 3, box.top + 3);
        cairo_stroke(cr_);
    }

    void RadioMark(const Rect& box, int checked, uint32_t colour) {
        double cx = box.left + box.Width() / 2.0, cy = box.top + box.Height() / 2.0;
        // The radius is 6 for a 13-pixel box: the one-pixel outline adds half a pixel on the
        // outside and so just touches the box's edge.
        cairo_arc(cr_, cx, cy, kCheckBoxSize / 2.0 - 0.5, 0, 2 * M_PI);
        SetColour(kWhite);
        // Preserving the path lets the stroke below outline the same circle; a plain fill would
        // discard it.
        cairo_fill_preserve(cr_);
        SetColour(colour);
        cairo_set_line_width(cr_, 1);
        cairo_stroke(cr_);
        if (checked != BST_CHECKED) return;
        cairo_arc(cr_, cx, cy, 2.5, 0, 2 * M_PI);
        cairo_fill(cr_);
    }

    void GroupBox(const Json& c, const Rect& r, uint32_t h_align, uint32_t colour, const std::string& caption) {
        int text_height = FontPixels(c) + 2;
        // The frame's top line runs through the middle of the caption: an 11-pixel font gives a
        // text height of 13, so the line lies 6 pixels below the control's top.
        Rect line{r.left, r.top + text_height / 2, r.right, r.bottom};
        Frame(line, kGroupLine);
        if (caption.empty()) return;
        auto [width, height] = Measure(Text{caption, PANGO_ALIGN_LEFT, false}, &c);
        // The label is 4 pixels wider than its text, 2 on each side. At the right, subtracting 12
        // therefore leaves the label ending 8 pixels from the edge, matching the 8 pixels at the
        // left.
        int left = h_align == BS_CENTER ? r.left + (r.Width() - width) / 2 - 2
                   : h_align == BS_RIGHT ? r.right - width - 12
                                         : r.left + 8;
        Rect label{left, r.top, left + width + 4, r.top + height};
        // The white patch breaks the frame's line behind the caption, so it has to come after the
        // frame and before the text.
        Fill(label, kWhite);
        DrawText(label, Text{caption, PANGO_ALIGN_CENTER, false}, &c, colour);
    }

    void Edit(const Json& c, const Rect& r, uint32_t style, uint32_t colour) {
        Fill(r, kWhite);
        std::string text = c["text"].AsString();
        // Lines end with "\r\n"; a lone '\r' shows nothing.
        std::erase(text, '\r');
        Text t{text};
        // Lines wrap only in a multi-line field that does not scroll sideways; otherwise a long
        // line runs on and is cut at the edge.
        t.wrap = (style & ES_MULTILINE) && !(style & ES_AUTOHSCROLL);
        // Room for the edge that Control paints after this: 2 pixels for a sunken one, 1 for a
        // border. Without it the edge would cover the text.
        int inset = (uint32_t(c["ex_style"].AsInt()) & WS_EX_CLIENTEDGE) ? 2 : (style & WS_BORDER) ? 1 : 0;
        DrawText(Rect{r.left + inset + 1, r.top + inset + 1, r.right - inset - 1, r.bottom - inset}, t, &c, colour);
    }

    void ComboField(const Json& c, const Rect& r, uint32_t colour) {
        Fill(r, kWhite);
        SunkenEdge(r);
        // The arrow button is square inside the 2-pixel edge: a field 20 pixels high gets one 16
        // wide. Very low fields get a width of 0, not a negative one.
        int arrow_width = std::max(0, r.Height() - 4);
        Rect arrow{r.right - 2 - arrow_width, r.top + 2, r.right - 2, r.bottom - 2};
        Fill(arrow, kButtonFace);
        Frame(arrow, kButtonEdge);
        double mx = arrow.left + arrow.Width() / 2.0, my = arrow.top + arrow.Height() / 2.0;
        SetColour(colour);
        cairo_move_to(cr_, mx - 4, my - 2);
        cairo_line_to(cr_, mx + 4, my - 2);
        cairo_line_to(cr_, mx, my + 2);
        cairo_close_path(cr_);
        cairo_fill(cr_);
        Text t{c["text"].AsString(), PANGO_ALIGN_LEFT, false, true};
        DrawText(Rect{r.left + 2 + kTextMargin, r.top + 2, arrow.left - 1, r.bottom - 2}, t, &c, colour);
    }

    // Runs after the whole window is painted, when the clips of its controls have been undone, so
    // a list can cover later controls and reach past the window's rectangle. Hidden controls are
    // skipped with all they contain.
    void OpenLists(const Json& window) {
        for (const auto& child : window["children"].AsArray()) {
            if (!child["visible"].AsBool()) continue;
            if (child["dropped"].AsBool()) List(child);
            OpenLists(child);
        }
    }

    void List(const Json& c) {
        Rect list = ListRect(c);
        if (list.Height() <= 0) return;
        cairo_save(cr_);
        Clip(list);
        Fill(list, kWhite);
        int selection = int(c["selection"].AsInt());
        const auto& entries = c["entries"].AsArray();
        for (size_t i = 0; i < entries.size(); ++i) {
            Rect item = ListItemRect(c, i);
            // Entries scrolled off come back from ListItemRect as empty rectangles.
            if (item.Height() <= 0) continue;
            bool selected = int(i) == selection;
            if (selected) Fill(item, kHighlight);
            Text t{entries[i].AsString(), PANGO_ALIGN_LEFT, false, true};
            DrawText(Rect{item.left + kTextMargin, item.top, item.right, item.bottom}, t, &c, selected ? kWhite : kText);
        }
        int rows = ListRows(c), count = int(entries.size());
        if (count > rows) {
            // The scroll bar: its thumb shows which part of the entries is in view.
            Rect track{list.right - kScrollBarWidth, list.top, list.right, list.bottom};
            Fill(track, kButtonFace);
            // The track stands for all entries: with a height of 80, 10 entries, 4 rows and top
            // index 6, the thumb starts at 48 and is 32 high, ending exactly at the bottom.
            // Multiplying before dividing keeps the precision.
            int top = track.top + track.Height() * ListTopIndex(c) / count;
            Fill(Rect{track.left + 2, top, track.right - 2, top + std::max(4, track.Height() * rows / count)}, kShadow);
        }
        // Drawn last so that neither the highlight nor the scroll bar hides the outline.
        Frame(list, kText);
        cairo_restore(cr_);
    }

    void Progress(const Json& c, const Rect& r, uint32_t style) {
        Fill(r, kWhite);
        Frame(r, kShadow);
        const Json& p = c["progress"];
        int64_t low = p["low"].AsInt(), high = p["high"].AsInt(), pos = p["pos"].AsInt();
        // An empty or reversed range shows an empty bar and would otherwise divide by zero or
        // break the clamp below.
        if (high <= low) return;
        Rect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        // A position outside the range counts as its nearer end. For a range of 0 to 200, position
        // 50 and 100 pixels of width, 25 are filled.
        int filled = int(inner.Width() * std::clamp<int64_t>(pos - low, 0, high - low) / (high - low));
        if (style & PBS_SMOOTH) {
            Fill(Rect{inner.left, inner.top, inner.left + filled, inner.bottom}, kProgress);
            return;
        }
        // Blocks as wide as two thirds of the bar's height, with a gap between them.
        int block = std::max(2, inner.Height() * 2 / 3);
        // The last block is cut where the filled part ends: with blocks of 8 and 25 pixels filled,
        // they start at 0, 10 and 20, and the third is 5 wide.
        for (int x = inner.left; x < inner.left + filled; x += block + 2)
            Fill(Rect{x, inner.top, std::min(x + block, inner.left + filled), inner.bottom}, kProgress);
    }

    void Tabs(const Json& c, uint32_t colour) {
        int current = int(c["selection"].AsInt());
        const auto& titles = c["entries"].AsArray();
        for (size_t i = 0; i < titles.size(); ++i) {
            Rect tab = TabRect(c, i);
            bool selected = int(i) == current;
            Fill(tab, selected ? kWhite : kTabBack);
            // Tabs hang below the page: the current one opens into it.
            Fill(Rect{tab.left, tab.bottom - 1, tab.right, tab.bottom}, kShadow);
            Fill(Rect{tab.right - 1, tab.top, tab.right, tab.bottom}, kShadow);
            // The current tab gets no top line, which would separate it from the page above.
            if (!selected) Fill(Rect{tab.left, tab.top, tab.right, tab.top + 1}, kShadow);
            Text t{titles[i].AsString(), PANGO_ALIGN_CENTER, false, true, selected};
            DrawText(tab, t, &c, colour);
        }
    }

    void Image(const Json& c, const Rect& r, bool centre) {
        // Without a lookup, or when it has no pixels for the handle, the control's area is left as
        // it is.
        const ImagePixels* pixels = images_ ? images_(pid_, c["image_handle"].AsString()) : nullptr;
        if (!pixels || pixels->width <= 0 || pixels->height <= 0) return;
        Surface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels->width, pixels->height),
                      cairo_surface_destroy);
        // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards;
        // leaving either out may draw stale contents.
        cairo_surface_flush(image.get());
        auto* data = cairo_image_surface_get_data(image.get());
        int stride = cairo_image_surface_get_stride(image.get());
        for (int y = 0; y < pixels->height; ++y) {
            // The stride is in bytes and may exceed the width times four, so each row is located
            // by it before the cast to pixels.
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < pixels->width; ++x) {
                // Alpha is all or nothing, so the premultiplied pixel is the pixel or nothing.
                uint32_t p = pixels->argb[size_t(y) * size_t(pixels->width) + size_t(x)];
                row[x] = (p >> 24) ? p : 0;
            }
        }
        cairo_surface_mark_dirty(image.get());
        int x = r.left, y = r.top;
        // An image larger than the control gets a negative offset and shows its middle, as the
        // control's clip cuts off the rest.
        if (centre) {
            x += (r.Width() - pixels->width) / 2;
            y += (r.Height() - pixels->height) / 2;
        }
        cairo_set_source_surface(cr_, image.get(), x, y);
        cairo_paint(cr_);
    }

    // Turns a font height into pixels: -13 gives 13, 16 gives 14, and a missing font or a height
    // of 0 gives the dialog font's 11.
    static int FontPixels(const Json& c) {
        const Json& font = c["font"];
        int height = int(font["height"].AsInt());
        if (font.IsNull() || height == 0) return kDialogFontPixels;
        // A positive height is the character cell; the character itself is about 7/8 of it.
        return height < 0 ? -height : std::max(1, height * 7 / 8);
    }

    void SetFont(const Json* c, bool bold) {
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family_static(font, kFontFamily);
        // An absolute size is in device units, here pixels, scaled by PANGO_SCALE; the ordinary
        // size setter would take points and depend on the resolution.
        pango_font_description_set_absolute_size(font, double(c ? FontPixels(*c) : kDialogFontPixels) * PANGO_SCALE);
        int weight = c ? int((*c)["font"]["weight"].AsInt()) : 0;
        if (weight <= 0) weight = FW_NORMAL;
        // Bold raises the weight but never lowers it, so a font already heavier than FW_BOLD keeps
        // its own.
        if (bold) weight = std::max(weight, int(FW_BOLD));
        pango_font_description_set_weight(font, PangoWeight(std::clamp(weight, 100, 1000)));
        pango_font_description_set_style(font, c && (*c)["font"]["italic"].AsBool() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(layout_, font);
        // The layout has made its own copy of the description, so this one is ours to free.
        pango_font_description_free(font);
    }

    // Sets every property the painter uses, since the shared layout still carries those of the
    // text before.
    void Prepare(const Text& text, const Json* c, int width) {
        SetFont(c, text.bold);
        pango_layout_set_text(layout_, text.text.c_str(), int(text.text.size()));
        pango_layout_set_alignment(layout_, text.align);
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
        // A width of -1 turns wrapping off, and with it the alignment within a width; DrawText
        // makes up for that by moving the text itself.
        pango_layout_set_width(layout_, text.wrap && width > 0 ? width * PANGO_SCALE : -1);
    }

    std::pair<int, int> Measure(const Text& text, const Json* c) {
        Prepare(text, c, -1);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout_, &width, &height);
        return {width, height};
    }

    // Text inside the rectangle and never outside it.
    void DrawText(const Rect& r, const Text& text, const Json* c, uint32_t colour) {
        if (text.text.empty() || r.Width() <= 0 || r.Height() <= 0) return;
        Prepare(text, c, r.Width());
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout_, &width, &height);
        int x = r.left;
        // Without wrapping the layout has no width to align in.
        if (!text.wrap && text.align == PANGO_ALIGN_CENTER) x += (r.Width() - width) / 2;
        if (!text.wrap && text.align == PANGO_ALIGN_RIGHT) x += r.Width() - width;
        // Text taller than the rectangle starts above it when centred; the clip below then trims
        // it at top and bottom.
        int y = text.vertical_centre ? r.top + (r.Height() - height) / 2 : r.top;
        cairo_save(cr_);
        Clip(r);
        SetColour(colour);
        cairo_move_to(cr_, x, y);
        pango_cairo_show_layout(cr_, layout_);
        cairo_restore(cr_);
    }

    // Two nested one-pixel rings, dark at the top and left, light at the bottom and right. The
    // order decides the corners: in each ring the light lines come later and win where they meet
    // the dark ones.
    void SunkenEdge(const Rect& r) {
        Fill(Rect{r.left, r.top, r.right, r.top + 1}, kShadow);
        Fill(Rect{r.left, r.top, r.left + 1, r.bottom}, kShadow);
        Fill(Rect{r.left + 1, r.top + 1, r.right - 1, r.top + 2}, kDarkShadow);
        Fill(Rect{r.left + 1, r.top + 1, r.left + 2, r.bottom - 1}, kDarkShadow);
        Fill(Rect{r.left, r.bottom - 1, r.right, r.bottom}, kWhite);
        Fill(Rect{r.right - 1, r.top, r.right, r.bottom}, kWhite);
        Fill(Rect{r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, kLight);
        Fill(Rect{r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, kLight);
    }

    void SetColour(uint32_t rgb) {
        cairo_set_source_rgb(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    }

    // Rectangles lie on whole pixels, so the edges come out sharp, without blending. Empty and
    // inverted ones paint nothing, which lets callers shrink a rectangle without checking it.
    void Fill(const Rect& r, uint32_t rgb) {
        if (r.Width() <= 0 || r.Height() <= 0) return;
        SetColour(rgb);
        cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
        cairo_fill(cr_);
    }

    // A one-pixel line just inside the rectangle.
    void Frame(const Rect& r, uint32_t rgb) {
        Fill(Rect{r.left, r.top, r.right, r.top + 1}, rgb);
        Fill(Rect{r.left, r.bottom - 1, r.right, r.bottom}, rgb);
        Fill(Rect{r.left, r.top, r.left + 1, r.bottom}, rgb);
        Fill(Rect{r.right - 1, r.top, r.right, r.bottom}, rgb);
    }

    void Clip(const Rect& r) {
        // Negative sizes become 0, since cairo would take them as a rectangle extending the other
        // way. An empty clip hides all further drawing until the state is restored.
        cairo_rectangle(cr_, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
        cairo_clip(cr_);
    }

    cairo_t* cr_;
    const ImageLookup& images_;
    PangoLayout* layout_;
    int pid_ = 0;
};

// Called by libpng for each piece of output; the pointer it hands back is the string Png passed to
// png_set_write_fn.
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// "<width> <height> <pixels>", each pixel 8 hexadecimal digits.
std::optional<ImagePixels> ParseImage(const std::string& reply) {
    std::istringstream in(reply);
    ImagePixels image;
    std::string hex;
    if (!(in >> image.width >> image.height >> hex) || image.width <= 0 || image.height <= 0) return std::nullopt;
    size_t count = size_t(image.width) * size_t(image.height);
    // Checking the length first means that memory is taken only for pixels the reply really
    // contains. A 2 by 1 image needs exactly 16 digits.
    if (hex.size() != count * 8) return std::nullopt;
    image.argb.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const char* digits = hex.data() + i * 8;
        // from_chars stops at the first character that is no hexadecimal digit, so the end pointer
        // shows whether all eight were read.
        if (std::from_chars(digits, digits + 8, image.argb[i], 16).ptr != digits + 8) return std::nullopt;
    }
    return image;
}

}  // namespace

// Asks the program for an image once and keeps the pixels. The pid is part of the key because two
// programs can use the same handle value for different images. The result points into the cache
// and must not be used after KeepOnly has dropped that program.
const ImagePixels* ProgramImages::Get(int pid, const std::string& image_handle) {
    if (image_handle.empty() || image_handle == "0") return nullptr;
    auto key = std::make_pair(pid, image_handle);
    if (auto it = images_.find(key); it != images_.end()) return &it->second;
    auto reply = hostce::automation::ExecuteIn(pid, "image " + image_handle);
    // Failures are not remembered, so the next picture asks again.
    if (!reply) return nullptr;
    auto image = ParseImage(*reply);
    if (!image) return nullptr;
    return &images_.emplace(key, std::move(*image)).first->second;
}

// Forgets the images of programs absent from the screen document. Images of a program still listed
// stay, whether or not a window shows them now.
void ProgramImages::KeepOnly(const Json& screen) {
    std::erase_if(images_, [&](const auto& entry) {
        for (const auto& program : screen["programs"].AsArray())
            if (program["pid"].AsInt() == entry.first.first) return false;
        return true;
    });
}

ScreenPicture::ScreenPicture(const Json& screen, const ImageLookup& images)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(screen["width"].AsInt()),
                                          int(screen["height"].AsInt()))) {
    cairo_t* cr = cairo_create(surface_);
    {
        // The inner scope ends the painter, and releases its layout, before the context it draws
        // with is destroyed.
        Painter painter(cr, images);
        painter.Screen(screen);
    }
    cairo_destroy(cr);
    // Pixel reads the surface's memory directly, so pending drawing has to be written there first.
    cairo_surface_flush(surface_);
}

ScreenPicture::~ScreenPicture() { cairo_surface_destroy(surface_); }

int ScreenPicture::Width() const { return cairo_image_surface_get_width(surface_); }
int ScreenPicture::Height() const { return cairo_image_surface_get_height(surface_); }

// The caller must keep x and y inside the picture, as nothing is checked here. The mask drops the
// top byte, which CAIRO_FORMAT_RGB24 leaves unused and undefined.
uint32_t ScreenPicture::Pixel(int x, int y) const {
    const auto* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
}

std::string ScreenPicture::Png() const {
    std::string out;
    int width = Width(), height = Height();
    std::vector<png_byte> row(size_t(width) * 3);
    // libpng reports errors by a long jump back here; nothing below it has a destructor to skip.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If png could not be made, info is null too and setjmp is not reached. A later libpng error
    // returns to this condition with a nonzero value, so both kinds of failure share one clean-up.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot make the screen's PNG");
    }
    png_set_write_fn(png, &out, AppendPng, nullptr);
    // The fastest compression: a picture is made for every change the page shows.
    png_set_compression_level(png, 1);
    // The Sub filter stores each byte as its difference from the pixel to the left, which turns
    // flat areas into runs of zeros that even the fastest level packs well.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Cairo keeps a pixel as a native 32-bit 0x00RRGGBB; PNG wants R, G, B bytes.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = Pixel(x, y);
            // The casts keep the low 8 bits: 0x123456 is written as 0x12, 0x34, 0x56.
            row[size_t(x) * 3] = png_byte(p >> 16);
            row[size_t(x) * 3 + 1] = png_byte(p >> 8);
            row[size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool ScreenPicture::WritePng(const std::filesystem::path& file, std::string* error) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << Png();
    // Closing writes out what is still buffered, so a full disk shows up in the test below. A
    // failed open is caught there as well, because the stream stays in its failed state.
    out.close();
    if (out) return true;
    *error = std::strerror(errno);
    return false;
}

}  // namespace emulator
