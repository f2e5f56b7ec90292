# Whether this machine executes 32-bit x86 programs: a static `gcc -m32` program is built
# and run. Machines of one kind differ here (the kernel may lack IA-32 emulation), so this
# is asked of the machine, never assumed.
#
# Included (by the 32-bit toolchain files): sets the cache variables TESSAL_EXECUTES_I386
# (ON/OFF) and TESSAL_I386_PROBE ("yes" or why not), once per build folder.
# As a script (`cmake -P cmake/executes-i386.cmake`): prints that answer on standard output.

function(tessal_probe_i386 result reason)
  set(dir "${CMAKE_BINARY_DIR}/i386-probe")
  if(CMAKE_SCRIPT_MODE_FILE)
    string(RANDOM LENGTH 8 suffix)
    set(dir "$ENV{TMPDIR}")
    if(NOT dir)
      set(dir /tmp)
    endif()
    set(dir "${dir}/tessal-i386-probe-${suffix}")
  endif()
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/probe.c" "int main(void) { return sizeof(void*) == 4 ? 0 : 1; }\n")
  execute_process(COMMAND gcc -m32 -static -o "${dir}/probe" "${dir}/probe.c"
                  RESULT_VARIABLE built ERROR_VARIABLE build_error OUTPUT_QUIET)
  if(NOT built EQUAL 0)
    set(${result} OFF PARENT_SCOPE)
    set(${reason} "gcc -m32 -static cannot build a program (is g++-multilib installed?)" PARENT_SCOPE)
  else()
    execute_process(COMMAND "${dir}/probe" RESULT_VARIABLE ran OUTPUT_QUIET ERROR_QUIET)
    if(ran EQUAL 0)
      set(${result} ON PARENT_SCOPE)
      set(${reason} "yes" PARENT_SCOPE)
    else()
      set(${result} OFF PARENT_SCOPE)
      set(${reason} "a static gcc -m32 program does not run: the kernel executes no 32-bit x86 code" PARENT_SCOPE)
    endif()
  endif()
  file(REMOVE_RECURSE "${dir}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  tessal_probe_i386(executes reason)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${reason}")
elseif(NOT DEFINED TESSAL_EXECUTES_I386 AND NOT CMAKE_IN_TRY_COMPILE)
  tessal_probe_i386(executes reason)
  set(TESSAL_EXECUTES_I386 ${executes} CACHE BOOL "This machine executes 32-bit x86 programs")
  set(TESSAL_I386_PROBE "${reason}" CACHE STRING "Why this machine does or does not execute 32-bit x86 programs")
endif()
