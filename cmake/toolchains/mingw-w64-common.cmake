# Shared part of the two Windows toolchains: Debian's mingw-w64 cross
# compilers of the win32 threading flavour (no winpthread DLL to ship).
# The including file sets PULSETRAIL_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

foreach(tool gcc g++)
  find_program(pulsetrail_mingw_${tool}
    NAMES ${PULSETRAIL_MINGW_TRIPLE}-${tool}-win32 ${PULSETRAIL_MINGW_TRIPLE}-${tool}
    REQUIRED)
endforeach()
set(CMAKE_C_COMPILER ${pulsetrail_mingw_gcc})
set(CMAKE_CXX_COMPILER ${pulsetrail_mingw_g++})
find_program(CMAKE_RC_COMPILER NAMES ${PULSETRAIL_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${PULSETRAIL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
