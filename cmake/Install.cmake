# What a user installs.
#
# Linux: `cmake --install BUILD --prefix PREFIX`, and the Debian package
# (cmake/Packaging.cmake), which holds exactly what this installs, under /usr:
#   PREFIX/bin/pulsetrail                        the tool
#   PREFIX/lib/vst/pulsetrail.so                 the plug-in, one file, where Linux hosts look
#   PREFIX/lib/lv2/pulsetrail.lv2/               the LV2 bundle: pulsetrail_lv2.so, the editor
#                                                pulsetrail_lv2_ui.so (when built), manifest.ttl,
#                                                pulsetrail.ttl and presets.ttl
#   PREFIX/share/pulsetrail/presets/pulsetrail-factory.fxb
#   PREFIX/share/man/man1/pulsetrail.1.gz        the tool's manual page
#   PREFIX/share/doc/pulsetrail/                 README.md, copyright, changelog.gz
# The installed tool finds the plug-in and the factory bank relative to itself
# (tools/InstallLayout.h). Anything else installed here goes into the package
# too, with no change to the packaging: an install rule is all a new part needs.
#
# Windows, from the `windows` tree (both widths): the zip's files, laid out as
# the zip holds them (cmake --workflow --preset windows-zip).

set(PULSETRAIL_FACTORY_BANK ${CMAKE_SOURCE_DIR}/presets/pulsetrail-factory.fxb)

if(WIN32)
  if(PULSETRAIL_WINDOWS_WITH_WIN32 AND PULSETRAIL_WINDOWS_FLAVOUR STREQUAL "win64")
    # The folders are named for the width of the host that loads the DLL.
    install(TARGETS pulsetrail LIBRARY DESTINATION 64-bit)
    install(FILES ${PULSETRAIL_WIN32_TREE}/pulsetrail.dll DESTINATION 32-bit)
    install(FILES ${PULSETRAIL_FACTORY_BANK} DESTINATION presets)
    # A plain-text read-me with Windows line ends, for Notepad.
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows-readme.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt
                   @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
  endif()
  return()
endif()

install(TARGETS pulsetrail LIBRARY DESTINATION lib/vst)
# The LV2 bundle as the build tree holds it (lv2/CMakeLists.txt).
install(TARGETS pulsetrail_lv2 LIBRARY DESTINATION lib/lv2/pulsetrail.lv2)
if(TARGET pulsetrail_lv2_ui)
  install(TARGETS pulsetrail_lv2_ui LIBRARY DESTINATION lib/lv2/pulsetrail.lv2)
endif()
install(FILES ${PULSETRAIL_LV2_DESCRIPTION} DESTINATION lib/lv2/pulsetrail.lv2)
install(FILES ${PULSETRAIL_FACTORY_BANK} DESTINATION share/pulsetrail/presets)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/pulsetrail)

# Files compressed as Debian keeps them: gzip at its best, without the name
# and time stamp, so that two builds give the same bytes.
find_program(PULSETRAIL_GZIP gzip REQUIRED)
function(pulsetrail_compressed source compressed)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${PULSETRAIL_GZIP} -9 -n -c ${source} > ${compressed}
                     DEPENDS ${source}
                     VERBATIM)
endfunction()

set(release_files ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
pulsetrail_compressed(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/pulsetrail)

if(TARGET pulsetrail_tool)
  install(TARGETS pulsetrail_tool RUNTIME DESTINATION bin)
  # The manual page, with the project's version written in.
  configure_file(${CMAKE_SOURCE_DIR}/tools/pulsetrail.1.in ${CMAKE_BINARY_DIR}/packaging/pulsetrail.1 @ONLY)
  pulsetrail_compressed(${CMAKE_BINARY_DIR}/packaging/pulsetrail.1 ${CMAKE_BINARY_DIR}/packaging/pulsetrail.1.gz)
  list(APPEND release_files ${CMAKE_BINARY_DIR}/packaging/pulsetrail.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/pulsetrail.1.gz DESTINATION share/man/man1)
endif()
add_custom_target(pt_release_files ALL DEPENDS ${release_files})
