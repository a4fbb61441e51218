# Cross-compiling the Windows program with Debian's MinGW-w64 (posix threads, for std::thread).
# The libraries it is built against lie in VARDELO_WINDOWS_PREFIX (Qt and the others, built by
# scripts/windows); the MinGW runtime DLLs travel with the program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(VARDELO_MINGW_CC NAMES x86_64-w64-mingw32-gcc-posix REQUIRED)
find_program(VARDELO_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix REQUIRED)
set(CMAKE_C_COMPILER ${VARDELO_MINGW_CC})
set(CMAKE_CXX_COMPILER ${VARDELO_MINGW_CXX})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $ENV{VARDELO_WINDOWS_PREFIX} ${VARDELO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
