# Builds for the sanitizer and fuzzing presets: flags for every target of
# the build, the shared object included, so that it is checked as it runs.
#   TAVRIN_SANITIZE            e.g. "address,undefined", "undefined", "thread"
#   TAVRIN_GLIBCXX_ASSERTIONS  the standard library's own bounds checks
#   TAVRIN_FUZZ                libFuzzer targets (clang), see tests/fuzz

set(TAVRIN_SANITIZE "" CACHE STRING "Sanitizers to build everything with, as -fsanitize takes them")
option(TAVRIN_GLIBCXX_ASSERTIONS "Build with the C++ standard library's assertions" OFF)
option(TAVRIN_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(TAVRIN_SANITIZE)
  # A finding stops the program: a test cannot pass over a report.
  add_compile_options(-fsanitize=${TAVRIN_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TAVRIN_SANITIZE})
endif()
if(TAVRIN_GLIBCXX_ASSERTIONS)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()
if(TAVRIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVRIN_FUZZ needs clang (libFuzzer); this build uses ${CMAKE_CXX_COMPILER_ID}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
