# Builds one target of the include checks and says whether it went as it
# must. -DBUILD_DIR= -DTARGET= -DEXPECT=pass|fail [-DMISSING=<header>]
# A failure counts only when the compiler found no header by that name.
# Compiled afresh, never taken from the compiler cache or an earlier build.
file(GLOB_RECURSE objects "${BUILD_DIR}/tests/CMakeFiles/${TARGET}.dir/*.o")
if(objects)
  file(REMOVE ${objects})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env CCACHE_DISABLE=1 ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target "${TARGET}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(out "${out}${err}")
if(EXPECT STREQUAL "pass")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TARGET} must build:\n${out}")
  endif()
else()
  if(status EQUAL 0)
    message(FATAL_ERROR "${TARGET} built, but its include goes against the arrows")
  endif()
  string(REGEX REPLACE "([.+])" "\\\\\\1" missing "${MISSING}")
  if(NOT out MATCHES "${missing}: No such file or directory")
    message(FATAL_ERROR "${TARGET} failed, but not because \"${MISSING}\" was not found:\n${out}")
  endif()
endif()
