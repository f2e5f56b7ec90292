# The adapter as other projects take it, each run on the simulated market: the three examples
# built against the installed package (cmake --install into a scratch prefix, find_package),
# and a project that adds this one with add_subdirectory while GoogleTest is hidden from
# CMake. Every step must succeed, and each host must print its line.
# cmake -DBUILD_DIR=<native build> -DSOURCE_DIR=<this project> -DSCRATCH=<folder>
#       -P host_projects.cmake

cmake_minimum_required(VERSION 3.25)

cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

# step(<what> <command...>): runs the command, stops with its output when it fails.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
endfunction()

# expect_line(<pattern> <library path> <program>): the program runs on the simulated market
# and prints a line that matches.
function(expect_line pattern library_path program)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${library_path} ${program}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${program} (status ${status}): expected a line matching "
                        "'${pattern}':\n${out}${err}")
  endif()
  string(REGEX MATCH "[^\n]*${pattern}[^\n]*" line "${out}")
  message(STATUS "${program}: ${line}")
endfunction()

step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${SCRATCH}/prefix)
foreach(example linked_host load_by_name portable_host)
  step("configure ${example}" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/${example}
       -B ${SCRATCH}/${example} -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${SCRATCH}/prefix)
  step("build ${example}" ${CMAKE_COMMAND} --build ${SCRATCH}/${example} -j ${jobs})
endforeach()
# The simulated market the package installs.
file(GLOB market LIST_DIRECTORIES true ${SCRATCH}/prefix/*/TessalDataAPI/market)
if(NOT IS_DIRECTORY "${market}")
  message(FATAL_ERROR "the package installs no simulated market (lib/TessalDataAPI/market)")
endif()
expect_line("options 510050.SH 2024-03-15: close" ${market}
            ${SCRATCH}/linked_host/linked_host)
expect_line("convertible bonds on 2024-03-15" "${market}:${SCRATCH}/prefix/lib"
            ${SCRATCH}/load_by_name/load_by_name)
expect_line("options 510050.SH 2024-03-15: close" ${market}
            ${SCRATCH}/portable_host/portable_host)

step("configure the subproject host" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/subproject_host
     -B ${SCRATCH}/subproject -Wno-dev --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release
     -DTESSAL_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
step("build the subproject host" ${CMAKE_COMMAND} --build ${SCRATCH}/subproject -j ${jobs})
# The simulated market the subproject builds as its own target.
expect_line("options 510050.SH 2024-03-15: close" ${SCRATCH}/subproject/tessal/bin/market
            ${SCRATCH}/subproject/linked_host/linked_host)

file(REMOVE_RECURSE ${SCRATCH})
