// Modules and resource lookup: GetModuleHandleW, LoadLibraryExW (data files), FreeLibrary,
// FindResourceW, LoadResource, LockResource, SizeofResource.
#include "modules.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

#include "ce/kernel.h"
#include "ce/resource.h"
#include "hostce/ce_paths.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"
#include "hostce/process.h"
#include "hostce/resources.h"

namespace hostce {
namespace {

// Larger files are not resource DLLs; refusing them keeps a stray path from exhausting memory.
constexpr uintmax_t kMaxDllBytes = 64u << 20;
constexpr uintptr_t kFirstDllHandle = 0x00100000;
constexpr uintptr_t kDllHandleStep = 0x00010000;

struct ModuleTable {
    std::mutex mutex;
    std::shared_ptr<Module> main = std::make_shared<Module>();
    std::map<uintptr_t, std::shared_ptr<Module>> dlls;
    uintptr_t next_handle = kFirstDllHandle;  // never reused, so a stale handle stays invalid
};

ModuleTable& Modules() {
    static ModuleTable* table = [] {
        auto* t = new ModuleTable;
        t->main->handle = kMainModule;
        t->main->references = 1;
        // The program's resources belong to the process image, not the device: kept.
        RegisterHostReset("modules", [] {
            std::map<uintptr_t, std::shared_ptr<Module>> dropped;
            std::lock_guard<std::mutex> lock(Modules().mutex);
            dropped.swap(Modules().dlls);
        });
        return t;
    }();
    return *table;
}

// Reads a whole host file; false with the platform's error code when it is missing or too big.
bool ReadHostFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes, DWORD* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = ERROR_MOD_NOT_FOUND;
        return false;
    }
    uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxDllBytes) {
        *error = ec ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes->resize(size_t(size));
    if (!in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(size))) {
        *error = ERROR_MOD_NOT_FOUND;
        return false;
    }
    return true;
}

// A bare file name is looked for in \Windows, as the platform searches.
std::u16string CePathOf(LPCWSTR name) {
    std::u16string path(name);
    if (!path.empty() && path[0] != u'\\' && path[0] != u'/') path = u"\\Windows\\" + path;
    return path;
}

const ResourceEntry* EntryOf(const Module& module, HRSRC resource) {
    auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
    const ResourceIndex& index = module.index;
    if (index.empty() || entry < index.data() || entry >= index.data() + index.size()) return nullptr;
    return entry;
}

}  // namespace

std::shared_ptr<const Module> AcquireModule(HMODULE handle) {
    auto& t = Modules();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (handle == nullptr || handle == kMainModule) return t.main;
    auto it = t.dlls.find(reinterpret_cast<uintptr_t>(handle));
    if (it != t.dlls.end()) return it->second;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

const ResourceEntry* LookupResource(const Module& module, const ResourceId& type, const ResourceId& name) {
    if (module.index.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (const ResourceEntry* entry = FindEntry(module.index, type, name)) return entry;
    SetLastError(HasType(module.index, type) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

void ReportNotImplemented(const char* what) {
    std::fprintf(stderr, "hostce: %s is not implemented on the host\n", what);
    SetLastError(ERROR_NOT_SUPPORTED);
}

bool RegisterMainResources(const void* res, size_t size) {
    auto module = std::make_shared<Module>();
    module->handle = kMainModule;
    module->references = 1;
    bool ok = ParseResFile(Bytes(static_cast<const uint8_t*>(res), size), &module->index);
    if (!ok) module->index.clear();
    auto& t = Modules();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.main = std::move(module);
    return ok;
}

size_t ResourceBytesFrom(const void* data) {
    auto* p = static_cast<const uint8_t*>(data);
    auto& t = Modules();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto search = [p](const Module& module) -> size_t {
        for (const auto& e : module.index)
            if (!e.data.empty() && p >= e.data.data() && p < e.data.data() + e.data.size())
                return size_t(e.data.data() + e.data.size() - p);
        return 0;
    };
    if (size_t n = search(*t.main)) return n;
    for (const auto& [handle, module] : t.dlls)
        if (size_t n = search(*module)) return n;
    return 0;
}

}  // namespace hostce

using namespace hostce;

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    // Data-file modules are not in the list of loaded modules, as on the platform.
    if (lpModuleName == nullptr) return kMainModule;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    uint32_t error = 0;
    if (ShouldFail("LoadLibraryExW", &error)) {
        SetLastError(error ? error : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!(dwFlags & LOAD_LIBRARY_AS_DATAFILE)) {
        ReportNotImplemented("LoadLibraryExW without LOAD_LIBRARY_AS_DATAFILE (running DLL code)");
        return nullptr;
    }
    if (lpLibFileName == nullptr || hFile != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto host_path = CePathToHost(CePathOf(lpLibFileName));
    if (!host_path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(*host_path, ec);
    if (ec) canonical = *host_path;

    auto& t = Modules();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        for (auto& [handle, module] : t.dlls) {
            if (module->path == canonical) {
                ++module->references;
                return module->handle;
            }
        }
    }
    auto module = std::make_shared<Module>();
    DWORD read_error = 0;
    if (!ReadHostFile(canonical, &module->file, &read_error)) {
        SetLastError(read_error);
        return nullptr;
    }
    if (!ParsePeResources(Bytes(module->file), &module->index)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    module->path = canonical;
    module->references = 1;
    std::lock_guard<std::mutex> lock(t.mutex);
    // Another thread may have loaded the same file meanwhile: keep one module per file.
    for (auto& [handle, existing] : t.dlls) {
        if (existing->path == canonical) {
            ++existing->references;
            return existing->handle;
        }
    }
    module->handle = reinterpret_cast<HMODULE>(t.next_handle);
    t.next_handle += kDllHandleStep;
    t.dlls.emplace(reinterpret_cast<uintptr_t>(module->handle), module);
    return module->handle;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    if (hLibModule == kMainModule) return TRUE;
    std::shared_ptr<Module> dropped;  // released outside the lock
    auto& t = Modules();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.dlls.find(reinterpret_cast<uintptr_t>(hLibModule));
    if (it == t.dlls.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--it->second->references == 0) {
        dropped = std::move(it->second);
        t.dlls.erase(it);
    }
    return TRUE;
}

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    uint32_t error = 0;
    if (ShouldFail("FindResourceW", &error)) {
        SetLastError(error ? error : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (lpName == nullptr || lpType == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto module = AcquireModule(hModule);
    if (!module) return nullptr;
    const ResourceEntry* entry = LookupResource(*module, ResourceIdFrom(lpType), ResourceIdFrom(lpName));
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry));
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    auto module = AcquireModule(hModule);
    if (!module) return nullptr;
    const ResourceEntry* entry = EntryOf(*module, hResInfo);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An empty resource still gets a non-NULL handle, as the platform's.
    return const_cast<uint8_t*>(entry->data.empty() ? reinterpret_cast<const uint8_t*>(entry) : entry->data.data());
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    auto module = AcquireModule(hModule);
    if (!module) return 0;
    const ResourceEntry* entry = EntryOf(*module, hResInfo);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return DWORD(entry->data.size());
}
