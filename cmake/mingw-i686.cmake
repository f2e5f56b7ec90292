# 32-bit Windows build with MinGW-w64 (posix threads). Its tests run under the 32-bit wine
# loader where the machine executes 32-bit x86 code and Debian's wine32 is installed;
# elsewhere they are built only.
set(TESSAL_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# SSE2 arithmetic: doubles rounded as in the 64-bit build, not at x87 precision.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/executes-i386.cmake)
# Tests run through the project's runner (cmake/wine-run) under the 32-bit loader, which
# is looked for by its full path: the plain `wine` launcher may pick either loader.
find_program(TESSAL_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(TESSAL_EXECUTES_I386 AND TESSAL_WINE32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run --32-bit)
endif()
