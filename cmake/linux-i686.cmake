# 32-bit Linux build with the multilib compiler. Its tests run natively where the machine
# executes 32-bit x86 code, else under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# SSE2 arithmetic: doubles rounded as in the 64-bit build, not at x87 precision.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/executes-i386.cmake)
if(TESSAL_EXECUTES_I386)
  set(TESSAL_TARGET_EXECUTES ON)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /)
endif()
