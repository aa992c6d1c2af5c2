# Finds the rustc that will load the library, picks its wire generation,
# compiles the declaration crate with it and extracts the metadata section
# and the crate hash. Sets TAVRIN_WIRE_GENERATION, TAVRIN_DECLS_SYMBOL,
# TAVRIN_METADATA_SYMBOL, TAVRIN_METADATA_FILE and TAVRIN_RUSTC.

if(DEFINED ENV{RUSTC} AND NOT "$ENV{RUSTC}" STREQUAL "")
  set(_rustc_hint "$ENV{RUSTC}")
else()
  set(_rustc_hint rustc)
endif()
find_program(TAVRIN_RUSTC NAMES ${_rustc_hint} HINTS "$ENV{HOME}/.cargo/bin" REQUIRED)
find_program(TAVRIN_OBJCOPY NAMES objcopy REQUIRED)
find_program(TAVRIN_NM NAMES nm REQUIRED)

execute_process(COMMAND "${TAVRIN_RUSTC}" -vV
  OUTPUT_VARIABLE _rustc_vv RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "could not run ${TAVRIN_RUSTC} -vV: ${_err}")
endif()
string(REGEX MATCH "release: ([0-9]+)\\.([0-9]+)\\.[0-9]+[^\n]*" _release "${_rustc_vv}")
set(_major "${CMAKE_MATCH_1}")
set(_minor "${CMAKE_MATCH_2}")
string(REGEX MATCH "^[^\n]*" TAVRIN_RUSTC_VERSION "${_rustc_vv}")

# The host's wire format changes between rustc releases; these are the
# releases whose format was measured and tested.
set(TAVRIN_SUPPORTED_RUSTC "1.85, 1.95, 1.96, 1.97 (nightly)")
if(_major EQUAL 1 AND _minor EQUAL 85)
  set(TAVRIN_WIRE_GENERATION 1)
elseif(_major EQUAL 1 AND _minor GREATER_EQUAL 95 AND _minor LESS_EQUAL 97)
  set(TAVRIN_WIRE_GENERATION 2)
else()
  message(FATAL_ERROR
    "tavrin_macros: ${TAVRIN_RUSTC} is '${TAVRIN_RUSTC_VERSION}', whose procedural-macro "
    "wire format this library does not know. Supported rustc versions: ${TAVRIN_SUPPORTED_RUSTC}. "
    "Set RUSTC to one of them.")
endif()
message(STATUS "tavrin_macros: building for ${TAVRIN_RUSTC_VERSION} (wire generation ${TAVRIN_WIRE_GENERATION})")

set(_decl_dir "${CMAKE_BINARY_DIR}/declaration_crate")
file(MAKE_DIRECTORY "${_decl_dir}")
execute_process(
  COMMAND "${TAVRIN_RUSTC}" --crate-type proc-macro --crate-name tavrin_macros --edition 2021
          -o "${_decl_dir}/libtavrin_macros_declaration.so"
          "${CMAKE_SOURCE_DIR}/rustc/declaration_crate.rs"
  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "compiling the declaration crate failed: ${_err}")
endif()
set(TAVRIN_METADATA_FILE "${_decl_dir}/metadata.bin")
execute_process(
  COMMAND "${TAVRIN_OBJCOPY}" --dump-section ".rustc=${TAVRIN_METADATA_FILE}"
          "${_decl_dir}/libtavrin_macros_declaration.so" "${_decl_dir}/scratch.so"
  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "extracting the .rustc section failed: ${_err}")
endif()
execute_process(
  COMMAND "${TAVRIN_NM}" -D --defined-only "${_decl_dir}/libtavrin_macros_declaration.so"
  OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc)
# rustc prints the hash with {:08x}: 8 to 16 digits, no leading zeros.
string(REGEX MATCH "__rustc_proc_macro_decls_([0-9a-f]+)__" _m "${_symbols}")
if(NOT _m)
  message(FATAL_ERROR "the declaration crate exports no declarations table:\n${_symbols}")
endif()
set(TAVRIN_CRATE_HASH "${CMAKE_MATCH_1}")
set(TAVRIN_DECLS_SYMBOL "__rustc_proc_macro_decls_${TAVRIN_CRATE_HASH}__")
set(TAVRIN_METADATA_SYMBOL "rust_metadata_tavrin_macros_${TAVRIN_CRATE_HASH}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/rustc/declaration_crate.rs" "${TAVRIN_RUSTC}")

set(TAVRIN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/rustc/declaration_symbols.h.in"
  "${TAVRIN_GENERATED_DIR}/rustc/declaration_symbols.h" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/rustc/metadata.S.in" "${TAVRIN_GENERATED_DIR}/metadata.S" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/rustc/exports.map.in" "${TAVRIN_GENERATED_DIR}/exports.map" @ONLY)
