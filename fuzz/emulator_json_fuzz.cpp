// Fuzz target: the emulator's JSON. Any bytes as a string print as a string that reads back as
// themselves when they are UTF-8 and as UTF-8 when not; any text parsed either fails or gives a
// document of UTF-8 strings that prints as text reading back as the same document.
#include <cstdint>
#include <string_view>

#include "json.h"
#include "support/fuzz_support.h"

namespace {

bool ValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool StringsValid(const emulator::Json& value) {
    if (value.IsString()) return ValidUtf8(value.AsString());
    for (const auto& item : value.AsArray())
        if (!StringsValid(item)) return false;
    for (const auto& [key, member] : value.AsObject())
        if (!ValidUtf8(key) || !StringsValid(member)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    auto quoted = emulator::Json::Parse(emulator::Json(text).Dump());
    FUZZ_EXPECT(quoted && quoted->IsString() && ValidUtf8(quoted->AsString()));
    if (ValidUtf8(text)) FUZZ_EXPECT(quoted->AsString() == text);

    auto document = emulator::Json::Parse(text);
    if (!document) return 0;
    auto again = emulator::Json::Parse(document->Dump());
    FUZZ_EXPECT(again && *again == *document);
    FUZZ_EXPECT(StringsValid(*document));
    return 0;
}
