# The shared object that rustc loads, for one wire generation: the core and
# the declarations are compiled once, and each shared object adds only the
# tiny object that fixes its generation (src/bridge/generations/).
#
#   tavrin_add_macro_library(<target> GENERATION <n> OUTPUT_NAME <name>
#                            [OUTPUT_DIRECTORY <dir>])
#
# makes lib<name>.so in <dir> (default: the build folder). It exports exactly
# the declarations table and the metadata symbol. TAVRIN_KNOWN_WIRE_GENERATIONS
# lists the generations there are, newest first.

file(GLOB _tavrin_generation_sources CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/bridge/generations/generation_*.cpp")
set(TAVRIN_KNOWN_WIRE_GENERATIONS "")
foreach(_source IN LISTS _tavrin_generation_sources)
  string(REGEX MATCH "generation_([0-9]+)\\.cpp$" _m "${_source}")
  list(APPEND TAVRIN_KNOWN_WIRE_GENERATIONS "${CMAKE_MATCH_1}")
endforeach()
list(SORT TAVRIN_KNOWN_WIRE_GENERATIONS COMPARE NATURAL ORDER DESCENDING)

function(tavrin_add_macro_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "GENERATION;OUTPUT_NAME;OUTPUT_DIRECTORY" "")
  if(NOT ARG_GENERATION IN_LIST TAVRIN_KNOWN_WIRE_GENERATIONS)
    message(FATAL_ERROR "tavrin_add_macro_library(${target}): wire generation '${ARG_GENERATION}' "
                        "is not one of ${TAVRIN_KNOWN_WIRE_GENERATIONS}")
  endif()
  if(NOT ARG_OUTPUT_NAME)
    message(FATAL_ERROR "tavrin_add_macro_library(${target}): OUTPUT_NAME is required")
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
  endif()
  add_library(${target} SHARED
    "${CMAKE_SOURCE_DIR}/src/bridge/generations/generation_${ARG_GENERATION}.cpp"
    $<TARGET_OBJECTS:tavrin_declarations>)
  target_link_libraries(${target} PRIVATE tavrin_core)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # Exactly two exported symbols; the C++ runtime linked in statically so
  # that nothing of ours can clash with the compiler's own.
  target_link_options(${target} PRIVATE
    "-Wl,--version-script=${TAVRIN_GENERATED_DIR}/exports.map"
    -static-libstdc++ -static-libgcc -Wl,--no-undefined -Wl,-z,defs)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${ARG_OUTPUT_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}"
    LINK_DEPENDS "${TAVRIN_GENERATED_DIR}/exports.map"
    TAVRIN_WIRE_GENERATION "${ARG_GENERATION}")
endfunction()
