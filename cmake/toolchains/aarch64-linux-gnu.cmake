# Cross build for aarch64 Linux with Debian's cross compilers, its programs run under user-mode emulation.
#
# The sysroot is the one tools/debian_rustc_aarch64.sh unpacks for Debian's arm64 rustc-web 1.96
# ($TAVRIN_AARCH64_SYSROOT overrides it): the arm64 libraries the programs load, GoogleTest and the
# release's sources. The C runtime and the C++ runtime the library links statically come from the cross
# compiler's own folder; the compilers and every other program of the build are the machine's own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)

if(DEFINED ENV{TAVRIN_AARCH64_SYSROOT} AND NOT "$ENV{TAVRIN_AARCH64_SYSROOT}" STREQUAL "")
  set(TAVRIN_AARCH64_SYSROOT "$ENV{TAVRIN_AARCH64_SYSROOT}")
else()
  set(TAVRIN_AARCH64_SYSROOT "$ENV{HOME}/.cache/tavrin/debian-rustc-arm64/1.96/root")
endif()
set(CMAKE_FIND_ROOT_PATH "${TAVRIN_AARCH64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs that CTest starts, and the test discovery.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${TAVRIN_AARCH64_SYSROOT}")

# What a cargo build for this architecture is given: the linker that links for it, the C++ compiler.
set(TAVRIN_TARGET_LINKER aarch64-linux-gnu-gcc)
