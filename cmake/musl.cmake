# Static Linux programs on musl through Debian's gcc and musl's specs file; MUSL_ARCH names the target, the host's by default.
if(NOT MUSL_ARCH)
  set(MUSL_ARCH ${CMAKE_HOST_SYSTEM_PROCESSOR})
endif()
if(NOT MUSL_ARCH STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${MUSL_ARCH})
endif()

# The sources include only C headers and use no C++ runtime, so the C driver
# links them: no libstdc++ built for another C library comes in.
set(CMAKE_CXX_COMPILER ${MUSL_ARCH}-linux-gnu-gcc)
set(MUSL_SPECS /usr/lib/${MUSL_ARCH}-linux-musl/musl-gcc.specs)
if(NOT EXISTS ${MUSL_SPECS})
  message(FATAL_ERROR "${MUSL_SPECS} is missing: install musl-tools (musl-dev:<arch> when cross-compiling)")
endif()
set(CMAKE_CXX_FLAGS_INIT "-specs=${MUSL_SPECS}")
set(CMAKE_OBJCOPY ${MUSL_ARCH}-linux-gnu-objcopy)
