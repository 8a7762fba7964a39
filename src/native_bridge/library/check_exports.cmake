# Fails the build unless LIBRARY exports its four entry points and nothing else.
execute_process(COMMAND ${NM} -D --defined-only --format=just-symbols ${LIBRARY}
                OUTPUT_VARIABLE output COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" symbols "${output}")
list(SORT symbols)
if(NOT symbols STREQUAL "CancelNative;DoNative;InitAndStart;SetGOMAXPROCS")
  message(FATAL_ERROR "${LIBRARY} should export only its entry points, but exports:\n${output}")
endif()
