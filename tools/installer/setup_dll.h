// A package's setup DLL, loaded as the device's loader would: its entry point called for the
// process on load and unload, and its four hooks looked up by name (ce_setup.h).
#pragma once

#include <string>

#include <ce_setup.h>

namespace installer {

class SetupDll {
public:
    // Loads the host build of the DLL; loaded() tells whether that worked (error() says why
    // not): a DLL without one of the hooks or the entry point counts as not loaded.
    explicit SetupDll(const std::string& path);
    ~SetupDll();
    SetupDll(const SetupDll&) = delete;
    SetupDll& operator=(const SetupDll&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    pfnINSTALL_INIT install_init = nullptr;
    pfnINSTALL_EXIT install_exit = nullptr;
    pfnUNINSTALL_INIT uninstall_init = nullptr;
    pfnUNINSTALL_EXIT uninstall_exit = nullptr;

private:
    using EntryPoint = BOOL (*)(HANDLE, DWORD, LPVOID);
    void* handle_ = nullptr;
    EntryPoint entry_ = nullptr;
    std::string error_;
};

}  // namespace installer
