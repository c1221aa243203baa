// A temporary device directory per test.
#include "support/temp_device.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "hostce/device_dir.h"

namespace testing_support {

// Remembers the earlier TAGWRIGHT_DEVICE before replacing it, so the destructor can restore it and
// an object nested inside another's lifetime hands back the outer device.
TempDevice::TempDevice() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tagwright-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    if (const char* prev = std::getenv("TAGWRIGHT_DEVICE")) {
        previous_ = prev;
        had_previous_ = true;
    }
    setenv("TAGWRIGHT_DEVICE", dir_.c_str(), 1);
    hostce::ResetHostState();
}

TempDevice::~TempDevice() {
    hostce::ResetHostState();
    if (had_previous_) setenv("TAGWRIGHT_DEVICE", previous_.c_str(), 1);
    else unsetenv("TAGWRIGHT_DEVICE");
    // With an error code, a failed removal is not thrown as a filesystem_error out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace testing_support
