# Checks that a library (the adapter, the C interface library) exports exactly the expected
# functions, undecorated, and that a Windows DLL imports only the system's own DLLs (no
# MinGW runtime DLL must travel with it).
# cmake -DLIBRARY=<file> -DNM=<nm> -DOBJDUMP=<objdump> -DWINDOWS=<bool>
#       -DEXPECTED=<the exported names, separated by commas> -P check_exports.cmake
# With -DIMPORTS_ONLY=ON (Windows) only the imports are checked.
string(REPLACE "," ";" expected "${EXPECTED}")

if(WINDOWS)
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  # The export table lists "[ordinal] name" rows after "[Ordinal/Name Pointer] Table".
  # Brackets are stripped before the text becomes a list: CMake lists treat them specially.
  string(REGEX REPLACE ".*Ordinal/Name Pointer. Table[^\n]*\n" "" table "${dump}")
  string(REGEX REPLACE "\n\n.*" "" table "${table}")
  string(REGEX REPLACE "[ \t]*\\[ *[0-9]+\\] " "" table "${table}")
  string(REGEX MATCHALL "[^\n]+" exported "${table}")

  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|msvcrt)\\.dll$")
      message(FATAL_ERROR "${LIBRARY} imports ${dll}: it must ship alone")
    endif()
  endforeach()
  if(IMPORTS_ONLY)
    message(STATUS "imports only the system's DLLs: ${LIBRARY}")
    return()
  endif()
else()
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE dump
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" rows "${dump}")
  set(exported "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${row}")
    # Version-script nodes are not functions.
    if(NOT row MATCHES " A ")
      list(APPEND exported ${name})
    endif()
  endforeach()
endif()

list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}:\n  ${exported}\nexpected:\n  ${expected}")
endif()
list(LENGTH expected count)
message(STATUS "exactly the ${count} expected exports: ${LIBRARY}")
