// Another process on the same device (TAGWRIGHT_DEVICE): reads or writes registry values
// through the platform calls, for the tests that need two processes.
//
//   registry_child get <key path> <value name>           prints the value as FormatValue does
//   registry_child set <key path> <value name> <type> <text>
//   registry_child fill <key path> <prefix> <count>      writes <prefix><i> = i as REG_DWORD
// Exits 0 when every call succeeded, 1 otherwise (the failing call is named on stderr).
#include <cstdio>
#include <string>

#include <windows.h>

#include "hostce/registry_tools.h"
#include "hostce/utf.h"

namespace {

using hostce::ToUtf16;

int Failed(const char* what, LONG rc) {
    std::fprintf(stderr, "registry_child: %s failed with %ld\n", what, long(rc));
    return 1;
}

int Get(HKEY key, const std::u16string& name) {
    DWORD type = 0, size = 0;
    if (LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size); rc != ERROR_SUCCESS)
        return Failed("RegQueryValueExW (size)", rc);
    std::vector<uint8_t> data(size);
    if (LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size); rc != ERROR_SUCCESS)
        return Failed("RegQueryValueExW", rc);
    std::printf("%s\n", hostce::registry::FormatValue(type, data).c_str());
    return 0;
}

int Set(HKEY key, const std::u16string& name, const char* type, const char* text) {
    auto value = hostce::registry::ParseValue(type, text);
    if (!value) return Failed("ParseValue", 0);
    LONG rc = RegSetValueExW(key, name.c_str(), 0, value->type, value->data.data(), DWORD(value->data.size()));
    return rc == ERROR_SUCCESS ? 0 : Failed("RegSetValueExW", rc);
}

int Fill(const hostce::registry::KeyPath& path, const std::string& prefix, int count) {
    // Opens and closes the key for every value, as the device code does, so that both
    // processes contend for the database on every call.
    for (int i = 0; i < count; ++i) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        LONG rc = RegCreateKeyExW(path.root, ToUtf16(path.subkey).c_str(), 0, nullptr, 0, 0, nullptr, &key, &disposition);
        if (rc != ERROR_SUCCESS) return Failed("RegCreateKeyExW", rc);
        DWORD n = DWORD(i);
        std::u16string name = ToUtf16(prefix + std::to_string(i));
        rc = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS) return Failed("RegSetValueExW", rc);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Failed("usage", 0);
    std::string command = argv[1];
    auto path = hostce::registry::ParseKeyPath(argv[2]);
    if (!path) return Failed("ParseKeyPath", 0);
    if (command == "fill") return argc == 5 ? Fill(*path, argv[3], std::stoi(argv[4])) : Failed("usage", 0);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(path->root, ToUtf16(path->subkey).c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return Failed("RegCreateKeyExW", rc);
    int result = command == "get"                 ? Get(key, ToUtf16(argv[3]))
                 : command == "set" && argc == 6 ? Set(key, ToUtf16(argv[3]), argv[4], argv[5])
                                                 : Failed("usage", 0);
    RegCloseKey(key);
    return result;
}
