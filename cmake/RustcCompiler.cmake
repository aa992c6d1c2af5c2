# Finds the rustc that the library is built for, reads its version and decides which wire generations it may speak.
#
# The compiler is RUSTC from the environment: a path, a name, or a command with arguments such as
# `rustc +nightly`. Without RUSTC it is the one this build folder was configured for (the cache entry
# TAVRIN_RUSTC_COMMAND), else rustc on PATH, else ~/.cargo/bin/rustc. Configuring a build folder again with
# another RUSTC rebuilds it for that compiler. rustdoc is RUSTDOC from the environment, else the rustdoc
# beside the rustc program, given the same arguments.
#
# Compiles the build steps with that rustc; they read the build's description and the release table, and
# query the rustc (BuildSteps.cmake). Sets:
#   TAVRIN_RUSTC             the command as a list: the program's absolute path, then its arguments
#   TAVRIN_RUSTC_COMMAND     (cache) the same as one shell command line, as tests and scripts take it
#   TAVRIN_RUSTDOC           the rustdoc command as a list, empty when there is none
#   TAVRIN_RUSTDOC_COMMAND   the same as one shell command line
# and, through BuildSteps.cmake, the rustc's version and release and the generations it may speak.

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

# The build steps query the rustc and decide, from the release table, whether it is known, untested or
# refused (configuring stops with their message), and which generations the library may speak.
include("${CMAKE_CURRENT_LIST_DIR}/BuildSteps.cmake")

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
