# 64-bit Windows: the twin that runs under Wine in the tests.
set(MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
