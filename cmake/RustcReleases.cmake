# The rustc releases whose procedural-macro bridge was measured and tested, and the wire generation each speaks.
#
# A release listed here is "known": the build uses its generation and tries nothing else. A release from
# TAVRIN_OLDEST_RUSTC on that is not listed (one in between, or a newer one) is "untested": the build tries
# every generation the bridge has, newest first, and keeps the first that passes the build-time check.
# Older releases are refused. Every generation named here must be one the bridge has.

set(TAVRIN_RUSTC_RELEASES
  # release  generation
  "1.85=1"
  "1.95=2"
  "1.96=2"
  "1.97=2")

set(TAVRIN_OLDEST_RUSTC 1.85)

# The known releases as messages name them: "1.85, 1.95, 1.96, 1.97".
set(_known "")
foreach(_entry IN LISTS TAVRIN_RUSTC_RELEASES)
  string(REGEX REPLACE "=.*" "" _release "${_entry}")
  list(APPEND _known "${_release}")
endforeach()
list(JOIN _known ", " TAVRIN_KNOWN_RUSTC_TEXT)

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
