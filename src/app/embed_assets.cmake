# Generates the embedded asset table from a build output directory.
# Inputs: DIST (directory), OUT (generated .cpp), BROTLI (the brotli program).
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no interface files in ${DIST}")
endif()

set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS files)
  set(compressed ${OUT}.part)
  execute_process(
    COMMAND ${BROTLI} --quality=11 --lgwin=22 --force --stdout ${DIST}/${file}
    OUTPUT_FILE ${compressed}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "brotli failed for ${file}")
  endif()
  file(READ ${compressed} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "constexpr unsigned char kAsset${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"/${file}\", kAsset${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(REMOVE ${OUT}.part)

file(WRITE ${OUT}
"// Generated from the interface's build output; do not edit.
#include \"app/ui_assets.hpp\"

namespace vantrel::app {

namespace {

${arrays}
constexpr shell::EmbeddedAsset kAssets[] = {
${entries}};

}  // namespace

std::span<const shell::EmbeddedAsset> embedded_ui_assets() { return kAssets; }

}  // namespace vantrel::app
")
