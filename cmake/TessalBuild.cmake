# Build settings shared by every target of the project.

include(GNUInstallDirs)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TESSAL_ADAPTER_NAME TessalDataAPI64)
  set(TESSAL_VENDOR_BASENAME EmQuantAPI_x64)
else()
  set(TESSAL_ADAPTER_NAME TessalDataAPI)
  set(TESSAL_VENDOR_BASENAME EmQuantAPI)
endif()

# The vendor library's file name, as the adapter asks the system's library search for it.
if(WIN32)
  set(TESSAL_VENDOR_FILE_NAME "${TESSAL_VENDOR_BASENAME}.dll")
else()
  set(TESSAL_VENDOR_FILE_NAME "lib${TESSAL_VENDOR_BASENAME}.so")
endif()

# The adapter's exported functions, from the one list of them (src/api/exports.def): the
# Linux version script and the export-table checks are made from it.
set(TESSAL_EXPORT_LIST ${PROJECT_SOURCE_DIR}/src/api/exports.def)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TESSAL_EXPORT_LIST})
file(STRINGS ${TESSAL_EXPORT_LIST} export_rows REGEX "^TESSAL_(DATA|OTHER)_EXPORT\\(")
set(TESSAL_EXPORTED_FUNCTIONS "")
foreach(row IN LISTS export_rows)
  string(REGEX MATCH "^TESSAL_(DATA|OTHER)_EXPORT\\(([A-Za-z0-9_]+)" found "${row}")
  list(APPEND TESSAL_EXPORTED_FUNCTIONS ${CMAKE_MATCH_2})
endforeach()

# The C interface library's functions, as include/tessal/tessal_c.h declares them: its own
# (the version, the line callback, the free functions and the session's, the many-code calls
# and their lists' free functions read from their list, src/api/session_calls.def, the
# tables', the bond row's coupon years), then tessal_<export> for each export. Its Linux
# version script and Windows .def file are made from this list, and its export-table checks
# expect exactly it.
set(TESSAL_C_LIBRARY_NAME ${TESSAL_ADAPTER_NAME}_c)
# Windows: the C library's .def file and the MSVC-style import library made from it.
set(TESSAL_C_DEF_FILE ${PROJECT_BINARY_DIR}/lib/${TESSAL_C_LIBRARY_NAME}.def)
set(TESSAL_C_MSVC_LIB ${PROJECT_BINARY_DIR}/lib/${TESSAL_C_LIBRARY_NAME}.lib)
list(TRANSFORM TESSAL_EXPORTED_FUNCTIONS PREPEND tessal_ OUTPUT_VARIABLE c_exports)
set(TESSAL_SESSION_CALL_LIST ${PROJECT_SOURCE_DIR}/src/api/session_calls.def)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TESSAL_SESSION_CALL_LIST})
file(STRINGS ${TESSAL_SESSION_CALL_LIST} session_rows REGEX "^TESSAL_SESSION_(LIST|CALL)\\(")
set(session_lists "")
set(session_calls "")
foreach(row IN LISTS session_rows)
  string(REGEX MATCH "^TESSAL_SESSION_(LIST|CALL)\\(([A-Za-z0-9_]+)" found "${row}")
  if(CMAKE_MATCH_1 STREQUAL "LIST")
    list(APPEND session_lists tessal_free_${CMAKE_MATCH_2})
  else()
    list(APPEND session_calls tessal_session_${CMAKE_MATCH_2})
  endif()
endforeach()
set(TESSAL_C_EXPORTED_FUNCTIONS
    tessal_interface_version
    tessal_set_line_callback
    tessal_free_numbers
    tessal_free_number_rows
    tessal_free_text_rows
    tessal_free_dates
    tessal_free_string
    ${session_lists}
    tessal_session_open
    tessal_session_close
    tessal_session_get_counts
    tessal_session_bond_universe
    ${session_calls}
    tessal_status_name
    tessal_status_text
    tessal_statuses
    tessal_option_underlyings
    tessal_option_start_date
    tessal_bond_coupon_years_read
    ${c_exports})

# Which standard library this build uses, for the public header's refusal of hosts built
# with another: tessal/build_config.h in the build's include folder, installed beside the
# header.
function(tessal_write_build_config)
  include(CheckCXXSourceCompiles)
  check_cxx_source_compiles("#include <cstddef>
#if !defined(_LIBCPP_VERSION)
#error not libc++
#endif
int main() { return 0; }" TESSAL_USES_LIBCXX)
  if(MSVC)
    set(define TESSAL_BUILT_WITH_MSVC_STL)
  elseif(TESSAL_USES_LIBCXX)
    set(define TESSAL_BUILT_WITH_LIBCXX)
  else()
    set(define TESSAL_BUILT_WITH_LIBSTDCXX)
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/include/tessal/build_config.h CONTENT
"#pragma once

// Made when the adapter was built: the C++ standard library it was built with, which
// TessalDataAPI.h compares with the host's.
#define ${define} 1
")
endfunction()
tessal_write_build_config()

function(tessal_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TESSAL_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             $<$<BOOL:${TESSAL_WERROR}>:-Werror>)
  endif()
endfunction()

# On Linux, only `names` leave the shared library `target`, whatever the standard library's
# headers mark visible (a version script made from the list), and nothing stays undefined.
function(tessal_export_only target)
  if(WIN32 OR APPLE)
    return()
  endif()
  set(export_map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  list(JOIN ARGN ";\n    " global_symbols)
  file(CONFIGURE OUTPUT ${export_map}
       CONTENT "{\n  global:\n    ${global_symbols};\n  local:\n    *;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--version-script=${export_map})
  # clang's sanitizer runtimes live in the fuzz program, not in the library.
  if(NOT TESSAL_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${export_map})
endfunction()

# The include folder that shows src/<folder> alone, as "<folder>/...": a folder holding one
# link to it. A layer publishes its own folder this way, so a target sees the folders of the
# layers it links and none above them; the `layering` test checks the include lines.
function(tessal_layer_view folder out_var)
  set(view ${PROJECT_BINARY_DIR}/layer-views/${folder})
  if(NOT IS_SYMLINK ${view}/${folder})
    file(MAKE_DIRECTORY ${view})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  set(${out_var} ${view} PARENT_SCOPE)
endfunction()

# A static layer of the adapter, in the folder of src/ that it is named after: its sources
# see that folder, the folders of the layers it links, and the public headers.
function(tessal_layer target)
  add_library(${target} STATIC ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  tessal_layer_view(${folder} view)
  target_include_directories(${target} PUBLIC ${view} ${PROJECT_SOURCE_DIR}/include
                                              ${PROJECT_BINARY_DIR}/include)
  tessal_warnings(${target})
endfunction()

# The fuzz build: every target instrumented for libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; the fuzz programs link libFuzzer itself.
if(TESSAL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Whether this build's programs run on this machine: natively, under the cross-compiling
# emulator (qemu-i386, wine), or as 32-bit Linux programs where the kernel executes them.
# Tests and examples are registered only where they run.
if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR OR TESSAL_TARGET_EXECUTES)
  set(TESSAL_RUNS_TESTS ON)
else()
  set(TESSAL_RUNS_TESTS OFF)
endif()
