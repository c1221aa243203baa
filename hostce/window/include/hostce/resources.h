// Host side of the resource loader: how the program's compiled resources reach it, and where
// a resource pointer ends.
//
// The build carries the program's .res file in the program (tagwright_resources) and
// registers it before main() runs; the bytes must stay valid for the life of the process.
// Host-only: device code never calls this.
#pragma once

#include <cstddef>

namespace hostce {

// Makes `size` bytes of .res data the resources of hostce::kMainModule. False, and the main
// module keeps no resources, when the data is malformed. Registering again replaces them;
// it must happen before any lookup (pointers handed out before would dangle).
bool RegisterMainResources(const void* res, size_t size);

// The number of bytes from `data` to the end of the loaded resource that holds it, or 0 when
// it lies in none. Lets a consumer of a bare template pointer (CreateDialogIndirectParamW)
// parse it without reading past its resource.
size_t ResourceBytesFrom(const void* data);

}  // namespace hostce
