# Fails unless the export table of DLL names exactly EXPORTS, as objdump reads it.
# Run as: cmake -DOBJDUMP=<objdump> -DDLL=<file.dll> -DEXPORTS=<a;b;...> -P check_exports.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

# The export table's entries by address, and its name table: "[   0] Install_Exit".
string(REGEX MATCH "Export Address Table -- [^\n]*\n(([ \t]+\\[[^\n]*\n)*)" address_table "${dump}")
string(REGEX MATCHALL "\\+base" address_entries "${CMAKE_MATCH_1}")
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" name_table "${dump}")
string(REGEX REPLACE "[ \t]+\\[[ 0-9]+\\] ([^\n]*)\n" "\\1;" names "${CMAKE_MATCH_1}")
string(REGEX REPLACE ";$" "" names "${names}")

set(expected ${EXPORTS})
list(SORT names)
list(SORT expected)
list(LENGTH address_entries address_count)
list(LENGTH expected expected_count)
if(NOT names STREQUAL expected OR NOT address_count EQUAL expected_count)
  message(FATAL_ERROR "${DLL} exports ${address_count} entries named [${names}]; expected exactly [${expected}]")
endif()
message(STATUS "${DLL} exports exactly ${expected}")
