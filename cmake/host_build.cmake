# How the host's own C++ (the platform, the simulated device, the emulator) is compiled fast:
# the standard headers that nearly every source includes are parsed once per target, not once per
# source, and the sources are compiled in unity batches of eight, so that the inline code they
# share is generated once per batch. The device code (C++03, built as the handheld builds it)
# takes neither.
set(TAGWRIGHT_STD_HEADERS <algorithm> <cstdint> <cstring> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <vector>)

function(tagwright_host_build target)
  target_precompile_headers(${target} PRIVATE ${TAGWRIGHT_STD_HEADERS})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()
