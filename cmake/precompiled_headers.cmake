# Precompiled headers for the host's own C++: the standard headers that nearly every source of
# the platform, the simulated device and the tools includes are parsed once per target, not once
# per source. The device code (C++03, built as the handheld builds it) takes none.
set(TAGWRIGHT_STD_HEADERS <algorithm> <cstdint> <cstring> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <vector>)

function(tagwright_precompile_std target)
  target_precompile_headers(${target} PRIVATE ${TAGWRIGHT_STD_HEADERS})
endfunction()
