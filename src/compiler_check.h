// The oldest C++ compilers that build the library, checked first in every translation unit, so that an older
// one stops with this line rather than with an error deep in the sources.
#pragma once

#if defined(__clang__)
#if __clang_major__ < 14
#error "tavrin_macros needs a C++20 compiler: g++ 12 or clang 14, or newer"
#endif
#elif defined(__GNUC__)
#if __GNUC__ < 12
#error "tavrin_macros needs a C++20 compiler: g++ 12 or clang 14, or newer"
#endif
#endif
