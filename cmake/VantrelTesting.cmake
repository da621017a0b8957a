include(GoogleTest)

# vantrel_test(<name> SOURCES ... [LABELS ...] [LIBS ...] [ENVIRONMENT ...])
# One GoogleTest executable; every test case becomes a ctest test so ctest -j spreads them.
function(vantrel_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LABELS;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vantrel_test_support ${T_LIBS} GTest::gmock GTest::gtest_main)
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

# One executable per <concern>_test.cpp of a folder, labelled with the folder's name and linked with
# the given libraries; a file whose name contains "real_adb" also gets the label "real-adb" (it starts
# Debian's adb server).
function(vantrel_test_folder dir)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  get_filename_component(folder ${dir} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(concern ${src} NAME_WE)
    set(labels ${folder})
    if(concern MATCHES "real_adb")
      list(APPEND labels real-adb)
    endif()
    vantrel_test(${folder}_${concern} SOURCES ${src} LABELS ${labels} LIBS ${F_LIBS})
  endforeach()
endfunction()
