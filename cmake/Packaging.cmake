# The packages, made by CPack from a built tree out of what cmake/Install.cmake
# installs (one package of everything; no components):
#   Linux, the release tree: `cpack --preset deb`, or from scratch
#     `cmake --workflow --preset package`: dist/pulsetrail_VERSION_ARCH.deb.
#   Windows, the `windows` tree: `cmake --workflow --preset windows-zip`:
#     dist/pulsetrail-VERSION-windows.zip.
# The version is the project's (CMakeLists.txt).

set(CPACK_PACKAGE_NAME pulsetrail)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pulsetrail developers")
set(PULSETRAIL_PACKAGE_MAINTAINER "Pulsetrail developers <pulsetrail@example.org>"
    CACHE STRING "The Debian package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${PULSETRAIL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tempo-synced step echo plug-in (LV2, VST) and command-line renderer")
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME pulsetrail-${PROJECT_VERSION}-windows)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # The release tree keeps its debugging symbols; the package does not.
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries come from what the tool and the plug-in link (dpkg-shlibdeps);
  # the font is loaded by name, so no library names it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebWithoutLdconfig.cmake)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Pulsetrail listens to one input and, whenever a hit comes in loud enough,
captures a stretch of it and replays it on every lit step of a 16-step
pattern at the song's tempo, each step with its own volume and stereo
position, through a stereo feedback echo whose delay is a note value. A
single snare becomes a rhythmic, panning tail that stays locked to the song.
.
This package holds the plug-in as an LV2 bundle in /usr/lib/lv2 for LV2
hosts (Ardour, jalv and others), where the echo follows the song's tempo and
the eight factory programs are presets; the plug-in for hosts that load VST
plug-ins from /usr/lib/vst (Ardour, Audacity, Qtractor and others), with its
own editor window and a factory bank of eight programs; and the pulsetrail
command, which renders sound files through the plug-in from a shell, saves
program and bank files for hosts and pictures the editor.")
endif()

include(CPack)
