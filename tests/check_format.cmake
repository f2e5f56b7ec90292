# The C++ sources under version control as .clang-format writes them, by Debian 12's
# clang-format 14: a file that drifts fails, with its changes shown.
# cmake -DSOURCE_DIR=<this project> -P check_format.cmake

cmake_minimum_required(VERSION 3.25)

find_program(clang_format clang-format-14)
if(NOT clang_format)
  message(FATAL_ERROR "clang-format-14 is missing (Debian's package clang-format-14)")
endif()
find_package(Git REQUIRED)
execute_process(COMMAND ${GIT_EXECUTABLE} ls-files "*.cpp" "*.h" WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE files RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR} (${status})")
endif()
string(STRIP "${files}" files)
string(REPLACE "\n" ";" files "${files}")
list(LENGTH files count)
execute_process(COMMAND ${clang_format} --dry-run --Werror ${files} WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-format-14: the files above drift from .clang-format")
endif()
message(STATUS "${count} files as .clang-format writes them")
