// UTF-16 <-> UTF-8.
#include "hostce/utf.h"

namespace hostce {
namespace {

// Converts between UTF-16 and UTF-8 one code point at a time. Each direction decodes a code point
// from its input and passes it to the matching Append helper, which picks the length of the
// output.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // The 20 bits left are split in half: U+1F600 leaves F600, giving D83D and DE00.
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // The bounds test comes before text[i + 1] is read, so a high surrogate at the very end
        // counts as unpaired.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string ToUtf8(const char16_t* text) {
    if (!text) return {};
    return ToUtf8(std::u16string_view(text));
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            // Moves on a single byte, so decoding resumes at the next one.
            ++i;
            AppendUtf16(out, 0xFFFD);
            continue;
        }
        if (len == 1) {
            cp = b;
        } else {
            // Keeps the lead byte's payload bits: the mask is 1F, 0F or 07 for lengths 2, 3 and 4.
            cp = b & (0xFF >> (len + 1));
            bool ok = true;
            for (size_t k = 1; k < len; ++k) {
                unsigned char cont = static_cast<unsigned char>(text[i + k]);
                if ((cont & 0xC0) != 0x80) ok = false;
                cp = (cp << 6) | (cont & 0x3F);
            }
            if (!ok) cp = 0xFFFD;
        }
        AppendUtf16(out, cp);
        i += len;
    }
    return out;
}

}  // namespace hostce
