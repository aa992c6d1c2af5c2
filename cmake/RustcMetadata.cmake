# The metadata step (rust/build_steps/metadata.rs): compiles the declaration crate with the rustc that will
# load the library and generates, into TAVRIN_GENERATED_DIR, the assembly of the two exported symbols, the
# export list, the platform's link flags and the symbol header the tests include (their names come from the
# build steps' `describe`, BuildSteps.cmake). Sets TAVRIN_CRATE_HASH and TAVRIN_PLATFORM_LINK_FLAGS.

# A cross build for another object format (cmake/toolchains/x86_64-w64-mingw32.cmake) names the host's
# triple and a rustc for it in TAVRIN_HOST_TRIPLE and TAVRIN_DECLARATION_RUSTC.
if(TAVRIN_DECLARATION_RUSTC)
  set(_declaration_rustc ${TAVRIN_DECLARATION_RUSTC})
else()
  set(_declaration_rustc ${TAVRIN_RUSTC})
endif()
execute_process(
  COMMAND "${TAVRIN_BUILD_STEPS}" metadata "${CMAKE_SOURCE_DIR}" "${TAVRIN_GENERATED_DIR}" ${TAVRIN_HOST_TRIPLE}
          -- ${_declaration_rustc}
  OUTPUT_VARIABLE TAVRIN_CRATE_HASH OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "tavrin_macros: ${_err}")
endif()
file(STRINGS "${TAVRIN_PLATFORM_LINK_FLAGS_FILE}" TAVRIN_PLATFORM_LINK_FLAGS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TAVRIN_DECLARATION_CRATE}")
configure_file("${CMAKE_SOURCE_DIR}/rustc/rustc_command.h.in"
  "${TAVRIN_GENERATED_DIR}/rustc/rustc_command.h" @ONLY)
