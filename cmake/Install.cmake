# cmake --install BUILD --prefix PREFIX: the tool in PREFIX/bin, the Linux
# plug-in where Linux hosts look for VST plug-ins (PREFIX/lib/vst), with the
# window-services library it loads from beside itself when there is one, and
# the README. The installed tool finds the plug-in relative to itself.
if(WIN32)
  return()
endif()
install(TARGETS pulsetrail LIBRARY DESTINATION lib/vst)
if(TARGET pt_platform)
  install(TARGETS pt_platform LIBRARY DESTINATION lib/vst)
endif()
if(TARGET pulsetrail_tool)
  install(TARGETS pulsetrail_tool RUNTIME DESTINATION bin)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/pulsetrail)
