# br_discover_test_suites(<target> [PROPERTIES <name> <value>...])
#
# One CTest test for each GoogleTest suite of <target> ("Suite.*"), listed
# when ctest runs, as gtest_discover_tests(DISCOVERY_MODE PRE_TEST) lists
# single tests. A suite's tests run in one process: the process start (the
# sanitizers' above all) is paid once a suite instead of once a test, and the
# tests of a suite show that none of them leans on a process of its own.
# The list of the target's CTest tests is <target>_TESTS, as gtest's.
function(br_discover_test_suites target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(executable "$<TARGET_FILE:${target}>")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[${executable}]==])
  if(NOT EXISTS [==[${list_file}]==] OR NOT [==[${list_file}]==] IS_NEWER_THAN [==[${executable}]==])
    include([==[${BR_TEST_SUITES_SCRIPT}]==])
    br_write_test_suites([==[${executable}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${list_file}]==] ${target}
                         [==[${ARG_PROPERTIES}]==])
  endif()
  include([==[${list_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

set(BR_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/BrTestSuitesWrite.cmake")
