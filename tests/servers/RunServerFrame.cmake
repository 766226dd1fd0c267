# Runs a server program from a copy of a sample folder, as from its own
# program folder, and checks that it ends with status 0 and says what it
# would do. -DPROGRAM= -DFIXTURE= -DWORK= -DEXPECT=<regex> [-DREFUSE=<regex>]
file(REMOVE_RECURSE "${WORK}")
file(COPY "${FIXTURE}/" DESTINATION "${WORK}")
file(COPY "${PROGRAM}" DESTINATION "${WORK}")
get_filename_component(name "${PROGRAM}" NAME)
execute_process(COMMAND "${WORK}/${name}" WORKING_DIRECTORY / RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 30)
message("${out}${err}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${name} ended with ${status}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "${name} did not say \"${EXPECT}\"")
endif()
if(DEFINED REFUSE AND out MATCHES "${REFUSE}")
  message(FATAL_ERROR "${name} said \"${REFUSE}\"")
endif()
