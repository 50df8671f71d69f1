# The Windows plug-in library: exports by module-definition file, bitmaps from
# the resource script, no runtime DLLs, and a copy in dist/win32 or dist/win64.
# Included from the top-level CMakeLists.txt for Windows builds only.

# The wide (AVX2) kernels' unit is assembled with every aligned vector move
# made an unaligned one: GCC spills 32-byte registers to stack slots it cannot
# align on Windows (engine/EchoKernels.cpp), and an unaligned move there cannot
# fault. binutils 2.38 and later have the option (Debian 12: 2.40).
set(pulsetrail_kernels_source ${CMAKE_SOURCE_DIR}/engine/EchoKernels.cpp)
set_source_files_properties(${pulsetrail_kernels_source} PROPERTIES
  COMPILE_OPTIONS "-Wa,-muse-unaligned-vector-move"
  COMPILE_DEFINITIONS PULSETRAIL_UNALIGNED_VECTOR_MOVES)

set(pulsetrail_rc ${CMAKE_SOURCE_DIR}/resources/pulsetrail.rc)
if(EXISTS ${pulsetrail_rc})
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

# What makes a target a Windows plug-in library.
function(pulsetrail_windows_library target)
  # Only `main` and `VSTPluginMain` leave the library: with a .def file the
  # linker exports nothing else (no automatic export of every global).
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/host/pulsetrail.def)
  if(EXISTS ${pulsetrail_rc})
    target_sources(${target} PRIVATE ${pulsetrail_rc})
    # windres finds the bitmaps named in the script beside it.
    target_include_directories(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:RC>:${CMAKE_SOURCE_DIR}/resources>)
  endif()
  # Without -static the 32-bit library needs the compiler's runtime DLLs, which
  # a host does not have: LoadLibrary then fails with error 126.
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()
pulsetrail_windows_library(pulsetrail)

# For the tests only (never copied to dist/): the same library on the baseline
# kernels alone, so that the test host checks both kernel paths on a processor
# that has AVX2. Its kernel objects come first on the link line, so the
# engine library's own kernel object is not taken.
if(PULSETRAIL_TESTS)
  add_library(pt_kernels_baseline OBJECT ${pulsetrail_kernels_source})
  target_compile_definitions(pt_kernels_baseline PRIVATE PULSETRAIL_BASELINE_KERNELS_ONLY)
  add_library(pulsetrail-baseline MODULE host/PluginExports.cpp $<TARGET_OBJECTS:pt_kernels_baseline>)
  set_target_properties(pulsetrail-baseline PROPERTIES PREFIX "" OUTPUT_NAME pulsetrail-baseline
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_link_libraries(pulsetrail-baseline PRIVATE pt_entry)
  pulsetrail_windows_library(pulsetrail-baseline)
endif()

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
set(PULSETRAIL_WIN32_TREE ${CMAKE_SOURCE_DIR}/build/win32)
if(PULSETRAIL_WINDOWS_WITH_WIN32 AND PULSETRAIL_WINDOWS_FLAVOUR STREQUAL "win64")
  include(ExternalProject)
  ExternalProject_Add(pulsetrail_win32
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${PULSETRAIL_WIN32_TREE}
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} --preset win32
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${PULSETRAIL_WIN32_TREE}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON)
endif()
