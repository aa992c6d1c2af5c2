# Compiles the declaration crate with the rustc that will load the library
# (RustcCompiler.cmake finds it) and extracts the metadata section and the
# crate hash. Sets TAVRIN_DECLS_SYMBOL, TAVRIN_METADATA_SYMBOL,
# TAVRIN_METADATA_FILE and TAVRIN_GENERATED_DIR, and what RustcCompiler.cmake
# sets.

include("${CMAKE_CURRENT_LIST_DIR}/RustcCompiler.cmake")
find_program(TAVRIN_OBJCOPY NAMES objcopy REQUIRED)
find_program(TAVRIN_NM NAMES nm REQUIRED)

set(_decl_dir "${CMAKE_BINARY_DIR}/declaration_crate")
file(MAKE_DIRECTORY "${_decl_dir}")
execute_process(
  COMMAND ${TAVRIN_RUSTC} --crate-type proc-macro --crate-name tavrin_macros --edition 2021
          -o "${_decl_dir}/libtavrin_macros_declaration.so"
          "${CMAKE_SOURCE_DIR}/rustc/declaration_crate.rs"
  WORKING_DIRECTORY "${_decl_dir}"
  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "compiling the declaration crate failed: ${_err}")
endif()
set(TAVRIN_METADATA_FILE "${_decl_dir}/metadata.bin")
execute_process(
  COMMAND "${TAVRIN_OBJCOPY}" --dump-section ".rustc=${_decl_dir}/metadata.new"
          "${_decl_dir}/libtavrin_macros_declaration.so" "${_decl_dir}/scratch.so"
  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "extracting the .rustc section failed: ${_err}")
endif()
# The same compiler writes the same bytes: keep the file untouched then, so
# that configuring again relinks (and checks again) only for a new compiler.
file(COPY_FILE "${_decl_dir}/metadata.new" "${TAVRIN_METADATA_FILE}" ONLY_IF_DIFFERENT)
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
  "${CMAKE_SOURCE_DIR}/rustc/declaration_crate.rs")

set(TAVRIN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/rustc/declaration_symbols.h.in"
  "${TAVRIN_GENERATED_DIR}/rustc/declaration_symbols.h" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/rustc/rustc_command.h.in"
  "${TAVRIN_GENERATED_DIR}/rustc/rustc_command.h" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/rustc/metadata.S.in" "${TAVRIN_GENERATED_DIR}/metadata.S" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/rustc/exports.map.in" "${TAVRIN_GENERATED_DIR}/exports.map" @ONLY)
