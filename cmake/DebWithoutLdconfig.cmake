# Run by CPack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS).
# CPack gives any package with a shared object below /usr/lib a postinst and a
# postrm that call ldconfig. The plug-in is such a file, but no program links
# it and ldconfig has nothing to do for /usr/lib/vst; lintian rightly warns of
# the calls. So the package is made again without those two scripts, and only
# when they are exactly CPack's: a script of our own would be kept.
set(expected_postinst "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"configure\" ]; then\n\tldconfig\nfi\n")
set(expected_postrm "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"remove\" ]; then\n\tldconfig\nfi\n")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TEMPORARY_DIRECTORY}/without-ldconfig)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(removed 0)
  foreach(script IN ITEMS postinst postrm)
    if(EXISTS ${tree}/DEBIAN/${script})
      file(READ ${tree}/DEBIAN/${script} text)
      if(text STREQUAL "${expected_${script}}")
        file(REMOVE ${tree}/DEBIAN/${script})
        math(EXPR removed "${removed} + 1")
      else()
        message(WARNING "DEBIAN/${script} is not CPack's ldconfig call; it stays in ${package}")
      endif()
    endif()
  endforeach()
  if(removed GREATER 0)
    execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
