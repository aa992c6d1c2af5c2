# The rustc releases whose procedural-macro bridge was measured and tested: the table is rustc/releases.list,
# read by the build steps (BuildSteps.cmake sets TAVRIN_RUSTC_RELEASES, TAVRIN_OLDEST_RUSTC and
# TAVRIN_KNOWN_RUSTC_TEXT from it); this file looks releases up in it.

# The generation of a known release (major.minor), or empty for a release the table does not list.
function(tavrin_rustc_release_generation release out_var)
  set(_found "")
  foreach(_entry IN LISTS TAVRIN_RUSTC_RELEASES)
    if(_entry MATCHES "^([0-9.]+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL release)
      set(_found "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out_var} "${_found}" PARENT_SCOPE)
endfunction()
