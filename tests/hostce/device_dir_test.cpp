// The device directory is private to its user: made so when missing, whatever the umask, and
// made so again when a device is set up in an existing directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hostce/device_dir.h"

namespace {

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(DeviceDir, AMissingDeviceDirectoryIsMadePrivateWhateverTheUmask) {
    auto dir = hostce::DeviceDir() / "nested" / "device";
    setenv("TAGWRIGHT_DEVICE", dir.c_str(), 1);
    hostce::ResetHostState();
    mode_t previous = ::umask(0);
    auto made = hostce::DeviceDir();
    ::umask(previous);
    EXPECT_EQ(made, dir);
    EXPECT_EQ(ModeOf(dir), 0700u);
}

TEST(DeviceDir, MakingADeviceDirectoryTightensAnExistingOne) {
    auto dir = hostce::DeviceDir() / "open";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_TRUE(hostce::MakeDeviceDirectory(dir));
    EXPECT_EQ(ModeOf(dir), 0700u);
    std::ofstream(dir / "file") << "not a directory";
    EXPECT_FALSE(hostce::MakeDeviceDirectory(dir / "file" / "below"));
}

}  // namespace
