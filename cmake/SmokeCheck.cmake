# The build-time check of the library target: after every link, the build steps' check
# (rust/build_steps/smoke_check.rs) expands the smoke crate (TAVRIN_SMOKE_CRATE) with the very rustc the
# library is built for, and keeps the library only when that works.
#
#   tavrin_add_smoke_check(<target>)
#
# The check is part of building the target itself, so that a build of the library target alone (as the cargo
# build script does) is checked too. It needs only the build steps and the rustc. For an untested rustc the target is
# linked for the newest generation, and a candidate of every other generation is linked beside it, under
# CMakeFiles/, for the check to fall back to in order (TAVRIN_WIRE_GENERATION_CANDIDATES).

function(tavrin_add_smoke_check target)
  # rustc cannot run with ASan's or TSan's runtime loaded into it: a library
  # built with them is checked over the fake host instead.
  if(TAVRIN_SANITIZE MATCHES "address|thread")
    return()
  endif()
  set(_candidate_dir "${CMAKE_BINARY_DIR}/CMakeFiles/tavrin_generation_candidates")
  foreach(_generation IN LISTS TAVRIN_WIRE_GENERATION_CANDIDATES)
    if(NOT _generation EQUAL TAVRIN_WIRE_GENERATION)
      tavrin_add_macro_library(${target}_candidate_generation_${_generation}
        GENERATION ${_generation} OUTPUT_NAME tavrin_macros
        OUTPUT_DIRECTORY "${_candidate_dir}/${TAVRIN_GENERATION_FOLDER_${_generation}}")
      add_dependencies(${target} ${target}_candidate_generation_${_generation})
    endif()
  endforeach()
  list(JOIN TAVRIN_WIRE_GENERATION_CANDIDATES "," _generations)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${TAVRIN_BUILD_STEPS}" check "${CMAKE_SOURCE_DIR}" "$<TARGET_FILE:${target}>" "${_candidate_dir}"
            "${CMAKE_BINARY_DIR}/smoke-check" "${_generations}" -- ${TAVRIN_RUSTC}
    VERBATIM)
  # A change of the check or its crate checks the library again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${TAVRIN_BUILD_STEPS}" "${TAVRIN_SMOKE_CRATE}")
endfunction()
