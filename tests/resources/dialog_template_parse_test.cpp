// ParseDialogTemplate on extended templates and on malformed bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "hostce/dialog_template.h"
#include "hostce/utf.h"

namespace {

// Writes template bytes as the resource compiler lays them out.
class Bytes {
public:
    Bytes& U8(uint8_t v) { data_.push_back(v); return *this; }
    Bytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    Bytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    Bytes& Text(const char16_t* s) {
        for (; *s; ++s) U16(*s);
        return U16(0);
    }
    Bytes& Ordinal(uint16_t v) { return U16(0xFFFF).U16(v); }
    Bytes& Align4() {
        while (data_.size() % 4) U8(0);
        return *this;
    }
    const std::vector<uint8_t>& data() const { return data_; }

private:
    std::vector<uint8_t> data_;
};

// An extended template with a menu ordinal, a class name, a font with weight, italic and
// character set, and two controls: a button with text and creation data, and a progress bar
// named by class text whose title is an ordinal.
std::vector<uint8_t> ExtendedTemplate() {
    Bytes b;
    b.U16(1).U16(0xFFFF).U32(77).U32(0x00000100).U32(0x80C80040).U16(2);
    b.U16(5).U16(6).U16(160).U16(150);
    b.Ordinal(300).Text(u"MyDialogClass").Text(u"Caption");
    b.U16(9).U16(700).U8(1).U8(1).Text(u"Tahoma");
    b.Align4().U32(11).U32(0x4).U32(0x50010000).U16(1).U16(2).U16(30).U16(14).U32(1001);
    b.Ordinal(0x80).Text(u"OK").U16(3).U8(0xAA).U8(0xBB).U8(0xCC);
    b.Align4().U32(0).U32(0).U32(0x50800001).U16(4).U16(20).U16(100).U16(10).U32(0xFFFFFFFF);
    b.Text(u"msctls_progress32").Ordinal(137).U16(0);
    return b.data();
}

TEST(DialogTemplateParse, ExtendedTemplateFieldsAndControls) {
    auto bytes = ExtendedTemplate();
    hostce::DialogTemplate t;
    ASSERT_TRUE(hostce::ParseDialogTemplate(bytes.data(), bytes.size(), &t));
    EXPECT_TRUE(t.extended);
    EXPECT_EQ(t.help_id, 77u);
    EXPECT_EQ(t.ex_style, 0x100u);
    EXPECT_EQ(t.style, 0x80C80040u);
    EXPECT_EQ((std::vector<int>{t.x, t.y, t.cx, t.cy}), (std::vector<int>{5, 6, 160, 150}));
    EXPECT_EQ(t.menu.ordinal, 300);
    EXPECT_EQ(hostce::ToUtf8(t.window_class.name), "MyDialogClass");
    EXPECT_EQ(hostce::ToUtf8(t.title), "Caption");
    EXPECT_EQ(t.point_size, 9);
    EXPECT_EQ(t.weight, 700);
    EXPECT_EQ(t.italic, 1);
    EXPECT_EQ(t.charset, 1);
    EXPECT_EQ(hostce::ToUtf8(t.typeface), "Tahoma");
    ASSERT_EQ(t.items.size(), 2u);

    const auto& button = t.items[0];
    EXPECT_EQ(button.help_id, 11u);
    EXPECT_EQ(button.ex_style, 0x4u);
    EXPECT_EQ(button.style, 0x50010000u);
    EXPECT_EQ((std::vector<int>{button.x, button.y, button.cx, button.cy}), (std::vector<int>{1, 2, 30, 14}));
    EXPECT_EQ(button.id, 1001u);
    EXPECT_EQ(button.window_class.ordinal, 0x80);
    EXPECT_EQ(hostce::ToUtf8(button.title.name), "OK");
    EXPECT_EQ(button.creation_data, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));

    const auto& bar = t.items[1];
    EXPECT_EQ(bar.id, 0xFFFFFFFFu);  // 32-bit ids in extended templates
    EXPECT_EQ(hostce::ToUtf8(bar.window_class.name), "msctls_progress32");
    EXPECT_EQ(bar.title.ordinal, 137);
    EXPECT_TRUE(bar.creation_data.empty());
}

// A standard template whose controls start on 4-byte boundaries after odd-length texts.
TEST(DialogTemplateParse, StandardTemplateAlignsEachControl) {
    Bytes b;
    b.U32(0x40000000).U32(0).U16(2).U16(0).U16(0).U16(50).U16(40);
    b.U16(0).U16(0).Text(u"T");  // no menu, no class, a one-character title; no font
    b.Align4().U32(0x50000000).U32(0).U16(1).U16(1).U16(10).U16(10).U16(7).Ordinal(0x82).Text(u"ab").U16(0);
    b.Align4().U32(0x50000001).U32(0).U16(2).U16(2).U16(20).U16(20).U16(8).Ordinal(0x81).U16(0).U16(0);
    hostce::DialogTemplate t;
    ASSERT_TRUE(hostce::ParseDialogTemplate(b.data().data(), b.data().size(), &t));
    EXPECT_EQ(t.point_size, 0);
    EXPECT_TRUE(t.typeface.empty());
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[0].id, 7u);
    EXPECT_EQ(hostce::ToUtf8(t.items[0].title.name), "ab");
    EXPECT_EQ(t.items[1].id, 8u);
    EXPECT_EQ(t.items[1].style, 0x50000001u);
    EXPECT_EQ(t.items[1].window_class.ordinal, 0x81);
}

TEST(DialogTemplateParse, EveryTruncationIsRejected) {
    auto bytes = ExtendedTemplate();
    // The same template, also from the compiled resources: a page with fifteen controls.
    HRSRC page = FindResourceW(nullptr, MAKEINTRESOURCEW(1200), RT_DIALOG);
    ASSERT_NE(page, nullptr);
    auto* compiled = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, page)));
    std::vector<std::vector<uint8_t>> templates = {
        bytes, std::vector<uint8_t>(compiled, compiled + SizeofResource(nullptr, page))};
    for (const auto& full : templates) {
        for (size_t length = 0; length < full.size(); ++length) {
            // A copy of exactly `length` bytes, so that the sanitizer sees any read past it.
            std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(length));
            hostce::DialogTemplate t;
            t.title = u"untouched";
            EXPECT_FALSE(hostce::ParseDialogTemplate(cut.data(), cut.size(), &t)) << "length " << length;
            EXPECT_EQ(hostce::ToUtf8(t.title), "untouched") << "length " << length;
        }
    }
}

TEST(DialogTemplateParse, MalformedTemplatesAreRejected) {
    // Rows: what is wrong, and the bytes.
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto too_many_controls = Bytes().U32(0).U32(0).U16(0xFFFF).U16(0).U16(0).U16(1).U16(1).U16(0).U16(0).U16(0);
    auto unterminated_face = Bytes().U32(0x40).U32(0).U16(0).U16(0).U16(0).U16(1).U16(1).U16(0).U16(0).U16(0)
                                 .U16(8).U16(u'A').U16(u'B');
    auto creation_data_past_end = ExtendedTemplate();
    creation_data_past_end.resize(creation_data_past_end.size() - 2);  // drops the last control's data count
    const Row rows[] = {
        {"empty", {}},
        {"a control count that cannot fit", too_many_controls.data()},
        {"a typeface without terminator", unterminated_face.data()},
        {"the last control cut short", creation_data_past_end},
    };
    for (const auto& row : rows) {
        hostce::DialogTemplate t;
        EXPECT_FALSE(hostce::ParseDialogTemplate(row.bytes.data(), row.bytes.size(), &t)) << row.what;
    }
    EXPECT_FALSE(hostce::ParseDialogTemplate(nullptr, 10, nullptr));
}

}  // namespace
