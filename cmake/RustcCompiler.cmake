# Finds the rustc that the library is built for, reads its version and decides which wire generations it may speak.
#
# The compiler is RUSTC from the environment: a path, a name, or a command with arguments such as
# `rustc +nightly`. Without RUSTC it is the one this build folder was configured for (the cache entry
# TAVRIN_RUSTC_COMMAND), else rustc on PATH, else ~/.cargo/bin/rustc. Configuring a build folder again with
# another RUSTC rebuilds it for that compiler. rustdoc is RUSTDOC from the environment, else the rustdoc
# beside the rustc program, given the same arguments.
#
# Compiles the build steps with that rustc and reads the build's description (BuildSteps.cmake). Sets:
#   TAVRIN_RUSTC             the command as a list: the program's absolute path, then its arguments
#   TAVRIN_RUSTC_COMMAND     (cache) the same as one shell command line, as tests and scripts take it
#   TAVRIN_RUSTDOC           the rustdoc command as a list, empty when there is none
#   TAVRIN_RUSTDOC_COMMAND   the same as one shell command line
#   TAVRIN_RUSTC_VERSION     the first line of `rustc -vV` ("rustc 1.95.0 (59807616e 2026-04-14)")
#   TAVRIN_RUSTC_RELEASE     its release ("1.95.0", "1.97.0-nightly")
#   TAVRIN_RUSTC_TESTED      TRUE for a release that RustcReleases.cmake lists
#   TAVRIN_WIRE_GENERATION   the generation the library target is linked for
#   TAVRIN_WIRE_GENERATION_CANDIDATES
#                            the generations the build-time check may keep, in the order it tries them:
#                            only TAVRIN_WIRE_GENERATION for a known release, every one for an untested one

include("${CMAKE_CURRENT_LIST_DIR}/RustcReleases.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/ShellWords.cmake")

# The program of a command (its first word) as an absolute path, the arguments kept.
function(_tavrin_resolve_command command_line out_var what)
  separate_arguments(_words UNIX_COMMAND "${command_line}")
  if(NOT _words)
    message(FATAL_ERROR "tavrin_macros: ${what} is empty")
  endif()
  list(POP_FRONT _words _program)
  # PATH first, then rustup's default home: the order the README gives.
  find_program(_found NAMES "${_program}" PATHS "$ENV{HOME}/.cargo/bin" NO_CACHE)
  if(NOT _found)
    message(FATAL_ERROR "tavrin_macros: ${what} is `${command_line}`, and `${_program}` is not a program on "
                        "PATH or in ~/.cargo/bin")
  endif()
  set(${out_var} "${_found}" ${_words} PARENT_SCOPE)
endfunction()

if(DEFINED ENV{RUSTC} AND NOT "$ENV{RUSTC}" STREQUAL "")
  _tavrin_resolve_command("$ENV{RUSTC}" TAVRIN_RUSTC "RUSTC")
elseif(TAVRIN_RUSTC_COMMAND)
  _tavrin_resolve_command("${TAVRIN_RUSTC_COMMAND}" TAVRIN_RUSTC "the rustc of this build folder")
else()
  _tavrin_resolve_command(rustc TAVRIN_RUSTC "the default rustc")
endif()
tavrin_shell_words(_rustc_command ${TAVRIN_RUSTC})

execute_process(COMMAND ${TAVRIN_RUSTC} -vV
  OUTPUT_VARIABLE _rustc_vv RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "tavrin_macros: could not run `${_rustc_command} -vV` (exit status ${_rc}):\n${_err}")
endif()
string(REGEX MATCH "^[^\n]*" TAVRIN_RUSTC_VERSION "${_rustc_vv}")
if(NOT _rustc_vv MATCHES "\nrelease: (([0-9]+)\\.([0-9]+)\\.[0-9]+[^\n]*)")
  message(FATAL_ERROR "tavrin_macros: `${_rustc_command} -vV` names no release:\n${_rustc_vv}")
endif()
set(TAVRIN_RUSTC_RELEASE "${CMAKE_MATCH_1}")
set(_release "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")

include("${CMAKE_CURRENT_LIST_DIR}/BuildSteps.cmake")


tavrin_rustc_release_generation("${_release}" _generation)
list(JOIN TAVRIN_KNOWN_WIRE_GENERATIONS ", " _all_generations)
if(_release VERSION_LESS TAVRIN_OLDEST_RUSTC)
  message(FATAL_ERROR
    "tavrin_macros: ${_rustc_command} is ${TAVRIN_RUSTC_VERSION}, older than any rustc whose "
    "procedural-macro bridge this library knows. Supported rustc versions: ${TAVRIN_KNOWN_RUSTC_TEXT} "
    "(and, untested, any release after ${TAVRIN_OLDEST_RUSTC}). Set RUSTC to another rustc.")
elseif(_generation)
  set(TAVRIN_RUSTC_TESTED TRUE)
  set(TAVRIN_WIRE_GENERATION "${_generation}")
  set(TAVRIN_WIRE_GENERATION_CANDIDATES "${_generation}")
  message(STATUS "tavrin_macros: building for ${TAVRIN_RUSTC_VERSION} (wire generation ${_generation})")
else()
  set(TAVRIN_RUSTC_TESTED FALSE)
  set(TAVRIN_WIRE_GENERATION_CANDIDATES ${TAVRIN_KNOWN_WIRE_GENERATIONS})
  list(GET TAVRIN_WIRE_GENERATION_CANDIDATES 0 TAVRIN_WIRE_GENERATION)
  message(WARNING
    "tavrin_macros: ${TAVRIN_RUSTC_VERSION} is untested: this library was tested with rustc "
    "${TAVRIN_KNOWN_RUSTC_TEXT}. The build tries wire generations ${_all_generations} and keeps the "
    "first whose check with this rustc passes.")
endif()

# rustdoc of the same toolchain.
if(DEFINED ENV{RUSTDOC} AND NOT "$ENV{RUSTDOC}" STREQUAL "")
  _tavrin_resolve_command("$ENV{RUSTDOC}" TAVRIN_RUSTDOC "RUSTDOC")
else()
  set(TAVRIN_RUSTDOC "")
  list(GET TAVRIN_RUSTC 0 _program)
  get_filename_component(_bin "${_program}" DIRECTORY)
  if(EXISTS "${_bin}/rustdoc")
    set(TAVRIN_RUSTDOC ${TAVRIN_RUSTC})
    list(POP_FRONT TAVRIN_RUSTDOC)
    list(PREPEND TAVRIN_RUSTDOC "${_bin}/rustdoc")
  endif()
endif()
tavrin_shell_words(TAVRIN_RUSTDOC_COMMAND ${TAVRIN_RUSTDOC})

# A build folder keeps its compiler, so that the build's own re-runs of CMake (which see no RUSTC) build
# for the same one; when RUSTC names another, the folder is rebuilt for it.
set(_identity "${_rustc_command} | ${TAVRIN_RUSTC_VERSION}")
if(DEFINED TAVRIN_RUSTC_IDENTITY AND NOT TAVRIN_RUSTC_IDENTITY STREQUAL _identity)
  message(STATUS "tavrin_macros: this build folder was for ${TAVRIN_RUSTC_IDENTITY}; "
                 "rebuilding it for ${_identity}")
endif()
set(TAVRIN_RUSTC_COMMAND "${_rustc_command}" CACHE STRING
  "The rustc the library is built for, as a shell command line (RUSTC in the environment overrides it)" FORCE)
set(TAVRIN_RUSTC_IDENTITY "${_identity}" CACHE INTERNAL "The rustc the build folder was last configured for")

# Configure again when the compiler changes under the same command (a toolchain update): the program,
# and the real binary in the sysroot behind a rustup proxy or a wrapper script.
list(GET TAVRIN_RUSTC 0 _program)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_program}")
execute_process(COMMAND ${TAVRIN_RUSTC} --print sysroot
  OUTPUT_VARIABLE _sysroot OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc ERROR_QUIET)
if(_rc EQUAL 0 AND EXISTS "${_sysroot}/bin/rustc")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_sysroot}/bin/rustc")
endif()
