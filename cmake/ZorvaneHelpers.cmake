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

# zorvane_test(NAME SOURCES ... LIBS ... [LABELS ...]): a GoogleTest executable run by CTest.
function(zorvane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zorvane_testing GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  # The environment is set by a script of its own after discovery: gtest_discover_tests flattens
  # its PROPERTIES into one list, which splits a multi-entry ENVIRONMENT (only the first entry
  # would reach the tests).
  set(env "ZORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZORVANE_FIXTURES=${CMAKE_SOURCE_DIR}/../shared/fixtures;ZORVANE_DRIVER=$<TARGET_FILE:zorvane-driver>;${ARG_ENV}")
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake
       CONTENT "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake)
endfunction()
