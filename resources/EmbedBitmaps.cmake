# Writes the bitmaps that resources/pulsetrail.rc numbers into a C++ source file
# as byte arrays with a table of (id, data, size) entries, for systems without
# Windows resources. Run by the build:
#   cmake -DRC_FILE=resources/pulsetrail.rc -DOUTPUT=EmbeddedBitmaps.cpp -P EmbedBitmaps.cmake
get_filename_component(resource_dir ${RC_FILE} DIRECTORY)
file(STRINGS ${RC_FILE} lines REGEX "^[0-9]+[ \t]+BITMAP")

set(arrays "")
set(entries "")
foreach(line ${lines})
  string(REGEX REPLACE "^([0-9]+)[ \t]+BITMAP[ \t]+\"([^\"]+)\".*" "\\1;\\2" parts "${line}")
  list(GET parts 0 id)
  list(GET parts 1 name)
  file(READ ${resource_dir}/${name} hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "${resource_dir}/${name} is empty")
  endif()
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixty-four bytes a line keeps the file readable to editors and diffs.
  string(REGEX REPLACE "((0x..,){64})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "// ${name}\nalignas(4) const unsigned char bitmap${id}[${size}] = {\n${bytes}\n};\n\n")
  string(APPEND entries "    {${id}, bitmap${id}, sizeof bitmap${id}},\n")
endforeach()

file(WRITE ${OUTPUT}.partial
"// Made by resources/EmbedBitmaps.cmake from resources/pulsetrail.rc; do not edit.
#include \"resources/EmbeddedBitmaps.h\"

namespace {

${arrays}}  // namespace

const ResourceEntry embeddedBitmapEntries[] = {
${entries}};

const std::uint32_t embeddedBitmapCount = sizeof embeddedBitmapEntries / sizeof embeddedBitmapEntries[0];
")
file(RENAME ${OUTPUT}.partial ${OUTPUT})
