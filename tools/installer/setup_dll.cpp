// The setup DLL through the host's dynamic loader.
#include "setup_dll.h"

#include <dlfcn.h>

#include <windows.h>

namespace installer {
namespace {

// Loads a DLL in steps that must all succeed: open it, resolve the entry point and hooks by name,
// then call the entry point for process attach. A failed step leaves its reason in error_, and the
// destructor undoes only a complete load.
template <class Function>
bool Find(void* handle, const char* name, Function* function, std::string* error) {
    *function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!*function) *error = std::string("the setup DLL does not export ") + name;
    return *function != nullptr;
}

}  // namespace

SetupDll::SetupDll(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        // dlerror may return null, from which a std::string must not be built.
        error_ = why ? why : "cannot load " + path;
        return;
    }
    if (!Find(handle, "DllMain", &entry_, &error_) || !Find(handle, "Install_Init", &install_init, &error_) ||
        !Find(handle, "Install_Exit", &install_exit, &error_) ||
        !Find(handle, "Uninstall_Init", &uninstall_init, &error_) ||
        !Find(handle, "Uninstall_Exit", &uninstall_exit, &error_)) {
        dlclose(handle);
        return;
    }
    if (!entry_(static_cast<HANDLE>(handle), DLL_PROCESS_ATTACH, nullptr)) {
        error_ = "the setup DLL's entry point refused to load";
        dlclose(handle);
        return;
    }
    // Set last, so that loaded() and the destructor's detach call apply only after the entry point
    // accepted the attach.
    handle_ = handle;
}

SetupDll::~SetupDll() {
    if (!handle_) return;
    entry_(static_cast<HANDLE>(handle_), DLL_PROCESS_DETACH, nullptr);
    dlclose(handle_);
}

}  // namespace installer
