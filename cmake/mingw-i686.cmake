# 32-bit Windows build with MinGW-w64 (posix threads). Its tests run under the 32-bit wine
# loader where the machine executes 32-bit x86 code and Debian's wine32 is installed;
# elsewhere they are built only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# SSE2 arithmetic: doubles rounded as in the 64-bit build, not at x87 precision.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
include(${CMAKE_CURRENT_LIST_DIR}/executes-i386.cmake)
# Tests run through the project's runner (cmake/wine-run) under the 32-bit loader, which
# is looked for by its full path: the plain `wine` launcher may pick either loader.
find_program(TESSAL_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(TESSAL_EXECUTES_I386 AND TESSAL_WINE32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run --32-bit)
endif()
