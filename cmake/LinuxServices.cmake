# Our own stand-in for the Windows services, and the embedded bitmaps, on
# systems other than Windows.
#
# pt_platform is a static library, linked into pulsetrail.so (whose export
# list keeps all of its names inside) and into the tests that build effects
# without loading the library. A host of ours that loads pulsetrail.so reaches
# the library's own copy through the dispatcher (platform/HostServices.h).
# What only tests use of it (a scripted pointer, pixels, counts, failures on
# purpose: platform/testing/) is pt_platform_hooks, which nothing that ships
# links: the tests link it directly, and the test builds of the libraries that
# tests load with it beside (tests/hooked/).
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)

file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
add_library(pt_platform STATIC ${platform_sources})
set_target_properties(pt_platform PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(pt_platform PUBLIC Freetype::Freetype PNG::PNG PRIVATE X11::X11)

file(GLOB platform_hook_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/testing/*.cpp)
add_library(pt_platform_hooks STATIC ${platform_hook_sources})
set_target_properties(pt_platform_hooks PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(pt_platform_hooks PUBLIC pt_platform)

# The bitmaps named in resources/pulsetrail.rc, turned into byte arrays and a
# resource table at build time (platform/ResourceTable.h describes the table).
file(STRINGS ${CMAKE_SOURCE_DIR}/resources/pulsetrail.rc resource_lines REGEX "^[0-9]+[ \t]+BITMAP")
set(resource_bitmaps "")
foreach(line ${resource_lines})
  string(REGEX REPLACE "^[0-9]+[ \t]+BITMAP[ \t]+\"([^\"]+)\".*" "\\1" bitmap_file "${line}")
  list(APPEND resource_bitmaps ${CMAKE_SOURCE_DIR}/resources/${bitmap_file})
endforeach()
set(embedded_bitmaps ${CMAKE_BINARY_DIR}/generated/EmbeddedBitmaps.cpp)
add_custom_command(
  OUTPUT ${embedded_bitmaps}
  COMMAND ${CMAKE_COMMAND} -DRC_FILE=${CMAKE_SOURCE_DIR}/resources/pulsetrail.rc
          -DOUTPUT=${embedded_bitmaps} -P ${CMAKE_SOURCE_DIR}/resources/EmbedBitmaps.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/pulsetrail.rc ${CMAKE_SOURCE_DIR}/resources/EmbedBitmaps.cmake
          ${resource_bitmaps}
  COMMENT "Embedding the editor's bitmaps"
  VERBATIM)

file(GLOB resource_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.cpp)
add_library(pt_resources STATIC ${resource_sources} ${embedded_bitmaps})
