// The factory file system's folders.
#include "device/factory_folders.h"

#include <filesystem>
#include <system_error>

#include "hostce/ce_paths.h"

namespace device {

// Creates three fixed folders on the host with any missing parents; a failure makes the result
// false, but the remaining folders are still tried, and existing ones count as success.
bool CreateFactoryFolders() {
    bool ok = true;
    for (const char16_t* folder :
         {u"\\Windows\\StartUp", u"\\Windows\\Start Menu\\Programs", u"\\Program Files"}) {
        auto host = hostce::CePathToHost(folder);
        std::error_code ec;
        ok &= host && (std::filesystem::create_directories(*host, ec), !ec);
    }
    return ok;
}

}  // namespace device
