# The build steps shared with the cargo package's build script (rust/build_steps/), compiled into one program
# with the rustc the library is built for. Their `describe` reads the build's description and release table,
# queries the rustc, and hands the build everything that follows from them: no file name, release or
# generation is spelled in the CMake files.
#
# Needs TAVRIN_RUSTC (RustcCompiler.cmake). Sets TAVRIN_BUILD_STEPS (the program) and, from `describe`:
#   TAVRIN_BATCH_SOURCES            the batches' translation units, generated into the build folder
#   TAVRIN_BATCHED_SOURCES          the sources they include
#   TAVRIN_GENERATION_SOURCE        the source that fixes a generation (compiled with TAVRIN_WIRE_GENERATION)
#   TAVRIN_LIBRARY_COMPILE_FLAGS    every compile of the library's sources
#   TAVRIN_LIBRARY_LINK_FLAGS       the link of the shared object
#   TAVRIN_PREFIX_MAP_FLAGS         the maps that keep the source and build folders' paths out of the objects
#   TAVRIN_RUSTC_VERSION            the first line of `rustc -vV`, which names the compiler in messages
#   TAVRIN_RUSTC_RELEASE            its `release:` field, with a channel suffix where it has one
#   TAVRIN_RUSTC_TESTED             TRUE for a release that the release table lists
#   TAVRIN_WIRE_GENERATION          the generation the library target is linked for
#   TAVRIN_WIRE_GENERATION_CANDIDATES  the generations the build-time check may keep, in the order it tries
#                                   them: only TAVRIN_WIRE_GENERATION for a known release, every one for an
#                                   untested one
#   TAVRIN_KNOWN_WIRE_GENERATIONS   the generations the releases speak, newest first
#   TAVRIN_GENERATION_FOLDER_<n>    the folder name of generation <n>'s library among several
#   TAVRIN_DATA_FILES, TAVRIN_DECLARATION_CRATE, TAVRIN_SMOKE_CRATE   what the build reads
#   TAVRIN_GENERATED_DIR, TAVRIN_METADATA_ASSEMBLY, TAVRIN_EXPORT_LIST, TAVRIN_PLATFORM_LINK_FLAGS_FILE
#                                   what the metadata step generates (RustcMetadata.cmake)
#   TAVRIN_GENERATION_STAMP_NAME    the file beside a checked library that names its generation
#   TAVRIN_BUILD_FACTS              the same facts as JSON, for the tests' scripts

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
          ${TAVRIN_HOST_TRIPLE} -- ${TAVRIN_RUSTC}
  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  string(STRIP "${_err}" _err)
  message(FATAL_ERROR "tavrin_macros: ${_err}")
endif()
include("${_library_dir}/library.cmake")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_step_sources} ${TAVRIN_DATA_FILES})
