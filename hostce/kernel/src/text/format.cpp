// The wide printf engine with Windows' conversion semantics.
#include "text/format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace hostce::text {
namespace {

// Bounded output: characters beyond capacity - 1 are dropped and remembered as truncation.
class Sink {
public:
    // One place is kept back for the terminator. Capacity 0 is handled apart, because 0 - 1 would
    // wrap to a huge room.
    Sink(char16_t* out, size_t capacity) : out_(out), room_(capacity ? capacity - 1 : 0) {}
    void Put(char16_t c) {
        if (length_ < room_) out_[length_++] = c;
        else truncated_ = true;
    }
    void Repeat(char16_t c, size_t n) {
        for (size_t i = 0; i < n; ++i) Put(c);
    }
    bool Full() const { return truncated_; }
    // Expects the capacity given to the constructor. As length_ never exceeds capacity - 1, the
    // terminator always lands inside the buffer.
    FormatResult Finish(size_t capacity) {
        if (capacity) out_[length_] = 0;
        return {length_, truncated_};
    }

private:
    char16_t* out_;
    size_t room_;
    size_t length_ = 0;
    bool truncated_ = false;
};

enum class Size { kDefault, kShort, kLong, kLongLong, kPointer };

struct Spec {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = 0;
    int precision = -1;  // -1: none given
    Size size = Size::kDefault;
    // One prefix can set both the size and these flags, since the conversion letter is not known
    // yet: 'h' means a 16-bit integer for %d but narrow text for %s.
    bool narrow = false, wide = false;  // h / l / w as they apply to %c and %s
};

// Pads a body of `length` characters to the width; `emit` writes the body.
template <typename Emit>
void Padded(Sink& sink, const Spec& spec, size_t length, Emit emit) {
    // The comparison comes before the subtraction because the lengths are unsigned. Width 5 with a
    // body of 3 pads by 2; width 2 with the same body pads by 0 and cuts nothing.
    size_t pad = spec.width > 0 && size_t(spec.width) > length ? size_t(spec.width) - length : 0;
    if (!spec.left) sink.Repeat(u' ', pad);
    emit();
    if (spec.left) sink.Repeat(u' ', pad);
}

void PutString(Sink& sink, const Spec& spec, const void* text, bool narrow_text) {
    static const char16_t kNull[] = u"(null)";
    const char16_t* wide = narrow_text ? nullptr : static_cast<const char16_t*>(text);
    const unsigned char* narrow = narrow_text ? static_cast<const unsigned char*>(text) : nullptr;
    if (!text) {
        wide = kNull;
        narrow_text = false;
    }
    // The precision caps how many characters are read as well as written. The loop below tests the
    // limit before it looks at a character, so text with a precision needs no terminator within
    // that many characters. "%.3s" prints "abc" from "abcdef" and "(nu" for a null pointer.
    size_t limit = spec.precision >= 0 ? size_t(spec.precision) : SIZE_MAX;
    size_t length = 0;
    while (length < limit && (narrow_text ? narrow[length] : wide[length]) != 0) ++length;
    Padded(sink, spec, length, [&] {
        // Narrow text is read as unsigned char, so byte 0xE9 becomes U+00E9 and is not
        // sign-extended to 0xFFE9.
        for (size_t i = 0; i < length; ++i) sink.Put(narrow_text ? char16_t(narrow[i]) : wide[i]);
    });
}

// prefix: the sign or radix marker that goes before any zero padding ("-", "+", "0x", "").
void PutInteger(Sink& sink, const Spec& spec, uint64_t magnitude, unsigned base, bool upper, const char* prefix) {
    // The longest case is a 64-bit value in octal, 22 digits. Sign, prefix and padding never enter
    // this array.
    char digits[24];
    size_t n = 0;
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first and are written from the end later. Zero produces none: the
    // default precision of 1 then supplies a single "0", while an explicit precision of 0 prints
    // no digit.
    for (uint64_t v = magnitude; v; v /= base) digits[n++] = alphabet[v % base];
    size_t precision = spec.precision >= 0 ? size_t(spec.precision) : 1;
    size_t zeros = precision > n ? precision - n : 0;
    size_t prefix_length = std::char_traits<char>::length(prefix);
    size_t body = prefix_length + zeros + n;
    // Zero padding gives way to '-' and to an explicit precision. For "%06d" with -42 the body is
    // 1 + 0 + 2 = 3, so 3 zeros are added and the output is "-00042".
    if (spec.zero && !spec.left && spec.precision < 0 && spec.width > 0 && size_t(spec.width) > body) {
        zeros += size_t(spec.width) - body;
        body = size_t(spec.width);
    }
    Padded(sink, spec, body, [&] {
        for (size_t i = 0; i < prefix_length; ++i) sink.Put(char16_t(prefix[i]));
        sink.Repeat(u'0', zeros);
        while (n) sink.Put(char16_t(digits[--n]));
    });
}

// Takes the list by reference so that the caller's position moves on. The type read must match
// what was passed, or later arguments are misread.
int64_t SignedArg(va_list& args, Size size) {
    switch (size) {
    // A short arrives promoted to int; the cast drops the upper bits, so 65535 under %hd prints as
    // -1.
    case Size::kShort: return int16_t(va_arg(args, int));
    case Size::kLongLong: return va_arg(args, long long);
    case Size::kPointer: return va_arg(args, intptr_t);
    default: return va_arg(args, int32_t);  // 'l' is 32 bits on the device
    }
}

uint64_t UnsignedArg(va_list& args, Size size) {
    switch (size) {
    case Size::kShort: return uint16_t(va_arg(args, unsigned));
    case Size::kLongLong: return va_arg(args, unsigned long long);
    case Size::kPointer: return va_arg(args, uintptr_t);
    // Read as 32 unsigned bits before widening, so -1 under %x gives "ffffffff" and not sixteen
    // digits.
    default: return va_arg(args, uint32_t);
    }
}

// Floating conversions go through the C library on a narrow copy of the directive; the width
// is applied here because the platform's exponent has at least three digits (1.5e+003).
void PutFloat(Sink& sink, const Spec& spec, char conversion, double value) {
    // Only sign flags, '#' and precision are copied. Width, '0' and '-' are left out because
    // padding must wait until the exponent has its final length.
    std::string directive = "%";
    if (spec.plus) directive += '+';
    if (spec.space) directive += ' ';
    if (spec.alternate) directive += '#';
    if (spec.precision >= 0) directive += "." + std::to_string(spec.precision);
    directive += conversion;
    // The first call only measures, so a large value or precision cannot overflow a fixed buffer.
    // The second writes the text, and the resize drops its terminator.
    int needed = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (needed < 0) return;
    std::string text(size_t(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), directive.c_str(), value);
    text.resize(size_t(needed));
    size_t exponent = text.find_first_of("eE");
    // Skips the letter and the sign to count the exponent's digits. In "1.5e+03" the 'e' is at 3
    // and the size is 7, so 7 - 5 = 2 digits are there and one '0' goes in at 5.
    if (exponent != std::string::npos && text.size() - (exponent + 2) < 3)
        text.insert(exponent + 2, 3 - (text.size() - (exponent + 2)), '0');
    // Infinities and NaN are padded with spaces instead. Zeros go after the sign: "%08.2f" with
    // -1.5 has the text "-1.50", takes 3 zeros at position 1 and gives "-0001.50".
    if (spec.zero && !spec.left && std::isfinite(value) && spec.width > 0 && size_t(spec.width) > text.size()) {
        size_t sign = text[0] == '-' || text[0] == '+' || text[0] == ' ' ? 1 : 0;
        text.insert(sign, size_t(spec.width) - text.size(), '0');
    }
    Padded(sink, spec, text.size(), [&] {
        for (char c : text) sink.Put(char16_t(c));
    });
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int ReadNumber(const char16_t*& p) {
    int value = 0;
    while (IsDigit(*p)) {
        // Digits stop counting once the value reaches 100000, so the result is at most 999999 and
        // cannot overflow, but all digits are still consumed. With no digits the result is 0,
        // which makes "%.f" a precision of 0.
        if (value < 100000) value = value * 10 + (*p - u'0');
        ++p;
    }
    return value;
}

}  // namespace

FormatResult FormatWide(char16_t* out, size_t capacity, const char16_t* format, va_list args, bool floats) {
    Sink sink(out, capacity);
    va_list ap;
    // Works on a copy, so the caller's list keeps its position. A va_list parameter may also have
    // decayed to a pointer, which could not bind to the va_list& of the argument readers.
    va_copy(ap, args);
    // Ends at the first dropped character, so later directives neither run nor take arguments.
    // Text that exactly fills capacity - 1 is not truncated.
    for (const char16_t* p = format; *p && !sink.Full();) {
        if (*p != u'%') {
            sink.Put(*p++);
            continue;
        }
        const char16_t* directive = p++;
        Spec spec;
        // Flags may come in any order and may repeat. A leading '0' is taken here, so "%08d" sets
        // the zero flag and leaves 8 as the width.
        for (;; ++p) {
            if (*p == u'-') spec.left = true;
            else if (*p == u'+') spec.plus = true;
            else if (*p == u' ') spec.space = true;
            else if (*p == u'#') spec.alternate = true;
            else if (*p == u'0') spec.zero = true;
            else break;
        }
        if (*p == u'*') {
            ++p;
            spec.width = va_arg(ap, int);
            // A negative width from '*' means left alignment with its absolute value. INT32_MIN
            // has no positive counterpart in an int, so it becomes 0.
            if (spec.width < 0) {
                spec.left = true;
                spec.width = spec.width == INT32_MIN ? 0 : -spec.width;
            }
        } else {
            spec.width = ReadNumber(p);
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                ++p;
                spec.precision = va_arg(ap, int);
                // A negative precision from '*' counts as none given.
                if (spec.precision < 0) spec.precision = -1;
            } else {
                spec.precision = ReadNumber(p);
            }
        }
        // Longer prefixes must be tested before their shorter forms: "ll" before 'l', and "I64"
        // and "I32" before a bare 'I', or the remaining characters would be taken for the
        // conversion.
        if (*p == u'h') {
            ++p;
            spec.size = Size::kShort;
            spec.narrow = true;
        } else if (*p == u'l' && p[1] == u'l') {
            p += 2;
            spec.size = Size::kLongLong;
        } else if (*p == u'l' || *p == u'w') {
            ++p;
            spec.size = Size::kLong;
            spec.wide = true;
        } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
            p += 3;
            spec.size = Size::kLongLong;
        } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
            spec.size = Size::kLong;
        } else if (*p == u'I') {
            ++p;
            spec.size = Size::kPointer;
        }
        char16_t conversion = *p;
        // At the end of the format p stays on the terminator, so the outer loop stops there. "50%"
        // thus reaches the default case with only the '%' to copy and prints as written.
        if (conversion) ++p;
        switch (conversion) {
        case u'%': sink.Put(u'%'); break;
        case u'c':
        case u'C': {
            // 'h' always selects narrow; without a prefix the capital letter does, and 'l' or 'w'
            // turns that back to wide.
            bool narrow = spec.narrow || (conversion == u'C' && !spec.wide);
            int value = va_arg(ap, int);
            char16_t c = narrow ? char16_t(static_cast<unsigned char>(value)) : char16_t(value);
            Padded(sink, spec, 1, [&] { sink.Put(c); });
            break;
        }
        case u's':
        case u'S': {
            bool narrow = spec.narrow || (conversion == u'S' && !spec.wide);
            PutString(sink, spec, va_arg(ap, const void*), narrow);
            break;
        }
        case u'd':
        case u'i': {
            int64_t value = SignedArg(ap, spec.size);
            // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose
            // magnitude of 2^63 does not fit in int64_t.
            uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
            const char* sign = value < 0 ? "-" : spec.plus ? "+" : spec.space ? " " : "";
            PutInteger(sink, spec, magnitude, 10, false, sign);
            break;
        }
        case u'u': PutInteger(sink, spec, UnsignedArg(ap, spec.size), 10, false, ""); break;
        case u'o': {
            uint64_t value = UnsignedArg(ap, spec.size);
            // Zero gets no marker, as its single digit is already "0"; "%#o" with 8 gives "010".
            PutInteger(sink, spec, value, 8, false, spec.alternate && value ? "0" : "");
            break;
        }
        case u'x':
        case u'X': {
            bool upper = conversion == u'X';
            uint64_t value = UnsignedArg(ap, spec.size);
            const char* prefix = spec.alternate && value ? (upper ? "0X" : "0x") : "";
            PutInteger(sink, spec, value, 16, upper, prefix);
            break;
        }
        case u'p': {
            // A copy of the spec with the precision fixed at two digits per byte, 16 on a 64-bit
            // host. This overrides a precision in the format, and because one is now set, the '0'
            // flag has no effect on the padding.
            Spec pointer = spec;
            pointer.precision = int(sizeof(void*) * 2);
            PutInteger(sink, pointer, uintptr_t(va_arg(ap, void*)), 16, true, "");
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
            // Tested before va_arg, so with floats off the double is not taken from the list and
            // the directive is copied out by the default case.
            if (floats) {
                PutFloat(sink, spec, char(conversion), va_arg(ap, double));
                break;
            }
            [[fallthrough]];
        default:
            // Not a conversion here: shown as written, so the mistake is visible in the output.
            for (const char16_t* q = directive; q < p; ++q) sink.Put(*q);
            break;
        }
    }
    va_end(ap);
    return sink.Finish(capacity);
}

}  // namespace hostce::text
