# The metadata step (rust/build_steps/metadata.rs): compiles the declaration crate with the rustc that will
# load the library and generates, into TAVRIN_GENERATED_DIR, the assembly of the two exported symbols, the
# export list, the platform's link flags and the symbol header the tests include. Sets TAVRIN_CRATE_HASH,
# TAVRIN_GENERATED_DIR and TAVRIN_PLATFORM_LINK_FLAGS.

set(TAVRIN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
execute_process(
  COMMAND "${TAVRIN_BUILD_STEPS}" metadata "${CMAKE_SOURCE_DIR}" "${TAVRIN_GENERATED_DIR}" -- ${TAVRIN_RUSTC}
  OUTPUT_VARIABLE TAVRIN_CRATE_HASH OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "tavrin_macros: ${_err}")
endif()
file(STRINGS "${TAVRIN_GENERATED_DIR}/link_flags.txt" TAVRIN_PLATFORM_LINK_FLAGS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/rustc/declaration_crate.rs")
configure_file("${CMAKE_SOURCE_DIR}/rustc/rustc_command.h.in"
  "${TAVRIN_GENERATED_DIR}/rustc/rustc_command.h" @ONLY)
