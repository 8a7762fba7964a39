# Runs PROGRAM and fails unless it ends well and prints exactly EXPECTED, with no line end.
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${result}")
endif()
if(NOT output STREQUAL EXPECTED)
  message(FATAL_ERROR "${PROGRAM} printed '${output}', not '${EXPECTED}'")
endif()
