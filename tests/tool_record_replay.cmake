# Runs the tool once recording a command and once replaying it from the recording, under
# the cross build's emulator, with another market size for the replay; fails unless both
# runs succeed and print the same bytes, and unless the recording holds no password.
#   cmake -DTOOL=<tessal> [-DEMULATOR=<program>] -DRECORDING=<file> -DCOMMAND=<args;...> -P tool_record_replay.cmake

file(REMOVE ${RECORDING})
set(ENV{TESSAL_PASSWORD} "pw-secret-4711")
execute_process(COMMAND ${EMULATOR} ${TOOL} --verbose --record ${RECORDING} ${COMMAND}
                OUTPUT_VARIABLE recorded_out ERROR_VARIABLE recorded_err RESULT_VARIABLE recorded)
unset(ENV{TESSAL_PASSWORD})
set(ENV{TESSAL_SIM_BONDS} 3)
set(ENV{TESSAL_SIM_OPTIONS} 4)
execute_process(COMMAND ${EMULATOR} ${TOOL} --verbose --replay ${RECORDING} ${COMMAND}
                OUTPUT_VARIABLE replayed_out ERROR_VARIABLE replayed_err RESULT_VARIABLE replayed)

if(NOT recorded EQUAL 0 OR NOT replayed EQUAL 0)
  message(FATAL_ERROR "recording ended with ${recorded}, replay with ${replayed}\n${recorded_err}\n${replayed_err}")
endif()
if(recorded_out STREQUAL "")
  message(FATAL_ERROR "the recorded run printed nothing")
endif()
if(NOT recorded_out STREQUAL replayed_out OR NOT recorded_err STREQUAL replayed_err)
  message(FATAL_ERROR "the replay printed other bytes\n--- recorded:\n${recorded_out}${recorded_err}\n--- replayed:\n${replayed_out}${replayed_err}")
endif()
file(READ ${RECORDING} recording)
string(FIND "${recording}" "pw-secret-4711" password)
if(NOT password EQUAL -1)
  message(FATAL_ERROR "the recording holds the password")
endif()
file(REMOVE ${RECORDING})
