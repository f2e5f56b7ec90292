# Runs two host programs (under the cross-compiling emulator, where there is one) and fails
# unless both succeed and their standard output is the same bytes.
# cmake -DFIRST=<program> -DSECOND=<program> [-DEMULATOR=<command>] -P compare_outputs.cmake
foreach(which FIRST SECOND)
  execute_process(COMMAND ${EMULATOR} ${${which}} OUTPUT_VARIABLE output_${which}
                  ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${${which}} ended with ${status}:\n${output_${which}}\n${errors}")
  endif()
endforeach()
if(NOT output_FIRST STREQUAL output_SECOND)
  get_filename_component(first_name "${FIRST}" NAME)
  get_filename_component(second_name "${SECOND}" NAME)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${first_name}.out "${output_FIRST}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${second_name}.out "${output_SECOND}")
  message(FATAL_ERROR "${FIRST} and ${SECOND} printed different bytes; see "
                      "${first_name}.out and ${second_name}.out in ${CMAKE_CURRENT_BINARY_DIR}")
endif()
string(LENGTH "${output_FIRST}" length)
message(STATUS "the same ${length} bytes: ${FIRST} and ${SECOND}")
