# Fails when an include line of the library's sources points anywhere but down:
#   c_interface -> api -> ahead -> equity, option, convertible -> binding, calendar -> platform
# A layer may include its own folder, any folder below it and the public headers (tessal/).
# Usage: cmake -DSOURCE_DIR=<src folder> -P check_layering.cmake

cmake_minimum_required(VERSION 3.25)

set(below_platform "")
set(below_calendar platform)
set(below_binding platform)
set(below_equity binding calendar platform)
set(below_option binding calendar platform)
set(below_convertible binding calendar platform)
set(below_ahead equity option convertible binding calendar platform)
set(below_api ahead ${below_ahead})
set(below_c_interface api ${below_api})
set(layers platform calendar binding equity option convertible ahead api c_interface)

get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(faults "")
foreach(source IN LISTS sources)
  if(NOT source MATCHES "\\.(h|cpp|def)$")
    continue()
  endif()
  string(REGEX REPLACE "/.*" "" layer "${source}")
  if(NOT layer IN_LIST layers)
    string(APPEND faults "  ${source}: in no layer (${layers})\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      continue()  # beside the including file, in its own folder
    endif()
    string(REGEX REPLACE "/.*" "" target "${included}")
    if(target STREQUAL layer OR target STREQUAL "tessal" OR target IN_LIST below_${layer})
      continue()
    endif()
    set(allowed ${layer} tessal ${below_${layer}})
    list(JOIN allowed "/, " allowed)
    string(APPEND faults "  src/${source} includes \"${included}\"; ${layer} may include ${allowed}/\n")
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that do not point down:\n${faults}")
endif()
