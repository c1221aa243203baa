// The program's version resource: fixed fields and the strings of block "040904b0".
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <windows.h>

#include "hostce/utf.h"

namespace {

// One node of the version tree: its key, value bytes and children (as VerQueryValue walks it).
struct Node {
    // Stored without its terminating zero, so it compares directly with a literal.
    std::u16string key;
    // Holds just the value's own bytes; the padding that aligns the next part is left out.
    std::vector<uint8_t> value;
    uint16_t type = 0;  // 1: the value is text
    std::vector<Node> children;
};

// Little-endian and read byte by byte, so `p` needs no alignment: bytes BD 04 give 0x04BD.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads the node at `at`, within `end`; false when the lengths do not fit.
bool ReadNode(const uint8_t* base, size_t at, size_t end, Node* node, size_t* next) {
    if (at + 6 > end) return false;
    // The first length spans the whole node with its children; the second covers the value alone.
    size_t length = U16(base + at), value_length = U16(base + at + 2);
    node->type = U16(base + at + 4);
    if (length < 6 || at + length > end) return false;
    size_t pos = at + 6;
    for (; pos + 2 <= at + length && U16(base + pos); pos += 2) node->key += char16_t(U16(base + pos));
    // Skips the terminator, then rounds up to a multiple of 4 counted from `base`. The root's
    // 15-character key ends at 6 + 30 = 36, so its value starts at 40.
    pos = (pos + 2 + 3) & ~size_t(3);
    // A text value states its length in 16-bit characters, any other in bytes.
    size_t value_bytes = node->type == 1 ? value_length * 2 : value_length;
    if (pos + value_bytes > at + length) return false;
    node->value.assign(base + pos, base + pos + value_bytes);
    pos = (pos + value_bytes + 3) & ~size_t(3);
    // Children are bounded by this node's end, not the resource's. A length under 6 is refused, so
    // the loop moves forward with each child.
    while (pos < at + length) {
        Node child;
        size_t after;
        if (!ReadNode(base, pos, at + length, &child, &after)) return false;
        node->children.push_back(std::move(child));
        pos = (after + 3) & ~size_t(3);
    }
    *next = at + length;
    return true;
}

// Drops trailing zeros, so a value compares equal with or without its stored terminator.
std::string Text(const std::vector<uint8_t>& value) {
    std::u16string text;
    for (size_t i = 0; i + 1 < value.size(); i += 2) text += char16_t(U16(&value[i]));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return hostce::ToUtf8(text);
}

// The result points into `node`, so the tree must outlive it.
const Node* Child(const Node& node, const char16_t* key) {
    for (const auto& c : node.children)
        if (c.key == key) return &c;
    return nullptr;
}

TEST(Version, CarriesTheProgramsVersionAndNames) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_VERSION);
    ASSERT_NE(found, nullptr);
    auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    Node root;
    size_t next;
    ASSERT_TRUE(ReadNode(bytes, 0, SizeofResource(nullptr, found), &root, &next));
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");

    // The fixed part: signature, structure version, file and product versions, flags, OS,
    // type, subtype, date.
    ASSERT_EQ(root.value.size(), 52u);
    // Joins two 16-bit halves, low half first: field 3 is bytes 12 to 15.
    auto field = [&](size_t i) { return uint32_t(U16(&root.value[i * 4])) | uint32_t(U16(&root.value[i * 4 + 2])) << 16; };
    EXPECT_EQ(field(0), 0xFEEF04BDu);
    EXPECT_EQ((std::vector<uint32_t>{field(2), field(3), field(4), field(5)}),
              (std::vector<uint32_t>{0x00010000, 0x00030000, 0x00010000, 0x00030000}));  // 1.0.3.0 twice
    EXPECT_EQ(field(9), 1u);  // VFT_APP

    const Node* strings = Child(root, u"StringFileInfo");
    ASSERT_NE(strings, nullptr);
    const Node* block = Child(*strings, u"040904b0");
    ASSERT_NE(block, nullptr);
    std::map<std::string, std::string> values;
    for (const auto& v : block->children) values[hostce::ToUtf8(v.key)] = Text(v.value);
    const std::map<std::string, std::string> kExpected = {
        {"FileDescription", "Tagwright Keyboard Wedge"}, {"InternalName", "Tagwright"},
        {"OriginalFilename", "Tagwright.exe"},           {"ProductName", "Tagwright Application"},
        {"FileVersion", "1, 0, 3, 0"},                    {"ProductVersion", "1, 0, 3, 0"},
    };
    // A missing key reads as an empty string here, so an absent entry fails the comparison; the
    // two checks below rely on this too.
    for (const auto& [key, value] : kExpected) EXPECT_EQ(values[key], value) << key;
    EXPECT_FALSE(values["CompanyName"].empty());
    EXPECT_FALSE(values["LegalCopyright"].empty());

    const Node* var = Child(root, u"VarFileInfo");
    ASSERT_NE(var, nullptr);
    const Node* translation = Child(*var, u"Translation");
    ASSERT_NE(translation, nullptr);
    ASSERT_EQ(translation->value.size(), 4u);
    // The pair repeats the block's name: 0x0409 is the language, and 1200 is 0x04b0.
    EXPECT_EQ(U16(&translation->value[0]), 0x0409);
    EXPECT_EQ(U16(&translation->value[2]), 1200);
}

}  // namespace
