// Fuzz target: the compiled resource reader for .res files, as the program's own resources.
// Any bytes registered as the main module's resources, then every resource read through the
// platform calls.
#include <cstdint>
#include <cstring>
#include <memory>

#include "hostce/resources.h"
#include "support/fuzz_support.h"
#include "support/resource_walk.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RenewDeviceEvery(10000);
    // The registered bytes must outlive the registration: kept until the next one replaces it.
    static std::unique_ptr<uint8_t[]> registered;
    auto bytes = std::make_unique<uint8_t[]>(size);
    if (size) std::memcpy(bytes.get(), data, size);
    bool accepted = hostce::RegisterMainResources(bytes.get(), size);
    registered = std::move(bytes);

    hostce::ResourceIndex index;
    FUZZ_EXPECT(hostce::ParseResFile(hostce::Bytes(registered.get(), size), &index) == accepted);
    if (accepted) fuzz::ReadEveryResource(nullptr, index);
    return 0;
}
