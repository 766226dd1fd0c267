# Run by ctest (see BrTestSuites.cmake): lists the executable's tests and
# writes one add_test for each suite into list_file.
function(br_write_test_suites executable working_dir list_file target properties)
  execute_process(COMMAND "${executable}" --gtest_list_tests
                  WORKING_DIRECTORY "${working_dir}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE output
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot list the tests of ${executable} (${result}):\n${output}")
  endif()
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" output "${output}")
  set(suites)
  foreach(line IN LISTS output)
    # A suite's line starts in the first column ("Suite." or, typed or
    # parameterised, "Prefix/Suite/0.  # TypeParam = ..."); its tests are
    # indented below it.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(script "")
  set(names)
  foreach(suite IN LISTS suites)
    set(name "${suite}.*")
    list(APPEND names "${name}")
    string(APPEND script "add_test([==[${name}]==] [==[${executable}]==] [==[--gtest_filter=${suite}.*]==])\n")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==]")
    foreach(item IN LISTS properties)
      string(APPEND script " [==[${item}]==]")
    endforeach()
    string(APPEND script ")\n")
  endforeach()
  string(APPEND script "set(${target}_TESTS [==[${names}]==])\n")
  file(WRITE "${list_file}" "${script}")
endfunction()
