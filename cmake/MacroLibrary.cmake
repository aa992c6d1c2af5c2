# The shared object that rustc loads, for one wire generation: the batches of src/library.list are compiled
# once (tavrin_core, which the tests link too), and each shared object adds only the tiny object that fixes
# its generation and the generated assembly of the two exports.
#
#   tavrin_add_macro_library(<target> GENERATION <n> OUTPUT_NAME <name> [OUTPUT_DIRECTORY <dir>])
#
# makes lib<name>.so in <dir> (default: the build folder). It exports exactly the declarations table and the
# metadata symbol. With the same compiler and flags it is the same bytes as the cargo package's build script
# makes: the same translation units, flags, prefix maps and objects in the same order.

# The flags of every compile of the library's sources: the description's, then the prefix maps that keep the
# source and build folders' paths out of the objects (the build steps' own, as the build script takes them).
set(TAVRIN_LIBRARY_OBJECT_FLAGS ${TAVRIN_LIBRARY_COMPILE_FLAGS} ${TAVRIN_PREFIX_MAP_FLAGS})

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
  # On Windows a MODULE: a DLL that is loaded, never linked against, so with no import library (the
  # generations' import libraries would share one name).
  if(WIN32)
    set(_kind MODULE)
  else()
    set(_kind SHARED)
  endif()
  add_library(${target} ${_kind}
    "${TAVRIN_GENERATION_SOURCE}"
    "${TAVRIN_METADATA_ASSEMBLY}"
    $<TARGET_OBJECTS:tavrin_core>)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src")
  target_compile_definitions(${target} PRIVATE TAVRIN_WIRE_GENERATION=${ARG_GENERATION})
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TAVRIN_LIBRARY_OBJECT_FLAGS}>)
  # A SHARED target links with -shared and compiles position-independent
  # code by itself; the description's own -shared and -fPIC stand for both.
  set(_link_flags ${TAVRIN_LIBRARY_LINK_FLAGS})
  list(REMOVE_ITEM _link_flags -shared)
  target_link_options(${target} PRIVATE ${_link_flags} ${TAVRIN_PLATFORM_LINK_FLAGS})
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE OFF
    OUTPUT_NAME "${ARG_OUTPUT_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}"
    NO_SONAME ON
    LINK_DEPENDS "${TAVRIN_EXPORT_LIST}"
    TAVRIN_WIRE_GENERATION "${ARG_GENERATION}")
  if(WIN32)
    # The DLL's name is the build steps' (no `lib` prefix).
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()
endfunction()
