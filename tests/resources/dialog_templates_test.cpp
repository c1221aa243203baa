// Every dialog template of the program, loaded from its compiled resources and parsed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "hostce/dialog_template.h"
#include "hostce/process.h"
#include "hostce/resources.h"
#include "hostce/utf.h"
#include "resource.h"

namespace {

// One control: id (0xFFFF for -1), class, style, position and size in dialog units, and the
// ordinal of the bitmap or icon a picture shows (0: the control's text is empty).
struct Item {
    // Wide enough for the 32-bit ids of the parsed items. These are standard templates, so -1 is
    // expected as 0xFFFF, not sign-extended to 0xFFFFFFFF.
    uint32_t id;
    // Must be written in upper case, because ClassName upper-cases the parsed name and the
    // comparison is by exact text.
    const char* window_class;
    uint32_t style;
    int x, y, cx, cy;
    // Nonzero values become a title such as "#1201" in Expected, and are looked up as resources by
    // the second test.
    uint16_t image;
};

// One template: its style, extended style, size, caption and controls in template order.
// Every template uses the 8-point "MS Sans Serif" font and sits at 0, 0.
struct Dialog {
    uint16_t id;
    uint32_t style;
    uint32_t ex_style;
    int cx, cy;
    const char* caption;
    // The order counts: the parsed controls are compared with these position by position.
    std::vector<Item> items;
};

// Both tests loop over this table, so a dialog is covered only once it has a row here. The styles
// all include 0x40 (DS_SETFONT), without which a template carries no font fields for the first
// test to check.
const std::vector<Dialog> kDialogs = {
    {IDD_GOOD_READ, 0x80000048, 0, 141, 51, "", {{0xFFFF, "STATIC", 0x5000000E, 0, 0, 141, 51, IDB_SCAN_OK}}},
    {IDD_BAD_READ, 0x80000048, 0, 141, 51, "", {{0xFFFF, "STATIC", 0x5000000E, 0, 0, 141, 51, IDB_SCAN_FAILED}}},
    {IDD_SPLASH, 0x80800040, 0, 147, 73, "",
     {{0xFFFF, "STATIC", 0x5000000E, 25, 2, 187, 50, IDB_LOGO},
      {1004, "STATIC", 0x50020001, 7, 30, 133, 16, 0},
      {1003, "MSCTLS_PROGRESS32", 0x50800001, 15, 51, 117, 14, 0}}},
    {IDD_MAIN, 0x80C90040, 0x01000000, 160, 218, "",
     {{1065, "STATIC", 0x5000000E, 33, 0, 187, 30, IDB_LOGO},
      {1066, "STATIC", 0x50000003, 27, 30, 21, 20, IDI_TAGWRIGHT},
      {1053, "STATIC", 0x50020000, 50, 30, 100, 10, 0},
      {1054, "STATIC", 0x50020000, 50, 40, 100, 8, 0},
      {1055, "BUTTON", 0x50012103, 11, 52, 140, 20, 0},
      {1056, "BUTTON", 0x50012103, 11, 73, 140, 20, 0},
      {1051, "BUTTON", 0x50012000, 2, 100, 76, 37, 0},
      {1052, "BUTTON", 0x50012000, 80, 100, 76, 37, 0},
      {1058, "STATIC", 0x50020002, 0, 142, 68, 8, 0},
      {1057, "STATIC", 0x50020000, 69, 142, 90, 8, 0},
      {1060, "STATIC", 0x50020002, 0, 150, 68, 8, 0},
      {1059, "STATIC", 0x50020000, 69, 150, 90, 8, 0},
      {1062, "STATIC", 0x50020002, 0, 158, 68, 8, 0},
      {1061, "STATIC", 0x50020000, 69, 158, 90, 8, 0},
      {1064, "STATIC", 0x50020002, 0, 166, 68, 8, 0},
      {1063, "STATIC", 0x50020000, 69, 166, 90, 8, 0}}},
    {IDD_SHEET_HOST, 0x80C80040, 0, 160, 150, "RFID Setup", {}},
    {IDD_PAGE_BUTTON, 0x40008040, 0, 300, 300, "",
     {{1202, "STATIC", 0x50000103, 15, 12, 21, 20, 1201},
      {1204, "STATIC", 0x50000103, 75, 12, 21, 20, 1203},
      {1206, "STATIC", 0x50000103, 135, 12, 21, 20, 1205},
      {1208, "STATIC", 0x50000103, 195, 12, 21, 20, 1207},
      {1209, "BUTTON", 0x50020109, 21, 39, 20, 18, 0},
      {1210, "BUTTON", 0x50000109, 81, 39, 20, 18, 0},
      {1211, "BUTTON", 0x50000109, 141, 39, 20, 18, 0},
      {1212, "BUTTON", 0x50000109, 201, 39, 20, 18, 0},
      {1213, "BUTTON", 0x50020307, 3, 0, 236, 73, 0},
      {1220, "BUTTON", 0x50000007, 3, 75, 117, 80, 0},
      {1214, "BUTTON", 0x50010103, 12, 88, 105, 12, 0},
      {1215, "BUTTON", 0x50010103, 12, 100, 105, 12, 0},
      {1221, "BUTTON", 0x50000007, 123, 75, 116, 80, 0},
      {1216, "BUTTON", 0x50010103, 132, 88, 105, 12, 0},
      {1217, "BUTTON", 0x50010103, 132, 100, 105, 12, 0}}},
    {IDD_PAGE_TEST, 0x40008040, 0, 300, 300, "",
     {{1303, "BUTTON", 0x50010000, 152, 6, 84, 32, 0},
      {1306, "STATIC", 0x50020000, 11, 27, 210, 13, 0},
      {1304, "EDIT", 0x50800844, 3, 40, 236, 114, 0}}},
    {IDD_PAGE_SCAN_TIME, 0x40008040, 0, 300, 300, "",
     {{1401, "STATIC", 0x50020002, 5, 16, 141, 13, 0},
      {1402, "COMBOBOX", 0x50210003, 152, 6, 72, 35, 0},
      {1405, "STATIC", 0x50020002, 5, 53, 141, 13, 0},
      {1406, "COMBOBOX", 0x50210003, 152, 43, 72, 35, 0}}},
    {IDD_PAGE_FORMAT, 0x40008040, 0, 170, 150, "",
     {{1508, "STATIC", 0x50020002, 6, 16, 45, 13, 0},
      {1501, "COMBOBOX", 0x50210403, 54, 6, 197, 35, 0},
      {1502, "STATIC", 0x50020002, 6, 53, 45, 13, 0},
      {1503, "COMBOBOX", 0x50210403, 54, 43, 112, 35, 0},
      {1504, "STATIC", 0x50020002, 6, 91, 45, 13, 0},
      {1505, "COMBOBOX", 0x50210403, 54, 81, 112, 35, 0},
      {1506, "STATIC", 0x50020002, 6, 128, 45, 13, 0},
      {1507, "COMBOBOX", 0x50210403, 54, 118, 112, 35, 0}}},
};

// The predefined classes a template may name by ordinal.
std::string ClassName(const hostce::NameOrOrdinal& c) {
    // The position in this array is the mapping: entry 0 stands for ordinal 0x80 and entry 5 for
    // 0x85, so the order must not change.
    static const char* const kOrdinals[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    // For example, 0x82 gives index 2, "STATIC".
    if (c.ordinal >= 0x80 && c.ordinal <= 0x85) return kOrdinals[c.ordinal - 0x80];
    // An ordinal outside the range stays visible in the failure text: 0x90 becomes "#144", which
    // matches no class in the table.
    if (c.ordinal) return "#" + std::to_string(c.ordinal);
    std::string name = hostce::ToUtf8(c.name);
    // Windows ignores case in class names, so a template's spelling should not matter. The cast
    // keeps bytes of 0x80 and above from reaching toupper as negative values, which is undefined.
    for (auto& ch : name) ch = char(toupper(static_cast<unsigned char>(ch)));
    return name;
}

std::string Hex(uint32_t v) {
    char text[16];
    // Needs 11 bytes: "0x", eight digits and the terminator.
    snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Table rows and parsed controls both pass through this one format, so equal lines mean equal
// fields. The splash progress bar reads "id 1003 MSCTLS_PROGRESS32 0x50800001 at 15,51 117x14
// title ''".
std::string Describe(uint32_t id, const std::string& cls, uint32_t style, int x, int y, int cx, int cy,
                     const std::string& title) {
    return "id " + std::to_string(id) + " " + cls + " " + Hex(style) + " at " + std::to_string(x) + "," +
           std::to_string(y) + " " + std::to_string(cx) + "x" + std::to_string(cy) + " title '" + title + "'";
}

std::vector<std::string> Expected(const Dialog& d) {
    std::vector<std::string> lines;
    for (const auto& i : d.items)
        lines.push_back(Describe(i.id, i.window_class, i.style, i.x, i.y, i.cx, i.cy,
                                 i.image ? "#" + std::to_string(i.image) : ""));
    return lines;
}

std::vector<std::string> Actual(const hostce::DialogTemplate& t) {
    std::vector<std::string> lines;
    for (const auto& i : t.items) {
        // A nonzero ordinal wins over the name and is written in the same "#" form that Expected
        // uses for images.
        std::string title = i.title.ordinal ? "#" + std::to_string(i.title.ordinal) : hostce::ToUtf8(i.title.name);
        lines.push_back(Describe(i.id, ClassName(i.window_class), i.style, i.x, i.y, i.cx, i.cy, title));
        // The table has no columns for the extended style and creation data, so they are checked
        // here. These have to be EXPECT checks: ASSERT macros return without a value and do not
        // compile in a function that returns a vector.
        EXPECT_EQ(i.ex_style, 0u) << lines.back();
        EXPECT_TRUE(i.creation_data.empty()) << lines.back();
    }
    return lines;
}

// Puts one control on a line, so that the two lists in a failure message can be compared by eye.
std::string Join(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += "  " + l + "\n";
    return all;
}

TEST(DialogTemplates, EachLoadsFromTheProgramsResourcesAsLaidOut) {
    for (const auto& d : kDialogs) {
        SCOPED_TRACE("dialog " + std::to_string(d.id));
        // A null module means the running executable, so the dialogs must be linked into the test
        // binary itself.
        HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(d.id), RT_DIALOG);
        // A failed ASSERT leaves the whole test, so the dialogs after this one go unchecked in
        // that run.
        ASSERT_NE(found, nullptr);
        // Through the program's instance handle too: the same resource.
        EXPECT_EQ(FindResourceW(hostce::kMainModule, MAKEINTRESOURCEW(d.id), RT_DIALOG), found);
        HGLOBAL loaded = LoadResource(nullptr, found);
        // The pointer refers to the module's own resource data: it stays valid while the module is
        // loaded and is not freed.
        const void* bytes = LockResource(loaded);
        DWORD size = SizeofResource(nullptr, found);
        ASSERT_NE(bytes, nullptr);
        // The length worked out from the pointer alone must agree with the one Windows reports
        // when the pointer is at the resource's start.
        EXPECT_EQ(hostce::ResourceBytesFrom(bytes), size);

        hostce::DialogTemplate t;
        ASSERT_TRUE(hostce::ParseDialogTemplate(bytes, size, &t));
        EXPECT_FALSE(t.extended);
        // Compared as hex text so that a mismatch prints in the same notation as the table.
        EXPECT_EQ(Hex(t.style), Hex(d.style));
        EXPECT_EQ(Hex(t.ex_style), Hex(d.ex_style));
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ((std::vector<int>{t.x, t.y, t.cx, t.cy}), (std::vector<int>{0, 0, d.cx, d.cy}));
        EXPECT_EQ(hostce::ToUtf8(t.title), d.caption);
        EXPECT_EQ(t.menu.ordinal, 0);
        EXPECT_TRUE(t.menu.name.empty());
        EXPECT_EQ(t.window_class.ordinal, 0);
        EXPECT_TRUE(t.window_class.name.empty());
        EXPECT_EQ(t.point_size, 8);
        EXPECT_EQ(hostce::ToUtf8(t.typeface), "MS Sans Serif");
        auto expected = Expected(d), actual = Actual(t);
        // Comparing whole lists also catches a missing, extra or reordered control.
        EXPECT_EQ(actual, expected) << "expected:\n" << Join(expected) << "actual:\n" << Join(actual);
    }
}

// Looks up the table's image ordinals, not the parsed ones; the test above is what ties the table
// to the templates.
TEST(DialogTemplates, EveryPictureTheTemplatesNameExists) {
    for (const auto& d : kDialogs) {
        for (const auto& i : d.items) {
            if (!i.image) continue;
            SCOPED_TRACE("dialog " + std::to_string(d.id) + " control " + std::to_string(i.id));
            // The low five bits hold the kind of static control, and the mask drops flags above
            // them: 0x50000103 gives 3, an icon, while 0x5000000E gives 0x0E, a bitmap.
            bool icon = (i.style & 0x1F) == 0x03;  // SS_ICON, else SS_BITMAP
            // An icon's ordinal names its group resource; the single images inside are stored
            // separately as RT_ICON under their own ids.
            EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(i.image), icon ? RT_GROUP_ICON : RT_BITMAP), nullptr);
        }
    }
}

}  // namespace
