# The build steps shared with the cargo package's build script (rust/build_steps/), compiled into one program
# with the rustc the library is built for, and the description they read (src/library.list, rustc/releases.list).
#
# Needs TAVRIN_RUSTC (RustcCompiler.cmake). Sets TAVRIN_BUILD_STEPS (the program) and, from the description:
#   TAVRIN_BATCH_SOURCES            the batches' translation units, generated into the build folder
#   TAVRIN_BATCHED_SOURCES          the sources they include
#   TAVRIN_KNOWN_WIRE_GENERATIONS   the generations the releases speak, newest first
#   TAVRIN_GENERATION_SOURCE        the source that fixes a generation (compiled with TAVRIN_WIRE_GENERATION)
#   TAVRIN_LIBRARY_COMPILE_FLAGS    every compile of the library's sources
#   TAVRIN_LIBRARY_LINK_FLAGS       the link of the shared object
#   TAVRIN_PREFIX_MAP_FLAGS         the maps that keep the source and build folders' paths out of the objects
#   TAVRIN_RUSTC_RELEASES, TAVRIN_OLDEST_RUSTC, TAVRIN_KNOWN_RUSTC_TEXT   the release table

set(_steps_dir "${CMAKE_BINARY_DIR}/build_steps")
set(TAVRIN_BUILD_STEPS "${_steps_dir}/tavrin_build_steps")
file(GLOB _step_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/rust/build_steps/*.rs")
file(MAKE_DIRECTORY "${_steps_dir}")
execute_process(
  COMMAND ${TAVRIN_RUSTC} --edition 2021 --crate-type bin --crate-name tavrin_build_steps -C debuginfo=0
          -o "${TAVRIN_BUILD_STEPS}" "${CMAKE_SOURCE_DIR}/rust/build_steps/tool.rs"
  WORKING_DIRECTORY "${_steps_dir}"
  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "tavrin_macros: compiling the build steps (rust/build_steps/tool.rs) with ${TAVRIN_RUSTC} "
                      "failed:\n${_err}")
endif()

set(_library_dir "${CMAKE_BINARY_DIR}/library")
execute_process(
  COMMAND "${TAVRIN_BUILD_STEPS}" describe "${CMAKE_SOURCE_DIR}" "${_library_dir}" "${CMAKE_BINARY_DIR}"
  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "tavrin_macros: reading the build's description failed:\n${_err}")
endif()
include("${_library_dir}/library.cmake")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${_step_sources} "${CMAKE_SOURCE_DIR}/src/library.list" "${CMAKE_SOURCE_DIR}/rustc/releases.list")
