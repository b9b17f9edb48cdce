# The tests that start an X server or drive a pinned harness CLI run one at a time: each holds this
# CTest resource lock, so they never compete with each other for the machine while the other tests
# run beside them.
set(GLIM_ONE_AT_A_TIME_LOCK glim-desktop-and-real-tools)

# glim_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [DESKTOP] [REAL_TOOL <gtest filter>]
#               [SLOW <gtest filter>] [TIMEOUT <seconds>])
# One GoogleTest executable per module, registered with CTest test by test.
# DESKTOP: every test of the executable starts its own X server.
# REAL_TOOL: the tests the filter selects ("*" for all) drive a pinned harness CLI.
# SLOW: the tests the filter selects wait on a real tool's own timers, so they are real-tool tests
# too, with a longer limit.
# TIMEOUT: the limit of each test but the slow ones, 120 s unless given: for tests that rest the
# program for fixed spans to measure what it costs.
# Desktop and real-tool tests hold GLIM_ONE_AT_A_TIME_LOCK. Each test carries one label that names
# what it is ("desktop", "real-tool", "desktop-real-tool", "real-tool-slow", …), since discovered
# tests take a single label; ctest's -L and -LE take regular expressions, so `ctest -L real-tool`
# runs every real-tool test (scripts/harness-drift does) and `ctest -LE slow` leaves the slow out.
function(glim_add_test)
  cmake_parse_arguments(ARG "DESKTOP" "NAME;SLOW;REAL_TOOL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GlimTestMain)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  set(common DISCOVERY_TIMEOUT 60)
  set(leaks ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt")
  set(lock RESOURCE_LOCK ${GLIM_ONE_AT_A_TIME_LOCK})
  set(kind "")
  if(ARG_DESKTOP)
    set(kind desktop-)
  endif()

  # The executable's tests in up to three groups: the others, the real-tool ones, the slow ones.
  set(others "")
  list(APPEND others ${ARG_REAL_TOOL} ${ARG_SLOW})
  list(JOIN others ":" others)
  if(NOT ARG_REAL_TOOL STREQUAL "*")
    set(filter "")
    if(others)
      set(filter TEST_FILTER "-${others}")
    endif()
    if(ARG_DESKTOP)
      gtest_discover_tests(${ARG_NAME} ${common} ${filter} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${leaks} LABELS desktop ${lock})
    else()
      gtest_discover_tests(${ARG_NAME} ${common} ${filter} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${leaks})
    endif()
  endif()
  if(ARG_REAL_TOOL)
    glim_real_tool_tests_need(${ARG_NAME})
    set(filter "${ARG_REAL_TOOL}")
    if(ARG_SLOW)
      string(APPEND filter "-${ARG_SLOW}")
    endif()
    gtest_discover_tests(${ARG_NAME} ${common} TEST_FILTER "${filter}"
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${leaks} LABELS ${kind}real-tool ${lock})
  endif()
  if(ARG_SLOW)
    glim_real_tool_tests_need(${ARG_NAME})
    gtest_discover_tests(${ARG_NAME} ${common} TEST_FILTER "${ARG_SLOW}"
                         PROPERTIES TIMEOUT 600 ${leaks} LABELS ${kind}real-tool-slow ${lock})
  endif()
endfunction()

# glim_ci_needs(<variables...>)
# Tests that need a program are registered only where find_program found it. A CI run (CI=true)
# runs every test, so there a program that was not found stops the configuration, naming it.
function(glim_ci_needs)
  if(NOT "$ENV{CI}" STREQUAL "true")
    return()
  endif()
  set(missing "")
  foreach(variable IN LISTS ARGN)
    if(NOT ${variable})
      if(variable MATCHES "^GLIM_TOOL_(.+)")
        set(program "${CMAKE_MATCH_1}")
      else()
        string(REGEX REPLACE "^GLIM_" "" program "${variable}")
        string(TOLOWER "${program}" program)
      endif()
      list(APPEND missing ${program})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "A CI run (CI=true) runs every test, and some need programs this machine "
      "lacks: ${missing}. The README lists what the tests need.")
  endif()
endfunction()

# glim_real_tool_tests_need(<targets...>)
# The target `glim-real-tool-tests` builds what every real-tool test runs, so scripts/harness-drift
# builds that alone.
function(glim_real_tool_tests_need)
  if(NOT TARGET glim-real-tool-tests)
    add_custom_target(glim-real-tool-tests)
  endif()
  add_dependencies(glim-real-tool-tests ${ARGN})
endfunction()

# glim_run_one_at_a_time(<tests...> [REAL_TOOL])
# For tests registered with add_test that start an X server: they hold GLIM_ONE_AT_A_TIME_LOCK and
# carry the label "desktop", or "desktop-real-tool" with REAL_TOOL when they drive a pinned harness
# CLI as well (name what they run with glim_real_tool_tests_need).
function(glim_run_one_at_a_time)
  cmake_parse_arguments(ARG "REAL_TOOL" "" "" ${ARGN})
  set(label desktop)
  if(ARG_REAL_TOOL)
    set(label desktop-real-tool)
  endif()
  set_tests_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES RESOURCE_LOCK ${GLIM_ONE_AT_A_TIME_LOCK})
  foreach(test IN LISTS ARG_UNPARSED_ARGUMENTS)
    set_property(TEST ${test} APPEND PROPERTY LABELS ${label})
  endforeach()
endfunction()

# glim_add_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
function(glim_add_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
