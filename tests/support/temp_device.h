// A fresh, empty simulated device in a temporary directory, for the lifetime of the object.
// Points TAGWRIGHT_DEVICE at it and resets all cached host state on entry and exit.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempDevice {
public:
    TempDevice();
    ~TempDevice();
    TempDevice(const TempDevice&) = delete;
    TempDevice& operator=(const TempDevice&) = delete;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::string previous_;
    bool had_previous_ = false;
};

}  // namespace testing_support
