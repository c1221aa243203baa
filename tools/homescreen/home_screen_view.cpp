// The home screen's view as a small text file: one "key value" per line, entries in hex
// UTF-16 code units (so that any text survives).
#include "home_screen_view.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hostce/device_dir.h"

namespace home_screen {
namespace {

// Publish and ReadView both take the path from here, so writer and reader meet at the same file.
std::filesystem::path ViewPath() { return hostce::DevicePath("home-screen.view"); }

// Each code unit takes exactly four digits, zero padded, so FromHex can cut at a fixed width:
// u"A1" becomes "00410031".
std::string Hex(const std::u16string& text) {
    std::string hex;
    char unit[5];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%04x", unsigned(c));
        hex += unit;
    }
    return hex;
}

std::u16string FromHex(const std::string& hex) {
    std::u16string text;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) text += char16_t(std::stoul(hex.substr(i, 4), nullptr, 16));
    return text;
}

}  // namespace

void Publish(const View& view) {
    // The view is written beside the published file and renamed over it, so a reader does not open
    // a half-written one.
    auto temporary = ViewPath();
    temporary += ".new";
    {
        // The enclosing block closes the stream, which flushes the text before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << "pid " << view.pid << "\nstart " << view.start_time << "\nreloads " << view.reloads
            << "\nsets-at-start " << view.sets_at_start << "\nsets-seen " << view.sets_seen << '\n';
        for (int i = 0; i < kEntries; ++i) {
            // The "=" keeps an empty entry readable: with nothing after the key, the reader's >>
            // would skip the line break and take the next key as the value. An entry without a
            // value gets no line.
            if (view.entries[size_t(i)]) out << "entry" << i + 1 << " =" << Hex(*view.entries[size_t(i)]) << '\n';
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, ViewPath(), ec);
}

std::optional<View> ReadView() {
    std::ifstream in(ViewPath());
    if (!in) return std::nullopt;
    View view;
    std::string key;
    while (in >> key) {
        if (key == "pid") in >> view.pid;
        else if (key == "start") in >> view.start_time;
        else if (key == "reloads") in >> view.reloads;
        else if (key == "sets-at-start") in >> view.sets_at_start;
        else if (key == "sets-seen") in >> view.sets_seen;
        else if (key.rfind("entry", 0) == 0 && key.size() == 6 && key[5] >= '1' && key[5] < '1' + kEntries) {
            std::string hex;
            in >> hex;
            // "entry3" fills index 2; substr(1) drops the "=".
            view.entries[size_t(key[5] - '1')] = FromHex(hex.substr(1));
        }
    }
    return view;
}

}  // namespace home_screen
