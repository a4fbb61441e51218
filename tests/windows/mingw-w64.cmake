# The platform test's cross build: the Windows program's toolchain, with the C and C++ runtime
# linked statically so that the test runs under Wine without further DLLs.
include(${CMAKE_CURRENT_LIST_DIR}/../../packaging/windows/mingw-w64.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
