# The program's layers as build targets.
#
# ortavis_module(NAME [FOLDER path] [DEPENDS module...] [QT component...] [LINKS target...])
#   A static library ortavis_NAME of the sources directly in src/FOLDER (FOLDER defaults to NAME;
#   a subfolder such as src/gps/ui is a module of its own). DEPENDS names the modules it uses; they
#   must have been declared before it, so the order of the declarations is the order of the layers
#   and a lower module cannot name a higher one. QT names the Qt components it links (Core and Gui
#   at most: only window modules link Widgets); LINKS any other library.
#
#   The module sees the headers of its own folder and those of the modules it uses, nothing else:
#   each module publishes its headers in a folder of their own in the build tree
#   (build/include/NAME/FOLDER/x.h), and only those of its dependencies are on its include path.
#   An include that goes the wrong way does not compile.
#
# ortavis_window_module(NAME ...): the same for a folder of windows (src/SUBSYSTEM/ui); it links Qt
#   Widgets, which no other module may.

set(ORTAVIS_LAYERS_FILE "${CMAKE_BINARY_DIR}/ortavis_layers.txt")
file(WRITE "${ORTAVIS_LAYERS_FILE}" "# module folder dependencies..., in the order of the layers\n")
set_property(GLOBAL PROPERTY ORTAVIS_MODULES "")
set_property(GLOBAL PROPERTY ORTAVIS_MODULE_FOLDERS "")

function(_ortavis_add_module name window)
  cmake_parse_arguments(M "" "FOLDER" "DEPENDS;QT;LINKS" ${ARGN})
  if(M_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ortavis_module(${name}): unknown arguments ${M_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT M_FOLDER)
    set(M_FOLDER "${name}")
  endif()
  get_property(declared GLOBAL PROPERTY ORTAVIS_MODULES)
  foreach(dep IN LISTS M_DEPENDS)
    if(NOT dep IN_LIST declared)
      message(FATAL_ERROR "ortavis_module(${name}) depends on '${dep}', which is not declared "
                          "before it: a module may only use the layers below it.")
    endif()
  endforeach()
  if(NOT window AND "Widgets" IN_LIST M_QT)
    message(FATAL_ERROR "ortavis_module(${name}): only window modules (ortavis_window_module) "
                        "link Qt Widgets.")
  endif()

  set(dir "${CMAKE_SOURCE_DIR}/src/${M_FOLDER}")
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
  if(NOT sources AND NOT headers)
    message(FATAL_ERROR "ortavis_module(${name}): src/${M_FOLDER} holds no sources")
  endif()

  # The module's published headers, one link per header.
  set(tree "${CMAKE_BINARY_DIR}/include/${name}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}/${M_FOLDER}")
  foreach(header IN LISTS headers)
    get_filename_component(file "${header}" NAME)
    file(CREATE_LINK "${header}" "${tree}/${M_FOLDER}/${file}" SYMBOLIC)
  endforeach()

  set(target ortavis_${name})
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE ${headers})
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${tree}")
  list(TRANSFORM M_DEPENDS PREPEND "ortavis_" OUTPUT_VARIABLE deps)
  list(TRANSFORM M_QT PREPEND "Qt6::" OUTPUT_VARIABLE qt)
  if(window)
    list(APPEND qt Qt6::Widgets)
  endif()
  target_link_libraries(${target} ${scope} ${deps} ${qt} ${M_LINKS})
  if(ORTAVIS_FUZZ AND sources)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()

  set_property(GLOBAL APPEND PROPERTY ORTAVIS_MODULES "${name}")
  set_property(GLOBAL APPEND PROPERTY ORTAVIS_MODULE_FOLDERS "${M_FOLDER}")
  string(JOIN " " line ${name} ${M_FOLDER} ${M_DEPENDS})
  file(APPEND "${ORTAVIS_LAYERS_FILE}" "${line}\n")
endfunction()

function(ortavis_module name)
  _ortavis_add_module(${name} FALSE ${ARGN})
endfunction()

function(ortavis_window_module name)
  _ortavis_add_module(${name} TRUE ${ARGN})
endfunction()

# Fails when a folder under src/ holds sources that no module builds (a new subsystem needs its
# ortavis_module() line in src/CMakeLists.txt).
function(ortavis_check_every_folder_is_a_module)
  get_property(folders GLOBAL PROPERTY ORTAVIS_MODULE_FOLDERS)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/src"
       "${CMAKE_SOURCE_DIR}/src/*.cpp" "${CMAKE_SOURCE_DIR}/src/*.h")
  set(missing "")
  foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    if(NOT folder IN_LIST folders AND NOT folder STREQUAL "app")
      list(APPEND missing "src/${folder}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES missing)
  if(missing)
    message(FATAL_ERROR "These folders hold sources but no module: ${missing}. Add an "
                        "ortavis_module() line for each to src/CMakeLists.txt.")
  endif()
endfunction()

# ortavis_test(NAME MODULES module...): the GoogleTest program test_NAME of every .cpp under
#   tests/NAME except those under tests/NAME/ui. It links the modules it names (and what they use),
#   never a window module, so that a build without windows (ORTAVIS_WINDOWS=OFF, the sanitizer
#   pass) builds and runs it. Its tests carry the label NAME.
# ortavis_window_test(NAME): the program test_NAME_ui of every .cpp under tests/NAME/ui: the tests
#   that show a window or start a program that does. It links every module. Its tests carry the
#   labels NAME, NAME_ui and windows (ctest -LE windows runs the rest).
function(_ortavis_add_test target sources data_dir main)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${main} ortavis_test_support)
  target_compile_definitions(${target} PRIVATE TEST_DATA_DIR="${data_dir}")
  # Under the sanitizers the tests' own code is built without optimisation: the instrumented
  # GoogleTest macros cost most of the build there, and the tests spend their time in the
  # program's code, which keeps its optimisation. The sanitizers' options reach the listing of
  # the tests, every test and the programs it starts through env in front of the test program
  # (the discovery passes a list in PROPERTIES on as separate words, not as one list).
  if(ORTAVIS_SANITIZE OR ORTAVIS_FUZZ)
    target_compile_options(${target} PRIVATE -O0)
    set_target_properties(${target} PROPERTIES
      CROSSCOMPILING_EMULATOR "env;${ORTAVIS_SANITIZER_ENVIRONMENT}")
  endif()
endfunction()

function(_ortavis_discover_tests target labels)
  # Every table of cases names its cases; ctest shows those names and not the printed values.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  # The discovery would write a list given in its PROPERTIES as separate words (the second label
  # a property of its own), so the labels and the environment are set by a file that ctest reads
  # after the discovered tests, on the list of their names.
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  file(WRITE "${file}" "if(${target}_TESTS)\n"
       "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\"\n"
       "    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

function(ortavis_test name)
  cmake_parse_arguments(T "" "" "MODULES" ${ARGN})
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "^${folder}/ui/")
  if(NOT sources)
    return()
  endif()
  _ortavis_add_test(test_${name} "${sources}" "${folder}/data" ortavis_test_main)
  list(TRANSFORM T_MODULES PREPEND "ortavis_" OUTPUT_VARIABLE modules)
  target_link_libraries(test_${name} PRIVATE ${modules})
  _ortavis_discover_tests(test_${name} "${name}")
endfunction()

function(ortavis_window_test name)
  if(NOT ORTAVIS_WINDOWS)
    return()
  endif()
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/ui/*.cpp")
  if(NOT sources)
    return()
  endif()
  _ortavis_add_test(test_${name}_ui "${sources}" "${folder}/data" ortavis_test_main_windows)
  target_link_libraries(test_${name}_ui PRIVATE ortavis_all)
  _ortavis_discover_tests(test_${name}_ui "${name};${name}_ui;windows")
endfunction()

# ortavis_add_subfolders(): every folder beside the calling CMakeLists.txt that has a
# CMakeLists.txt of its own (one program or fuzz target each).
function(ortavis_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(dir IN LISTS dirs)
    if(IS_DIRECTORY "${dir}" AND EXISTS "${dir}/CMakeLists.txt")
      add_subdirectory("${dir}")
    endif()
  endforeach()
endfunction()
