// Fuzz target: the compiled resource reader for PE files, as the string table DLL. Any bytes
// installed as \Windows\TagLexicon_0409.dll and loaded as a data file, then every resource read
// through the platform calls.
#include <cstdint>
#include <fstream>

#include <windows.h>

#include "hostce/ce_paths.h"
#include "support/fuzz_support.h"
#include "support/resource_walk.h"

namespace {

constexpr char16_t kDll[] = u"\\Windows\\TagLexicon_0409.dll";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RenewDeviceEvery(10000);
    auto path = hostce::CePathToHost(kDll);
    FUZZ_EXPECT(path.has_value());
    std::filesystem::create_directories(path->parent_path());
    {
        std::ofstream file(*path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    hostce::ResourceIndex index;
    bool parsed = hostce::ParsePeResources(hostce::Bytes(data, size), &index);
    HMODULE module = LoadLibraryExW(kDll, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    FUZZ_EXPECT((module != nullptr) == parsed);
    if (!module) return 0;
    // The module's own copy of the bytes is what its resources point into; the index parsed
    // here only names them.
    fuzz::ReadEveryResource(module, index);
    FUZZ_EXPECT(FreeLibrary(module));
    return 0;
}
