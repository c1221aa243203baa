// The screen's picture: the program's own images where its controls are, in both orientations;
// check marks inside their boxes; text inside its controls; windows above their owners.
#include <cairo.h>

#include <filesystem>
#include <memory>

#include <windows.h>

#include "emulator_fixture.h"
#include "hostce/gdi.h"
#include "hostce/process.h"
#include "screen_document.h"
#include "screen_layout.h"
#include "screen_picture.h"

namespace emulator_test {
namespace {

using emulator::Json;
using emulator::Rect;
using emulator::RectOf;
using emulator::ScreenPicture;

// Checks rendered screens pixel by pixel, from two sources: the emulator's PNG command, read back
// through PngFile, and ScreenPicture drawn in the test itself from a live or made-up screen
// document. The main method is comparison: pictures are drawn from documents that differ in one
// respect, and the pixels that change must lie in an expected rectangle. Tests on the live
// handheld start it first and stop it last, and take their rectangles from the screen document.
// The made-up documents come from Window and Screen and are drawn without starting a program.
constexpr uint32_t kWhite = 0xFFFFFF;

// A PNG file's pixels, 0xRRGGBB.
class PngFile {
public:
    // An unreadable file does not throw and leaves no null pointer: cairo returns a surface in an
    // error state, which Ok() detects. Check Ok() before reading sizes or pixels.
    explicit PngFile(const std::string& path)
        : surface_(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy) {}
    bool Ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(surface_.get()); }
    int Height() const { return cairo_image_surface_get_height(surface_.get()); }
    // Rows are found by the stride in bytes, because cairo may pad them, and only then indexed as
    // 32-bit pixels. The mask drops the top byte, so 0xFF123456 compares equal to 0x123456.
    // Coordinates are not checked; the caller keeps them inside Width() and Height().
    uint32_t Pixel(int x, int y) const {
        const auto* row = cairo_image_surface_get_data(surface_.get()) + y * cairo_image_surface_get_stride(surface_.get());
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }

private:
    // The deleter's type is a function pointer, so the constructor has to pass the function along
    // with the surface.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

// A window of a made-up screen document: the fields the picture reads.
Json Window(const std::string& kind, const std::string& cls, int id, const std::string& text, Rect rect, uint32_t style,
            std::vector<Json> children = {}) {
    Json w;
    // The handle is derived from the id and written as decimal text: id 1 gives 65536 + 4,
    // "65540".
    w.Set("hwnd", std::to_string(0x10000 + id * 4)).Set("kind", kind).Set("class", cls).Set("id", id).Set("text", text);
    w.Set("rect", Json().Set("left", rect.left).Set("top", rect.top).Set("right", rect.right).Set("bottom", rect.bottom));
    // A check state of -1 is neither 0 nor 1, the values the check box test reads for unchecked
    // and checked.
    w.Set("style", style).Set("ex_style", 0).Set("visible", true).Set("enabled", true).Set("checked", -1);
    w.Set("entries", Json::MakeArray()).Set("selection", -1);
    w.Set("children", Json(Json::Array(children.begin(), children.end())));
    return w;
}
// Builds a portrait screen with a single program. The order of the vector is the stacking order,
// so a window listed earlier covers the later ones.
Json Screen(std::vector<Json> windows_front_first) {
    Json program = Json().Set("pid", 1).Set("name", "Made-up");
    program.Set("windows", Json(Json::Array(windows_front_first.begin(), windows_front_first.end())));
    return Json().Set("width", 480).Set("height", 640).Set("programs", Json(Json::Array{program}));
}

// Pixels where two pictures of the same size differ.
std::vector<std::pair<int, int>> Differences(const ScreenPicture& a, const ScreenPicture& b) {
    std::vector<std::pair<int, int>> out;
    // The bounds come from the first picture alone, hence the rule that both have the same size.
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) out.emplace_back(x, y);
    return out;
}

class ScreenPictureTest : public EmulatorTest {
protected:
    // TAGWRIGHT_DEVICE must be set by the time this is called, since a path cannot be made from
    // the null that getenv returns otherwise.
    std::string PngPath() const { return (std::filesystem::path(std::getenv("TAGWRIGHT_DEVICE")) / "screen.png").string(); }
};

// The expected pixels are read straight from the program's resources in this process, while the
// actual ones pass through the whole screen command and a PNG file.
TEST_F(ScreenPictureTest, TheMainStatusDialogsImagesShowTheirResourcePixelsInBothOrientations) {
    StartedHandheld();
    HBITMAP logo = LoadBitmapW(hostce::kMainModule, MAKEINTRESOURCEW(139));
    HICON icon = LoadIconW(hostce::kMainModule, MAKEINTRESOURCEW(101));
    auto logo_pixels = hostce::DescribeBitmap(logo);
    auto icon_pixels = hostce::DescribeIcon(icon);
    // Both descriptions are dereferenced in the loops below, so the test has to end here if either
    // is empty.
    ASSERT_TRUE(logo_pixels && icon_pixels);
    // Each row: the orientation, the picture's size, and where the logo's and the icon's
    // statics are in the main status dialog's layout for it.
    struct Row {
        const char* orientation;
        int width, height;
        int logo_left, logo_top, icon_left, icon_top;
    };
    // Portrait must stay first: the handheld is turned once, on reaching the row that is wider
    // than high, and is never turned back.
    const Row rows[] = {
        {"portrait", 480, 640, 98, 26, 84, 122},
        {"landscape", 640, 480, 0, 26, 288, 42},
    };
    for (const auto& row : rows) {
        if (row.width > row.height) Ok({"turn"});
        // The document and the PNG come from two commands with nothing between them that changes
        // the screen, so the rectangles read here apply to the picture.
        Json screen = Ok({"screen"})["screen"];
        Ok({"screen", "--png", PngPath()});
        PngFile png(PngPath());
        ASSERT_TRUE(png.Ok()) << row.orientation;
        ASSERT_EQ(row.width, png.Width()) << row.orientation;
        ASSERT_EQ(row.height, png.Height()) << row.orientation;
        const Json* logo_static = FindControl(screen, 1065);
        const Json* icon_static = FindControl(screen, 1066);
        ASSERT_TRUE(logo_static && icon_static) << row.orientation;
        Rect logo_rect = RectOf((*logo_static)["rect"]), icon_rect = RectOf((*icon_static)["rect"]);
        EXPECT_EQ(row.logo_left, logo_rect.left) << row.orientation;
        EXPECT_EQ(row.logo_top, logo_rect.top) << row.orientation;
        EXPECT_EQ(row.icon_left, icon_rect.left) << row.orientation;
        EXPECT_EQ(row.icon_top, icon_rect.top) << row.orientation;
        // Mismatches are summed, so a misplaced image gives one failure with a count instead of
        // one for each pixel.
        int wrong = 0;
        for (int y = 0; y < logo_pixels->height; ++y)
            for (int x = 0; x < logo_pixels->width; ++x)
                wrong += png.Pixel(logo_rect.left + x, logo_rect.top + y) != logo_pixels->pixels[size_t(y * logo_pixels->width + x)];
        EXPECT_EQ(0, wrong) << row.orientation << ": logo pixels that differ from the bitmap resource";
        wrong = 0;
        for (int y = 0; y < icon_pixels->height; ++y)
            for (int x = 0; x < icon_pixels->width; ++x) {
                // The mask and the colours share this row-by-row index: in an icon 32 pixels wide,
                // x 3 in row 2 is entry 67.
                size_t i = size_t(y * icon_pixels->width + x);
                // Where the icon's mask is transparent the dialog's white shows.
                uint32_t expected = icon_pixels->transparent[i] ? kWhite : icon_pixels->pixels[i];
                wrong += png.Pixel(icon_rect.left + x, icon_rect.top + y) != expected;
            }
        EXPECT_EQ(0, wrong) << row.orientation << ": icon pixels that differ from the icon resource";
    }
    // The bitmap belongs to the caller and is deleted here; an icon from LoadIconW is shared and
    // is not destroyed.
    DeleteObject(logo);
    Ok({"stop"});
}

TEST_F(ScreenPictureTest, ACheckedAndAnUncheckedCheckBoxDifferExactlyInsideTheBox) {
    StartedHandheld();
    // Each call takes a new document and draws it at once. The images end with the lambda while
    // the picture lives on, so ScreenPicture has to finish with the lookup in its constructor.
    auto picture = [] {
        Json screen = Ok({"screen"})["screen"];
        emulator::ProgramImages images;
        return std::make_pair(screen, std::make_unique<ScreenPicture>(screen, images.Lookup()));
    };
    auto [before_screen, before] = picture();
    // The starting state is pinned so that the tap is known to go from unchecked to checked.
    ASSERT_EQ(0, (*FindControl(before_screen, 1056))["checked"].AsInt());
    Ok({"tap", "1056"});  // "Start minimized"
    auto [after_screen, after] = picture();
    ASSERT_EQ(1, (*FindControl(after_screen, 1056))["checked"].AsInt());
    // The label lies outside this rectangle, so a label that moved or was redrawn differently
    // would fail the loop below.
    Rect box = emulator::CheckBoxRect(RectOf((*FindControl(after_screen, 1056))["rect"]));
    auto differences = Differences(*before, *after);
    // Without a minimum the loop below would pass on two identical pictures.
    EXPECT_GE(differences.size(), 10u) << "the check mark is missing";
    for (auto [x, y] : differences) EXPECT_TRUE(box.Contains(x, y)) << "a change outside the box at " << x << ", " << y;
    Ok({"stop"});
}

// Texts emptied everywhere in a screen document.
void WithoutTexts(Json* window) {
    window->Set("text", "");
    Json children = Json::MakeArray();
    // Each child is taken by value, emptied with its own children, and pushed onto a new array in
    // the same order; the new array then replaces the old one.
    for (auto child : (*window)["children"].AsArray()) {
        WithoutTexts(&child);
        children.Push(child);
    }
    window->Set("children", children);
}

TEST_F(ScreenPictureTest, TextIsDrawnInsideItsControlAndNowhereOutsideTheWindows) {
    const std::string long_text = "A text far too long for its control, which wraps and runs past its bottom edge";
    // Controls of every kind that shows a text, each with a text it can hardly hold.
    Rect dialog_rect{40, 200, 440, 420};
    // The rectangles are in screen coordinates, lie inside the dialog and stay at least 5 pixels
    // apart, so text that runs over an edge lands in a gap first and is not credited to a
    // neighbour.
    std::vector<Json> controls = {
        Window("window", "Static", 1, "Left", {50, 210, 150, 230}, SS_LEFT),
        Window("window", "Static", 2, "Centre", {160, 210, 260, 230}, SS_CENTER),
        Window("window", "Static", 3, "Right", {270, 210, 430, 230}, SS_RIGHT),
        Window("window", "Static", 4, long_text, {50, 235, 200, 265}, SS_LEFT),
        Window("window", "Static", 5, long_text, {210, 235, 430, 250}, SS_LEFTNOWORDWRAP),
        Window("window", "Button", 6, long_text, {50, 270, 150, 300}, BS_PUSHBUTTON | BS_MULTILINE),
        Window("window", "Button", 7, long_text, {160, 270, 300, 290}, BS_AUTOCHECKBOX),
        Window("window", "Button", 8, "Group", {310, 270, 430, 330}, BS_GROUPBOX),
        Window("window", "Edit", 9, long_text + "\r\nand a second line\r\nand a third", {50, 305, 200, 345},
               ES_MULTILINE | ES_READONLY | WS_BORDER),
        Window("window", "ComboBox", 10, long_text, {210, 305, 300, 326}, CBS_DROPDOWNLIST),
    };
    Json dialog = Window("dialog", "#32770", 0, "", dialog_rect, WS_POPUP, controls);
    // This document has to be built before the next line empties the dialog's texts.
    Json with_text = Screen({dialog});
    WithoutTexts(&dialog);
    Json without_text = Screen({dialog});
    ScreenPicture drawn(with_text, {}), blank(without_text, {});

    // Borders, boxes and backgrounds are the same in both pictures and cancel out, which leaves
    // only the pixels of the texts.
    auto differences = Differences(drawn, blank);
    std::vector<int> inside(controls.size());
    for (auto [x, y] : differences) {
        bool in_a_control = false;
        for (size_t i = 0; i < controls.size(); ++i)
            if (RectOf(controls[i]["rect"]).Contains(x, y)) {
                ++inside[i];
                in_a_control = true;
            }
        EXPECT_TRUE(in_a_control) << "text drawn outside its control at " << x << ", " << y;
    }
    // A picture that draws no text at all would pass the check above, so each control must also
    // show some.
    for (size_t i = 0; i < controls.size(); ++i)
        EXPECT_GT(inside[i], 0) << "no text drawn in control " << controls[i]["id"].AsInt();
    int outside = 0;
    // Rows above the taskbar's lower edge are skipped, as they need not have the desktop's colour.
    for (int y = emulator::kTaskbarHeight; y < drawn.Height(); ++y)
        for (int x = 0; x < drawn.Width(); ++x)
            if (!dialog_rect.Contains(x, y)) outside += drawn.Pixel(x, y) != emulator::kDesktopColour;
    EXPECT_EQ(0, outside) << "pixels drawn outside the dialog";
}

TEST_F(ScreenPictureTest, AMessageBoxIsDrawnAboveItsOwner) {
    Rect box_rect{16, 240, 464, 400};
    // The button surrounds the box's rectangle and the label crosses it from side to side, so an
    // owner drawn on top would change pixels inside the box.
    Json owner = Window("dialog", "#32770", 0, "", {0, 26, 480, 614}, WS_POPUP,
                        {Window("window", "Button", 1051, "Settings", {14, 220, 466, 440}, BS_PUSHBUTTON),
                         Window("window", "Static", 1053, "Tagwright", {0, 300, 480, 340}, SS_CENTER)});
    Json box = Window("message box", "#32770", 0, "", box_rect, WS_POPUP | WS_CAPTION,
                      {Window("window", "Static", 0xFFFF, "ERROR configuring power level of module",
                              {32, 256, 448, 336}, SS_LEFT),
                       Window("window", "Button", IDOK, "OK", {192, 352, 288, 384}, BS_PUSHBUTTON)});
    box.Set("foreground", true);
    // The box is listed first because the front window comes first. The two single pictures give
    // the expected pixels: the box alone inside its rectangle, the owner alone elsewhere.
    ScreenPicture both(Screen({box, owner}), {}), box_alone(Screen({box}), {}), owner_alone(Screen({owner}), {});
    int box_wrong = 0, owner_wrong = 0;
    for (int y = emulator::kTaskbarHeight; y < both.Height(); ++y)
        for (int x = 0; x < both.Width(); ++x) {
            if (box_rect.Contains(x, y)) box_wrong += both.Pixel(x, y) != box_alone.Pixel(x, y);
            else owner_wrong += both.Pixel(x, y) != owner_alone.Pixel(x, y);
        }
    EXPECT_EQ(0, box_wrong) << "pixels of the box hidden by its owner";
    EXPECT_EQ(0, owner_wrong) << "pixels of the owner changed outside the box";
}

}  // namespace
}  // namespace emulator_test
