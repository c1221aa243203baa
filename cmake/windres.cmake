# Compiling resource scripts with the mingw-w64 windres, as the host build does for Tagwright.rc
# and TagLexicon.rc. windres runs the C preprocessor (g++'s cpp) with RC_INVOKED defined and
# with hostce/include/rc first on the include path, so that <windows.h> and <commctrl.h> give
# the resource compiler's constants.
include_guard(GLOBAL)

find_program(TAGWRIGHT_WINDRES x86_64-w64-mingw32-windres REQUIRED)
find_program(TAGWRIGHT_MINGW_LD x86_64-w64-mingw32-ld REQUIRED)
find_program(TAGWRIGHT_CPP cpp REQUIRED)

# tagwright_windres(<output> SOURCE <script.rc> FORMAT res|coff [INCLUDES dirs...] [DEPENDS files...])
# Files named in the script (bitmaps, icons) are found relative to the script's folder.
function(tagwright_windres output)
  cmake_parse_arguments(ARG "" "SOURCE;FORMAT" "INCLUDES;DEPENDS" ${ARGN})
  set(include_args -I ${PROJECT_SOURCE_DIR}/hostce/include/rc)
  foreach(dir ${ARG_INCLUDES})
    list(APPEND include_args -I ${dir})
  endforeach()
  file(GLOB rc_headers ${PROJECT_SOURCE_DIR}/hostce/include/rc/*.h)
  get_filename_component(script_dir ${ARG_SOURCE} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${TAGWRIGHT_WINDRES} --preprocessor=${TAGWRIGHT_CPP} -DRC_INVOKED ${include_args}
            -O ${ARG_FORMAT} -i ${ARG_SOURCE} -o ${output}
    WORKING_DIRECTORY ${script_dir}
    DEPENDS ${ARG_SOURCE} ${ARG_DEPENDS} ${rc_headers}
    COMMENT "Compiling resources ${ARG_SOURCE}"
    VERBATIM)
endfunction()

# tagwright_resource_dll(<target> <dll> SOURCE <script.rc> [ALL]): a script against Tagwright's
# resource ids (app/resource.h) linked as a resource-only PE DLL (no code, no entry point), built
# by the custom target <target>.
function(tagwright_resource_dll target dll)
  cmake_parse_arguments(ARG "ALL" "SOURCE" "" ${ARGN})
  get_filename_component(name ${dll} NAME_WE)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
  tagwright_windres(${obj} SOURCE ${ARG_SOURCE} FORMAT coff
    INCLUDES ${PROJECT_SOURCE_DIR}/Tagwright/app
    DEPENDS ${PROJECT_SOURCE_DIR}/Tagwright/app/resource.h)
  get_filename_component(file ${dll} NAME)
  add_custom_command(
    OUTPUT ${dll}
    COMMAND ${TAGWRIGHT_MINGW_LD} --dll -e 0 -s --no-insert-timestamp -o ${dll} ${obj}
    DEPENDS ${obj}
    COMMENT "Linking ${file}"
    VERBATIM)
  if(ARG_ALL)
    add_custom_target(${target} ALL DEPENDS ${dll})
  else()
    add_custom_target(${target} DEPENDS ${dll})
  endif()
endfunction()
