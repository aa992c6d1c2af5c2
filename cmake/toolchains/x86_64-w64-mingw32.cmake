# Cross build for Windows x86_64 with Debian's MinGW-w64 compilers of the posix thread model; the DLLs'
# checks run under wine.
#
# The build steps and the release table's verdict run with the machine's own rustc (RUSTC, as natively).
# The declaration crate, whose metadata the DLL carries, is compiled by a rustc for x86_64-pc-windows-gnu:
# Debian's 1.63 that tools/debian_rustc_windows.sh unpacks ($TAVRIN_WINDOWS_RUSTC overrides it). No Windows
# rustc loads the DLL here, so there is no build-time check: the build links one DLL per known generation.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_ASM_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The host of the rustc that loads the library, which decides its object format.
set(TAVRIN_HOST_TRIPLE x86_64-pc-windows-gnu)
if(DEFINED ENV{TAVRIN_WINDOWS_RUSTC} AND NOT "$ENV{TAVRIN_WINDOWS_RUSTC}" STREQUAL "")
  set(TAVRIN_DECLARATION_RUSTC "$ENV{TAVRIN_WINDOWS_RUSTC}")
else()
  set(TAVRIN_DECLARATION_RUSTC "$ENV{HOME}/.cache/tavrin/debian-rustc-windows/1.63/bin/rustc")
endif()
