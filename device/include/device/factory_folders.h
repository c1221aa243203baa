// The simulated handheld's factory file system: the folders a device fresh from the factory
// has in its file root ("\\Windows", its start-up folder "\\Windows\\StartUp", the Start Menu's
// "\\Windows\\Start Menu\\Programs", and "\\Program Files"). Creating them again changes
// nothing. Host-only.
#pragma once

namespace device {

// False when a folder could not be made.
bool CreateFactoryFolders();

}  // namespace device
