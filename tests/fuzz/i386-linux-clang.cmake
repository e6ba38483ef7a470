# The i386 toolchain with clang in place of gcc, for the fuzzing build:
# libFuzzer and its i386 runtime come with clang.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/i386-linux-gnu.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
