# cmake --install BUILD --prefix PREFIX: the tool in PREFIX/bin, the Linux
# plug-in, one file, where Linux hosts look for VST plug-ins (PREFIX/lib/vst),
# the factory bank and the README. The installed tool finds the plug-in and the
# bank (--preset factory) relative to itself.
if(WIN32)
  return()
endif()
install(TARGETS pulsetrail LIBRARY DESTINATION lib/vst)
if(TARGET pulsetrail_tool)
  install(TARGETS pulsetrail_tool RUNTIME DESTINATION bin)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/presets/pulsetrail-factory.fxb DESTINATION share/pulsetrail/presets)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/pulsetrail)
