# tagwright_dll_host(<target>): a program that loads device DLLs (the setup DLL CabHook). As on
# the device, where a DLL's imports resolve against the libraries already in the process, the
# whole platform and simulated handheld are linked into the program and exported to the DLLs
# it loads.
function(tagwright_dll_host target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" "$<TARGET_FILE:device>"
                      "$<TARGET_FILE:hostce_automation>" "$<TARGET_FILE:hostce_window>"
                      "$<TARGET_FILE:hostce_kernel>" "LINKER:--no-whole-archive")
  target_link_libraries(${target} PRIVATE device hostce ${CMAKE_DL_LIBS})
endfunction()
