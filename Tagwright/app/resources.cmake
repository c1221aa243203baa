# Tagwright's compiled resources: Tagwright.rc through windres into a .res file, carried in
# an object library that registers it as the program's main module resources. The program
# and every test of Tagwright's code get it through tagwright_core; a test that does not use
# tagwright_core links tagwright_resources itself (not both).
include(${PROJECT_SOURCE_DIR}/cmake/windres.cmake)

set(TAGWRIGHT_RES ${CMAKE_CURRENT_BINARY_DIR}/Tagwright.res)
set(TAGWRIGHT_RES_CPP ${CMAKE_CURRENT_BINARY_DIR}/tagwright_resources.cpp)
file(GLOB TAGWRIGHT_IMAGES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/images/*)

tagwright_windres(${TAGWRIGHT_RES}
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/app/Tagwright.rc FORMAT res
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/resource.h ${TAGWRIGHT_IMAGES})

add_custom_command(
  OUTPUT ${TAGWRIGHT_RES_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TAGWRIGHT_RES} -DOUTPUT=${TAGWRIGHT_RES_CPP}
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_resources.cmake
  DEPENDS ${TAGWRIGHT_RES} ${PROJECT_SOURCE_DIR}/cmake/embed_resources.cmake
  COMMENT "Embedding Tagwright.res"
  VERBATIM)

add_library(tagwright_resources OBJECT ${TAGWRIGHT_RES_CPP})
target_link_libraries(tagwright_resources PUBLIC hostce)
target_include_directories(tagwright_resources INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/app)
set_target_properties(tagwright_resources PROPERTIES RES_FILE ${TAGWRIGHT_RES})

# Object files of an object library reach only the targets that link it directly; these lines
# put them on the link of everything that links tagwright_core.
target_link_libraries(tagwright_core INTERFACE $<TARGET_OBJECTS:tagwright_resources>)
add_dependencies(tagwright_core tagwright_resources)

# Remakes the committed bitmaps and icons from the generator (not part of the normal build).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_custom_target(tagwright_images
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/imagegen/imagegen.py
            ${CMAKE_CURRENT_SOURCE_DIR}/app/images
    COMMENT "Drawing Tagwright's bitmaps and icons"
    VERBATIM)
endif()
