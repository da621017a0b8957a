include(GoogleTest)
include(${PROJECT_SOURCE_DIR}/cmake/VantrelLayers.cmake)

# vantrel_test(<name> SOURCES ... [LABELS ...] [LIBS ...] [ENVIRONMENT ...])
# One GoogleTest executable; every test case becomes a ctest test so ctest -j spreads them.
function(vantrel_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LABELS;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS)
  # Discovery flattens list-valued properties, so a second label or variable would be lost; set them
  # once the discovered tests are known.
  set(properties_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  set(body "set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n")
  if(T_ENVIRONMENT)
    string(APPEND body "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${T_ENVIRONMENT}\")\n")
  endif()
  file(WRITE ${properties_script} "if(${name}_TESTS)\n  ${body}endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_script})
endfunction()

# vantrel_test_support(<layer> [SOURCES ...] [LIBS ...])
# The fixtures a layer's tests need beyond those of the layers below: the library
# vantrel_test_support_<layer>, linking that layer and the fixtures below it.
function(vantrel_test_support layer)
  cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
  set(target vantrel_test_support_${layer})
  vantrel_layer_target(${layer} layer_target)
  vantrel_test_support_below(${layer} below)
  list(REMOVE_ITEM below ${target})
  vantrel_library(${target} scope ${S_SOURCES})
  target_link_libraries(${target} ${scope} ${layer_target} ${below} ${S_LIBS})
  set_property(GLOBAL APPEND PROPERTY VANTREL_TEST_SUPPORT_TARGETS ${target})
endfunction()

# The fixture libraries of a layer and of every layer below it.
function(vantrel_test_support_below folder out)
  vantrel_layer_level(${folder} level)
  get_property(supports GLOBAL PROPERTY VANTREL_TEST_SUPPORT_TARGETS)
  set(found "")
  foreach(support IN LISTS supports)
    string(REPLACE "vantrel_test_support_" "" support_layer ${support})
    vantrel_layer_level(${support_layer} support_level)
    if(support_level LESS_EQUAL level)
      list(APPEND found ${support})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# vantrel_test_folder(<dir>)
# One executable per <concern>_test.cpp of a test folder (tests/config, tests/app/commands), linking
# only the folder's own layer and the fixtures up to that layer, labelled with the folder's name; a file
# whose name contains "real_adb" also gets the label "real-adb" (it starts Debian's adb server).
function(vantrel_test_folder dir)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${dir})
  vantrel_layer_target(${folder} layer_target)
  vantrel_test_support_below(${folder} supports)
  string(REPLACE "/" "_" prefix ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(concern ${src} NAME_WE)
    set(labels ${prefix})
    if(concern MATCHES "real_adb")
      list(APPEND labels real-adb)
    endif()
    vantrel_test(${prefix}_${concern} SOURCES ${src} LABELS ${labels} LIBS ${layer_target} ${supports})
  endforeach()
endfunction()
