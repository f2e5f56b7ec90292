# Checks that an MSVC-style import library (.lib) reads back as COFF short import members,
# one per expected function, each importing the function by its undecorated name from DLL.
# cmake -DLIBRARY=<.lib> -DREADOBJ=<llvm-readobj> -DDLL=<file name of the DLL>
#       -DEXPECTED=<the function names, separated by commas> -P check_import_library.cmake
string(REPLACE "," ";" expected "${EXPECTED}")
execute_process(COMMAND ${READOBJ} ${LIBRARY} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)

# One member a paragraph; the import members are those of Format COFF-import-file.
string(REPLACE "\n\n" ";" members "${dump}")
set(imported "")
foreach(member IN LISTS members)
  if(NOT member MATCHES "Format: COFF-import-file")
    continue()
  endif()
  if(NOT member MATCHES "File: ([^\n]+)" OR NOT CMAKE_MATCH_1 STREQUAL DLL)
    message(FATAL_ERROR "an import member of ${LIBRARY} is not of ${DLL}:\n${member}")
  endif()
  if(NOT member MATCHES "Type: code")
    message(FATAL_ERROR "an import member of ${LIBRARY} is not a function:\n${member}")
  endif()
  # The symbol the host's code links against: undecorated on x64; on x86 cdecl's leading
  # underscore, which "Name type: noprefix" strips from the name imported from the DLL.
  string(REGEX MATCHALL "Symbol: [^\n]+" symbols "${member}")
  foreach(symbol IN LISTS symbols)
    string(REPLACE "Symbol: " "" symbol "${symbol}")
    if(symbol MATCHES "^__imp_")
      continue()
    endif()
    if(member MATCHES "Name type: noprefix")
      string(REGEX REPLACE "^_" "" symbol "${symbol}")
    elseif(NOT member MATCHES "Name type: name")
      message(FATAL_ERROR "an import member of ${LIBRARY} imports a decorated name:\n${member}")
    endif()
    list(APPEND imported ${symbol})
  endforeach()
endforeach()

list(SORT imported)
list(SORT expected)
if(NOT imported STREQUAL expected)
  message(FATAL_ERROR "imports of ${LIBRARY}:\n  ${imported}\nexpected:\n  ${expected}")
endif()
list(LENGTH expected count)
message(STATUS "a COFF import library of the ${count} functions of ${DLL}: ${LIBRARY}")
