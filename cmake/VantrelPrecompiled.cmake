# The headers that most sources include and that cost most to parse (the standard library, JSON, fmt,
# and for tests GoogleTest), precompiled once per family of targets and reused by every target of the
# family. A family shares its compile flags: GCC refuses a precompiled header made with other macros
# (GTK's -pthread defines _REENTRANT, GoogleTest's targets GTEST_HAS_PTHREAD), and says so through
# -Winvalid-pch, an error under VANTREL_WERROR, so a wrong family fails the build instead of slowing it.
# The header is always included first, in every build of a target, so no source can come to depend on
# it being there in one build and not in another.
option(VANTREL_PCH "Precompile the common heavy headers" ON)

set(VANTREL_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <expected> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <span> <stop_token> <string> <string_view> <system_error>
  <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)
set(VANTREL_PCH_TEST_HEADERS
  ${VANTREL_PCH_HEADERS} <fstream> <future> <thread> <gmock/gmock.h> <gtest/gtest.h>)

# The family of a target: "core" or "test", with "_gtk" for targets that link the shell.
function(vantrel_pch_family kind layer out)
  vantrel_layer_level(${layer} level)
  vantrel_layer_level(shell shell_level)
  if(level GREATER_EQUAL shell_level)
    set(${out} ${kind}_gtk PARENT_SCOPE)
  else()
    set(${out} ${kind} PARENT_SCOPE)
  endif()
endfunction()

# vantrel_precompile(<target> <core|test> <layer>)
# Enlists a target in its family. Once every directory is read, the family's target of the lowest layer
# builds the header and the others reuse it, so nothing waits for a higher layer's own inputs (the
# program's tests would make every shell test wait for the interface's npm build).
function(vantrel_precompile target kind layer)
  if(NOT VANTREL_PCH)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  vantrel_pch_family(${kind} ${layer} family)
  vantrel_layer_level(${layer} level)
  set_property(GLOBAL APPEND PROPERTY VANTREL_PCH_FAMILIES ${family})
  set_property(GLOBAL APPEND PROPERTY VANTREL_PCH_${family} "${level}:${target}")
  get_property(scheduled GLOBAL PROPERTY VANTREL_PCH_SCHEDULED)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY VANTREL_PCH_SCHEDULED TRUE)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vantrel_precompile_families)
  endif()
endfunction()

function(vantrel_precompile_families)
  get_property(families GLOBAL PROPERTY VANTREL_PCH_FAMILIES)
  list(REMOVE_DUPLICATES families)
  foreach(family IN LISTS families)
    get_property(members GLOBAL PROPERTY VANTREL_PCH_${family})
    set(owner "")
    set(owner_level "")
    foreach(member IN LISTS members)
      string(REPLACE ":" ";" pair ${member})
      list(GET pair 0 level)
      list(GET pair 1 target)
      if(owner STREQUAL "" OR level LESS owner_level)
        set(owner ${target})
        set(owner_level ${level})
      endif()
    endforeach()
    if(family MATCHES "^test")
      target_precompile_headers(${owner} PRIVATE ${VANTREL_PCH_TEST_HEADERS})
    else()
      target_precompile_headers(${owner} PRIVATE ${VANTREL_PCH_HEADERS})
    endif()
    foreach(member IN LISTS members)
      string(REGEX REPLACE "^[0-9]+:" "" target ${member})
      if(NOT target STREQUAL owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
      endif()
    endforeach()
  endforeach()
endfunction()
