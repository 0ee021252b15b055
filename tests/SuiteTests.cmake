# Read by ctest for one test executable (see conversor_test_suite): a test per GoogleTest suite of it,
# named after the suite, which runs that suite's cases in one process.
if(NOT EXISTS "${SUITE_EXECUTABLE}")
  get_filename_component(missing "${SUITE_EXECUTABLE}" NAME)
  add_test("${missing}_NOT_BUILT" "${missing}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${SUITE_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${SUITE_EXECUTABLE} --gtest_list_tests failed (${listed}):\n${listing}")
endif()
# Only the suites' names matter here. A case's parameter may hold a "[" without its "]" (an IPv6
# address refused for it), which would keep CMake from splitting the list after it and lose every
# suite listed later: brackets and semicolons go before the split.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot, a parameterised one's behind its instantiation's name
  # ("Engines/CancelRun."); its cases follow, indented.
  if(NOT line MATCHES "^([A-Za-z0-9_/]+)\\.")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(suite MATCHES "(^|/)DISABLED_")
    continue()
  endif()
  add_test("${suite}" "${SUITE_EXECUTABLE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES LABELS "${SUITE_LABELS}" ENVIRONMENT "${SUITE_ENVIRONMENT}"
                                             TIMEOUT 900)
  if(SUITE_FIXTURE)
    set_tests_properties("${suite}" PROPERTIES FIXTURES_REQUIRED "${SUITE_FIXTURE}")
  endif()
  # The cluster's suites take nodes down and bring them back: one at a time.
  if(SUITE_FIXTURE STREQUAL "cluster")
    set_tests_properties("${suite}" PROPERTIES RESOURCE_LOCK cluster)
  endif()
endforeach()
