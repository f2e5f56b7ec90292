# Checks that the README's table of status codes lists exactly the statuses of the public
# header (tessal::Status in include/tessal/common.h), each with its value and name.
# cmake -DHEADER=<common.h> -DREADME=<README.md> -P check_status_table.cmake
file(READ ${HEADER} header)
string(REGEX MATCH "enum Status : int {[^}]*}" statuses "${header}")
if(NOT statuses)
  message(FATAL_ERROR "${HEADER} has no enum Status")
endif()
string(REGEX MATCHALL "k[A-Za-z]+ = -?[0-9]+" declared "${statuses}")
set(expected "")
foreach(each IN LISTS declared)
  string(REGEX MATCH "(k[A-Za-z]+) = (-?[0-9]+)" found "${each}")
  list(APPEND expected "${CMAKE_MATCH_2} ${CMAKE_MATCH_1}")
endforeach()

file(STRINGS ${README} rows REGEX "^\\| -?[0-9]+ \\| `k[A-Za-z]+` \\|")
set(listed "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\| (-?[0-9]+) \\| `(k[A-Za-z]+)`" found "${row}")
  list(APPEND listed "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
endforeach()

list(SORT expected)
list(SORT listed)
if(NOT listed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${listed})
  set(extra ${listed})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "the README's status table differs from ${HEADER}:\n"
                      "  not in the README: ${missing}\n  not in the header: ${extra}")
endif()
list(LENGTH expected count)
message(STATUS "the README lists the ${count} statuses of the header")
