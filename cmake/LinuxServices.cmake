# Our own stand-in for the Windows services, and the embedded bitmaps, on
# systems other than Windows.
#
# pt_platform is a shared library, like user32 and gdi32: the command-line host
# and every plug-in it loads reach the same windows, classes and pointer
# through one instance of it. It lands next to pulsetrail.so, whose run path
# ($ORIGIN) finds it there.
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)

file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
add_library(pt_platform SHARED ${platform_sources})
set_target_properties(pt_platform PROPERTIES
  OUTPUT_NAME pulsetrail-services
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
target_link_libraries(pt_platform PRIVATE Freetype::Freetype PNG::PNG X11::X11)
target_link_options(pt_platform PRIVATE -Wl,--no-undefined)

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
