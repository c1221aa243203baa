// The process's modules: the program's own (its registered .res data) and the DLLs loaded as
// data files, each with its resource index. Internal to the resource loader and images.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "ce/base.h"
#include "resource_index.h"

namespace hostce {

struct Module {
    HMODULE handle = nullptr;
    std::filesystem::path path;  // host file of a data-file DLL; empty for the program
    std::vector<uint8_t> file;   // a DLL's bytes, which the index points into
    ResourceIndex index;
    int references = 0;
};

// The module of `handle` (NULL: the program's own), kept alive while the caller holds it;
// nullptr with ERROR_INVALID_HANDLE as the last error when there is none.
std::shared_ptr<const Module> AcquireModule(HMODULE handle);

// The entry of that type and name in `module`; nullptr with the platform's error code
// (ERROR_RESOURCE_DATA_NOT_FOUND, _TYPE_NOT_FOUND or _NAME_NOT_FOUND) as the last error.
const ResourceEntry* LookupResource(const Module& module, const ResourceId& type, const ResourceId& name);

// A platform call (or a use of one) that the host does not implement: says so on standard
// error, naming it, and sets ERROR_NOT_SUPPORTED; the caller then fails.
void ReportNotImplemented(const char* what);

}  // namespace hostce
