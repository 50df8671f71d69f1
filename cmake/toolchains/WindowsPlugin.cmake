# The Windows plug-in library: exports by module-definition file, bitmaps from
# the resource script, no runtime DLLs, and a copy in dist/win32 or dist/win64.
# Included from the top-level CMakeLists.txt for Windows builds only.

# Only `main` and `VSTPluginMain` leave the library: with a .def file the linker
# exports nothing else (no automatic export of every global).
target_sources(pulsetrail PRIVATE ${CMAKE_SOURCE_DIR}/host/pulsetrail.def)
set(pulsetrail_rc ${CMAKE_SOURCE_DIR}/resources/pulsetrail.rc)
if(EXISTS ${pulsetrail_rc})
  target_sources(pulsetrail PRIVATE ${pulsetrail_rc})
  # windres finds the bitmaps named in the script beside it.
  target_include_directories(pulsetrail PRIVATE
    $<$<COMPILE_LANGUAGE:RC>:${CMAKE_SOURCE_DIR}/resources>)
  # windres reports no dependencies, so name the bitmaps: a changed picture
  # must rebuild the resources, or the library keeps the old one.
  file(STRINGS ${pulsetrail_rc} rc_bitmap_lines REGEX "^[0-9]+[ \t]+BITMAP")
  set(rc_bitmaps "")
  foreach(line ${rc_bitmap_lines})
    string(REGEX REPLACE "^[0-9]+[ \t]+BITMAP[ \t]+\"([^\"]+)\".*" "\\1" bitmap_file "${line}")
    list(APPEND rc_bitmaps ${CMAKE_SOURCE_DIR}/resources/${bitmap_file})
  endforeach()
  set_source_files_properties(${pulsetrail_rc} PROPERTIES OBJECT_DEPENDS "${rc_bitmaps}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pulsetrail_rc})
endif()

# Without -static the 32-bit library needs the compiler's runtime DLLs, which a
# host does not have: LoadLibrary then fails with error 126.
target_link_options(pulsetrail PRIVATE -static -static-libgcc -static-libstdc++)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(PULSETRAIL_WINDOWS_FLAVOUR win32)
else()
  set(PULSETRAIL_WINDOWS_FLAVOUR win64)
endif()
set(PULSETRAIL_DIST_DIR ${CMAKE_SOURCE_DIR}/dist/${PULSETRAIL_WINDOWS_FLAVOUR})

# Copied through a temporary name, so that dist/ never holds half a library.
add_custom_command(TARGET pulsetrail POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PULSETRAIL_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pulsetrail> ${PULSETRAIL_DIST_DIR}/pulsetrail.dll.part
  COMMAND ${CMAKE_COMMAND} -E rename ${PULSETRAIL_DIST_DIR}/pulsetrail.dll.part
          ${PULSETRAIL_DIST_DIR}/pulsetrail.dll
  VERBATIM)

# The `windows` preset builds the 32-bit tree (build/win32) from the 64-bit one,
# so that one workflow yields both libraries.
option(PULSETRAIL_WINDOWS_WITH_WIN32 "Also build the 32-bit Windows tree" OFF)
if(PULSETRAIL_WINDOWS_WITH_WIN32 AND PULSETRAIL_WINDOWS_FLAVOUR STREQUAL "win64")
  include(ExternalProject)
  ExternalProject_Add(pulsetrail_win32
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_SOURCE_DIR}/build/win32
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} --preset win32
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${CMAKE_SOURCE_DIR}/build/win32
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON)
endif()
