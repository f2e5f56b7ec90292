# Checks that a library holds none (or, with -DEXPECT=present, some) of a session's half:
# the answer book, the askers of a session's call, the families' asking ahead, api::Session.
# The adapter carries only the exports; the C interface library, with its sessions, all of it.
# cmake -DLIBRARY=<file> -DNM=<nm> [-DEXPECT=absent|present] -P check_adapter_contents.cmake

set(session_half "tessal::ahead::|tessal::api::Session|AnswerBook|Ahead\\(")
if(NOT EXPECT)
  set(EXPECT absent)
endif()

execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY} OUTPUT_VARIABLE dump
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]*(${session_half})[^\n]*" found "${dump}")
list(LENGTH found count)
if(EXPECT STREQUAL "absent" AND count GREATER 0)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "${LIBRARY} holds ${count} symbols of a session's half:\n  ${found}")
elseif(EXPECT STREQUAL "present" AND count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} holds no symbol of a session's half: the check sees nothing")
endif()
message(STATUS "${count} symbols of a session's half, as expected (${EXPECT}): ${LIBRARY}")
