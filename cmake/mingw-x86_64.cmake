# 64-bit Windows build with MinGW-w64 (posix threads); tests run under wine.
set(TESSAL_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Tests run under wine64 through the project's runner (cmake/wine-run), which keeps a wine
# prefix ready for them.
find_program(TESSAL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(TESSAL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
endif()
