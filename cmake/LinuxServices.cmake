# Our own stand-in for the Windows services, and the embedded bitmaps, on
# systems other than Windows.
file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
if(platform_sources)
  add_library(pt_platform STATIC ${platform_sources})
else()
  add_library(pt_platform INTERFACE)
endif()

file(GLOB resource_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.cpp)
add_library(pt_resources STATIC ${resource_sources})
