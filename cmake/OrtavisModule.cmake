# ortavis_module(NAME): a static library of every .cpp under src/NAME.
function(ortavis_module name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${name}/*.cpp"
       "${CMAKE_SOURCE_DIR}/src/${name}/*.h")
  if(NOT sources)
    set(sources "${CMAKE_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(ortavis_${name} STATIC ${sources})
  target_include_directories(ortavis_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src"
                             "${CMAKE_BINARY_DIR}/generated")
  target_compile_definitions(ortavis_${name} PUBLIC
    ORTAVIS_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    ORTAVIS_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    ORTAVIS_VERSION_PATCH=${PROJECT_VERSION_PATCH})
endfunction()

# ortavis_test(NAME): one GoogleTest program of every .cpp under tests/NAME.
function(ortavis_test name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ortavis_all ortavis_test_support)
  target_compile_definitions(test_${name} PRIVATE
    TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${name}/data")
  # Every table of cases names its cases; ctest shows those names and not the printed values.
  gtest_discover_tests(test_${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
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
