// Bounds-checked little-endian reading of binary resource formats (.res, PE, templates, DIBs).
//
// A ByteCursor walks a byte span; any read past the end sets a sticky failure and yields
// zeros, so a parser reads a whole structure and checks ok() once. Offsets are relative to
// the span's start, which is where alignment counts from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace hostce {

using Bytes = std::span<const uint8_t>;

inline bool InBounds(Bytes bytes, size_t offset, size_t length) {
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

class ByteCursor {
public:
    explicit ByteCursor(Bytes bytes, size_t pos = 0) : bytes_(bytes), pos_(pos), ok_(pos <= bytes.size()) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    Bytes bytes() const { return bytes_; }
    void Fail() { ok_ = false; }

    uint8_t U8() { return Take(1) ? bytes_[pos_ - 1] : 0; }
    uint16_t U16() { return Take(2) ? LoadU16(&bytes_[pos_ - 2]) : 0; }
    uint32_t U32() { return Take(4) ? LoadU32(&bytes_[pos_ - 4]) : 0; }
    int16_t I16() { return int16_t(U16()); }
    int32_t I32() { return int32_t(U32()); }

    bool Skip(size_t count) { return Take(count); }
    void AlignTo(size_t alignment) {
        size_t rem = pos_ % alignment;
        if (rem) Take(alignment - rem);
    }
    Bytes Slice(size_t count) {
        size_t start = pos_;
        return Take(count) ? bytes_.subspan(start, count) : Bytes();
    }

    // A zero-terminated UTF-16 string; the terminator is consumed.
    std::u16string String() {
        std::u16string text;
        while (ok_) {
            char16_t c = char16_t(U16());
            if (!ok_ || c == 0) break;
            text += c;
        }
        return text;
    }

private:
    bool Take(size_t count) {
        if (!ok_ || !InBounds(bytes_, pos_, count)) {
            ok_ = false;
            return false;
        }
        pos_ += count;
        return true;
    }

    Bytes bytes_;
    size_t pos_;
    bool ok_;
};

}  // namespace hostce
