# Static-pie Linux programs on musl, through Debian's gcc for the target and
# musl's specs file. The preset names the target by its two triplets,
# gcc's (MUSL_GCC_TARGET, e.g. arm-linux-gnueabihf) and musl's
# (MUSL_LIBC_TARGET, e.g. arm-linux-musleabihf); both default to this machine.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MUSL_GCC_TARGET MUSL_LIBC_TARGET)
if(NOT MUSL_GCC_TARGET)
  set(MUSL_GCC_TARGET ${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu)
  set(MUSL_LIBC_TARGET ${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-musl)
endif()
string(REGEX REPLACE "-.*" "" processor ${MUSL_GCC_TARGET})
if(NOT processor STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${processor})
endif()

# The sources include only C headers and use no C++ runtime, so the C driver
# links them: no libstdc++ built for another C library comes in.
set(CMAKE_CXX_COMPILER ${MUSL_GCC_TARGET}-gcc)
set(CMAKE_OBJCOPY ${MUSL_GCC_TARGET}-objcopy)
# The target's own archiver for link-time-optimised objects: CMake looks for
# it beside a g++, and finds the host's beside this gcc.
set(CMAKE_CXX_COMPILER_AR ${MUSL_GCC_TARGET}-gcc-ar)
set(CMAKE_CXX_COMPILER_RANLIB ${MUSL_GCC_TARGET}-gcc-ranlib)
set(musl /usr/lib/${MUSL_LIBC_TARGET})
if(NOT EXISTS ${musl}/musl-gcc.specs)
  message(FATAL_ERROR "${musl}/musl-gcc.specs is missing: install musl-tools (musl-dev:<arch> for another processor)")
endif()
set(CMAKE_CXX_FLAGS_INIT "-specs=${musl}/musl-gcc.specs -fPIE")

# musl's specs file replaces gcc's link line, and with it what -static-pie
# asks of the linker and the start files: they are named here. rcrt1.o
# relocates the program itself, as no dynamic loader does.
foreach(object crtbeginS.o crtendS.o)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${object}
    OUTPUT_VARIABLE ${object} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> \
-static-pie -Wl,-static -nostartfiles -Wl,--no-dynamic-linker -Wl,-z,text \
${musl}/rcrt1.o ${musl}/crti.o ${crtbeginS.o} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> \
-lc -lgcc ${crtendS.o} ${musl}/crtn.o")
