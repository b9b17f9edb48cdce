# glim_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [SLOW <gtest filter>])
# One GoogleTest executable per module, registered with CTest test by test. The tests SLOW selects
# wait on a real tool's own timers: they carry the label "slow" (`ctest -LE slow` leaves them out)
# and a longer limit.
function(glim_add_test)
  cmake_parse_arguments(ARG "" "NAME;SLOW" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  set(leaks "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt")
  if(ARG_SLOW)
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_SLOW}"
                         PROPERTIES TIMEOUT 120 ENVIRONMENT "${leaks}")
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_SLOW}"
                         PROPERTIES TIMEOUT 600 LABELS slow ENVIRONMENT "${leaks}")
  else()
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ENVIRONMENT "${leaks}")
  endif()
endfunction()

# glim_add_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
function(glim_add_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
