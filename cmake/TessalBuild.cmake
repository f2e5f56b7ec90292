# Build settings shared by every target of the project.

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

function(tessal_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TESSAL_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             $<$<BOOL:${TESSAL_WERROR}>:-Werror>)
  endif()
endfunction()

# A static layer of the adapter: its sources see src/ and the public headers.
function(tessal_layer target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src
                                              ${PROJECT_SOURCE_DIR}/include)
  tessal_warnings(${target})
endfunction()

# The fuzz build: every target instrumented for libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; the fuzz programs link libFuzzer itself.
if(TESSAL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
