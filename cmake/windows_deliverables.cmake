# The four deliverables as Windows PE files, from the device code's own sources: included by
# the 32-bit cross build (cross/) and the 64-bit build that runs under Wine (winrun/). The
# including folder defines ce_coredll, ce_aygshell, ce_gpsapi, ce_ceddk, ce_CVAPI, ce_stapi_ce
# and ce_commctrl (the handheld's libraries) and TAGWRIGHT_OBJDUMP.
# Tagwright: a Windows program with its resources; the reader and device support libraries
# and the CE-only calls come from import libraries.
file(GLOB_RECURSE tagwright_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Tagwright/*.cpp)
add_executable(Tagwright WIN32 ${tagwright_sources} ${PROJECT_SOURCE_DIR}/Tagwright/app/Tagwright.rc)
target_include_directories(Tagwright PRIVATE ${PROJECT_SOURCE_DIR}/Tagwright ${PROJECT_SOURCE_DIR}/Tagwright/platform)
target_link_options(Tagwright PRIVATE -municode)
target_link_libraries(Tagwright PRIVATE ce_coredll ce_aygshell ce_gpsapi ce_ceddk ce_CVAPI ce_stapi_ce ce_commctrl)

# TagTrigger: nothing but the platform.
file(GLOB tagtrigger_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/TagTrigger/*.cpp)
add_executable(TagTrigger WIN32 ${tagtrigger_sources})
target_link_options(TagTrigger PRIVATE -municode)
target_link_libraries(TagTrigger PRIVATE ce_coredll)

# TagLexicon_0409.dll: resources only, no code and no entry point, linked as the host build
# links it, from the script compiled against mingw-w64's headers.
set(taglexicon_obj ${CMAKE_CURRENT_BINARY_DIR}/TagLexicon.o)
set(taglexicon_dll ${CMAKE_CURRENT_BINARY_DIR}/TagLexicon_0409.dll)
add_custom_command(
  OUTPUT ${taglexicon_obj}
  COMMAND ${CMAKE_RC_COMPILER} -DUNICODE -I ${PROJECT_SOURCE_DIR}/cross/include
          -I ${PROJECT_SOURCE_DIR}/hostce/include/ce_only -I ${PROJECT_SOURCE_DIR}/Tagwright/app
          -O coff -i ${PROJECT_SOURCE_DIR}/TagLexicon/TagLexicon.rc -o ${taglexicon_obj}
  DEPENDS ${PROJECT_SOURCE_DIR}/TagLexicon/TagLexicon.rc ${PROJECT_SOURCE_DIR}/Tagwright/app/resource.h
  VERBATIM)
add_custom_command(
  OUTPUT ${taglexicon_dll}
  COMMAND ${CMAKE_LINKER} --dll -e 0 -s --no-insert-timestamp -o ${taglexicon_dll} ${taglexicon_obj}
  DEPENDS ${taglexicon_obj}
  COMMENT "Linking TagLexicon_0409.dll"
  VERBATIM)
add_custom_target(TagLexicon_0409 ALL DEPENDS ${taglexicon_dll})

# CabHook: a DLL that exports exactly the four installer hooks (CabHook.def), checked in the
# linked file's export table.
file(GLOB cabhook_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CabHook/*.cpp)
add_library(CabHook SHARED ${cabhook_sources} ${PROJECT_SOURCE_DIR}/CabHook/CabHook.def)
target_include_directories(CabHook PRIVATE ${PROJECT_SOURCE_DIR}/Tagwright/platform)
set_target_properties(CabHook PROPERTIES PREFIX "")
target_link_libraries(CabHook PRIVATE ce_coredll ce_CVAPI)
add_custom_command(TARGET CabHook POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TAGWRIGHT_OBJDUMP} -DDLL=$<TARGET_FILE:CabHook>
          "-DEXPORTS=Install_Init;Install_Exit;Uninstall_Init;Uninstall_Exit"
          -P ${PROJECT_SOURCE_DIR}/cross/check_exports.cmake
  VERBATIM)

# Against mingw-w64's headers most of a source's compile time is <windows.h>, which every source
# of the device code starts from: each deliverable of several sources parses it once. (The host
# build compiles each source on its own includes, so a missing include still fails there.)
foreach(target Tagwright CabHook)
  target_precompile_headers(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:<windows.h>>)
endforeach()
