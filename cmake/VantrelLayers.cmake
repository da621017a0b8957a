# The layers of src/, lowest first. A folder may include the folders of lower lines, never those of
# higher ones; folders on one line are one level and may not include each other. A new folder is one
# more line here (or one more name on a line) plus its own CMakeLists.txt calling vantrel_layer_library.
# Read by the build (src/, tests/) and by the include check (cmake/CheckLayerIncludes.cmake).
set(VANTREL_LAYER_LEVELS
  "platform"
  "state"
  "config"
  "runtime options"
  "device"
  "session"
  "download local_control"
  "install self_update"
  "shell"
  "app/commands"
  "app")

# The level of a folder (0 for platform), or -1 when the table does not know it.
function(vantrel_layer_level folder out)
  set(level 0)
  foreach(line IN LISTS VANTREL_LAYER_LEVELS)
    string(REPLACE " " ";" names "${line}")
    if(folder IN_LIST names)
      set(${out} ${level} PARENT_SCOPE)
      return()
    endif()
    math(EXPR level "${level} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# Every folder of the table, lowest first.
function(vantrel_layer_folders out)
  string(REPLACE " " ";" folders "${VANTREL_LAYER_LEVELS}")
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# The folder of the table that a path below src/ belongs to ("app/commands/x.hpp" -> app/commands,
# "config/logger.hpp" -> config), or an empty text when it belongs to none.
function(vantrel_layer_of relative_path out)
  set(found "")
  vantrel_layer_folders(folders)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" prefix_length)
    string(SUBSTRING "${relative_path}" 0 ${prefix_length} prefix)
    string(LENGTH "${found}" found_length)
    if(prefix STREQUAL "${folder}/" AND prefix_length GREATER found_length)
      set(found "${folder}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The library target of a folder: vantrel_config, vantrel_app_commands.
function(vantrel_layer_target folder out)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} "vantrel_${name}" PARENT_SCOPE)
endfunction()

# The library targets of every layer below a folder that the build has defined so far.
function(vantrel_layer_targets_below folder out)
  vantrel_layer_level(${folder} level)
  vantrel_layer_folders(folders)
  set(targets "")
  foreach(other IN LISTS folders)
    vantrel_layer_level(${other} other_level)
    vantrel_layer_target(${other} target)
    if(other_level LESS level AND TARGET ${target})
      list(APPEND targets ${target})
    endif()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A static library of the given sources, or an interface library when there are none; scope_var gets
# the scope its usage requirements take (PUBLIC or INTERFACE).
function(vantrel_library target scope_var)
  if(ARGN)
    add_library(${target} STATIC ${ARGN})
    set(${scope_var} PUBLIC PARENT_SCOPE)
  else()
    add_library(${target} INTERFACE)
    set(${scope_var} INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# The folders of tests_dir that hold the tests of a layer (every one but support, the fixtures, and
# data, their files): those the table knows in out, the others' names in unknown_out.
function(vantrel_layer_test_dirs tests_dir out unknown_out)
  set(depends "")
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(depends CONFIGURE_DEPENDS)
  endif()
  file(GLOB entries LIST_DIRECTORIES true ${depends} ${tests_dir}/*)
  set(dirs "")
  set(unknown "")
  foreach(entry IN LISTS entries)
    get_filename_component(folder ${entry} NAME)
    if(NOT IS_DIRECTORY ${entry} OR folder STREQUAL "support" OR folder STREQUAL "data")
      continue()
    endif()
    vantrel_layer_level(${folder} level)
    if(level LESS 0)
      list(APPEND unknown ${folder})
    else()
      list(APPEND dirs ${entry})
    endif()
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
  set(${unknown_out} ${unknown} PARENT_SCOPE)
endfunction()

# vantrel_layer_library([EXCLUDE file...] [LIBS lib...])
# The static library of the calling folder of src/, from every .cpp directly in it (minus EXCLUDE),
# linking every layer below it and the given libraries. A folder of headers only gives an interface
# library.
function(vantrel_layer_library)
  cmake_parse_arguments(L "" "" "EXCLUDE;LIBS;SEPARATE" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  vantrel_layer_level(${folder} level)
  if(level LESS 0)
    message(FATAL_ERROR "src/${folder} is not in the layer table of cmake/VantrelLayers.cmake")
  endif()
  vantrel_layer_target(${folder} target)
  vantrel_layer_targets_below(${folder} below)

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  vantrel_library(${target} scope ${sources})
  # A folder's files are compiled a few at a time as one unit: the heavy headers (the standard
  # library, JSON, Asio, fmt) are then parsed once per unit instead of once per file, which takes about
  # a third off a clean build. So names in a file's anonymous namespace must differ across its folder.
  # SEPARATE files are compiled alone: GCC flags a class that holds a type of the file's anonymous
  # namespace once the file is not the unit's main file.
  if(sources)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    set_source_files_properties(${L_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} ${scope} ${below} ${L_LIBS})
endfunction()
