# The tool of an installation, which holds no vendor library but the simulated market,
# records that market itself with --record and says so on one line: by itself and with
# --vendor pointed at the market. The recording replays as recorded and traces whole; a
# recording that cannot be made leaves no file behind.
#   cmake -DBUILD_DIR=<build> -DSCRATCH=<folder> -DVENDOR_FILE=<name>
#         -DINCOMPLETE_VENDOR=<path> -P tool_installed_record.cmake

file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${SCRATCH}/installed
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install ended with ${installed}")
endif()
set(tool ${SCRATCH}/installed/bin/tessal)
set(market ${SCRATCH}/installed/lib/TessalDataAPI/market/${VENDOR_FILE})
set(query --format csv closes 600000.SH --from 2024-03-14 --to 2024-03-15)

# tessal_run(<prefix> <args...>): <prefix>_code, <prefix>_out, <prefix>_err; nothing on the
# library search, as on a host team's machine.
function(tessal_run prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${tool} ${ARGN}
                  WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(${prefix}_code "${code}" PARENT_SCOPE)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
endfunction()

function(expect what actual wanted)
  if(NOT "${actual}" STREQUAL "${wanted}")
    message(FATAL_ERROR "${what}:\n${actual}\ninstead of\n${wanted}")
  endif()
endfunction()

tessal_run(plain ${query})
expect("a plain run's status" "${plain_code}" 0)

tessal_run(alone --record day.jsonl ${query})
expect("--record alone: status" "${alone_code}" 0)
expect("--record alone: output" "${alone_out}" "${plain_out}")
expect("--record alone: its line" "${alone_err}"
       "tessal: no vendor library ${VENDOR_FILE} found: recording the simulated market ${market} (give a vendor library with --vendor)\n")

tessal_run(named --record day.jsonl --vendor ${market} ${query})
expect("--record --vendor <market>: status" "${named_code}" 0)
expect("--record --vendor <market>: output" "${named_out}" "${plain_out}")
expect("--record --vendor <market>: its line" "${named_err}"
       "tessal: recording the simulated market ${market}\n")

tessal_run(replayed --replay day.jsonl ${query})
expect("the replay's status" "${replayed_code}" 0)
expect("the replay's output" "${replayed_out}" "${plain_out}")
expect("the replay's lines" "${replayed_err}" "")
tessal_run(traced --format json trace day.jsonl)
expect("the trace's status" "${traced_code}" 0)
string(REGEX MATCH "\"calls\": [0-9]+" calls "${traced_out}")
expect("the calls traced" "${calls}" "\"calls\": 6")

tessal_run(refused --record refused.jsonl --vendor ${INCOMPLETE_VENDOR} ${query})
expect("a refused recording's status" "${refused_code}" 1)
if(EXISTS ${SCRATCH}/refused.jsonl)
  message(FATAL_ERROR "a refused recording left a file behind")
endif()
file(REMOVE_RECURSE ${SCRATCH})
