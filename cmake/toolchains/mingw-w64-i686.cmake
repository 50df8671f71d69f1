# 32-bit Windows (x86) with Debian's i686-w64-mingw32 cross compiler.
set(PULSETRAIL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
