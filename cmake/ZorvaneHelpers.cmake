# zorvane_module(NAME SOURCES ... [DEPS ...]): one static library per module, zorvane_NAME,
# with src/ on the include path so headers are included as "util/json_read.h".
function(zorvane_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(zorvane_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zorvane_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(zorvane_${name} PUBLIC ${ARG_DEPS})
endfunction()

# zorvane_driver_commands(SOURCES ... LIBS ...): command files a module adds to zorvane-driver.
# Each file registers its subcommands with ZORVANE_DRIVER_COMMAND (driver/command.h).
function(zorvane_driver_commands)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  foreach(src ${ARG_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY ZORVANE_DRIVER_SOURCES ${abs})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZORVANE_DRIVER_LIBS ${ARG_LIBS})
endfunction()

# zorvane_test(NAME SOURCES ... LIBS ... [DRIVER] [ONE_PROCESS] [NODE] [LABELS ...] [ENV "K=V"]
# [TIMEOUT s] [PROCESSORS n]): a GoogleTest executable run by CTest; PROCESSORS is how many of
# `ctest -j`'s slots each of its tests takes. Every test executable knows
# ZORVANE_SOURCE_DIR and ZORVANE_FIXTURES; one that runs the headless driver says DRIVER and also
# knows ZORVANE_DRIVER (tests/testing/test_env.cpp sets them unless the environment does). Only
# those wait for the driver to be built. Each test case is a CTest test run in a process of its
# own, unless ONE_PROCESS: then the executable is one CTest test and its cases share one process
# (window tests share one display and desktop that way). NODE: its tests start node by name (the
# Codex CLI's npm wrapper), and find the build's node first on PATH (cmake/ZorvaneNode.cmake).
function(zorvane_test name)
  cmake_parse_arguments(ARG "DRIVER;ONE_PROCESS;NODE" "TIMEOUT;PROCESSORS" "SOURCES;LIBS;LABELS;ENV"
                        ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/testing/test_env.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zorvane_testing GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZORVANE_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZORVANE_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  if(ARG_DRIVER)
    target_compile_definitions(${name} PRIVATE ZORVANE_TEST_DRIVER="$<TARGET_FILE:zorvane-driver>")
    add_dependencies(${name} zorvane-driver)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_PROCESSORS)
    list(APPEND props PROCESSORS ${ARG_PROCESSORS})
  endif()
  if(ARG_NODE)
    list(APPEND props ENVIRONMENT_MODIFICATION "${ZORVANE_NODE_PATH}")
  endif()
  if(ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${props})
    if(ARG_ENV)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
    endif()
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    return()
  endif()
  # Discovered tests get PROPERTIES as one flat list, so ENV takes a single "K=V".
  if(ARG_ENV)
    list(APPEND props ENVIRONMENT "${ARG_ENV}")
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
