# The build-time check of a freshly linked library: rustc expands rustc/smoke_crate.rs with it, and the library is kept only when the expansion and the errors are exactly right.
#
#   cmake -DRUSTC=<shell command line> -DVERSION=<first line of rustc -vV> -DRELEASE=<release> -DTESTED=<bool>
#         -DTESTED_RELEASES=<text> -DCRATE=<smoke_crate.rs> -DLIBRARY=<the library target's file>
#         -DGENERATIONS=<n,n,...> -DCANDIDATE_DIR=<dir> -DWORK=<dir> -P run_smoke_check.cmake
#
# GENERATIONS are tried in order: the first is LIBRARY itself, each later one is
# CANDIDATE_DIR/generation-<n>/libtavrin_macros.so. The first that passes becomes LIBRARY, and its generation is
# written beside it to tavrin_macros.generation. When none passes, no library is left behind (LIBRARY and the
# failed candidates are removed) and the build stops with a message naming the rustc and the generations.
#
# rustc runs in a fresh folder under WORK for each try, because a crashing rustc writes its report
# (rustc-ice-*.txt) into its working folder. The folders stay, with rustc's output, only when the check fails.
# rustc's own output never reaches the terminal: a crash shows as the message below and nothing else.

cmake_minimum_required(VERSION 3.25)

# What the crate must give. The expansion is compared with line breaks and the indentation after them taken as
# one space, since the printer breaks long attributes differently between releases.
set(_expected_expansion
  "#[doc = \"\"] #[doc = \"This corresponds to [`Pool_create`](https://www.tavrin.org/docs/manmaster/man3/Pool_create.html).\"] #[doc(alias = \"Pool_create\")] pub fn create() -> u32 {")
# Each failure: the text around the offending token, the token, and the message rustc must report at its bytes.
set(_failure_count 2)
set(_failure_1_context "#[corresponds(type)]")
set(_failure_1_token "type")
set(_failure_1_message "expected identifier, found keyword `type`")
set(_failure_2_context "pub struct NotAFunction")
set(_failure_2_token "struct")
set(_failure_2_message "expected `fn`")
# A guard against a hung compiler only.
set(_time_limit 300)

foreach(_input RUSTC VERSION RELEASE CRATE LIBRARY GENERATIONS CANDIDATE_DIR WORK)
  if(NOT DEFINED ${_input} OR "${${_input}}" STREQUAL "")
    message(FATAL_ERROR "run_smoke_check.cmake: -D${_input}= is required")
  endif()
endforeach()
separate_arguments(_rustc UNIX_COMMAND "${RUSTC}")
string(REPLACE "," ";" _generations "${GENERATIONS}")
list(GET _generations 0 _first_generation)
get_filename_component(_library_dir "${LIBRARY}" DIRECTORY)
set(_stamp "${_library_dir}/tavrin_macros.generation")
file(READ "${CRATE}" _crate)
# -Zunpretty is unstable; RUSTC_BOOTSTRAP lets a stable compiler print the expansion.
set(ENV{RUSTC_BOOTSTRAP} 1)

foreach(_i RANGE 1 ${_failure_count})
  string(FIND "${_crate}" "${_failure_${_i}_context}" _at)
  string(FIND "${_failure_${_i}_context}" "${_failure_${_i}_token}" _offset)
  if(_at LESS 0 OR _offset LESS 0)
    message(FATAL_ERROR "run_smoke_check.cmake: ${CRATE} lacks `${_failure_${_i}_context}`")
  endif()
  math(EXPR _failure_${_i}_start "${_at} + ${_offset}")
  string(LENGTH "${_failure_${_i}_token}" _length)
  math(EXPR _failure_${_i}_end "${_failure_${_i}_start} + ${_length}")
endforeach()

function(_candidate_file generation out_var)
  if(generation STREQUAL _first_generation)
    set(${out_var} "${LIBRARY}" PARENT_SCOPE)
  else()
    set(${out_var} "${CANDIDATE_DIR}/generation-${generation}/libtavrin_macros.so" PARENT_SCOPE)
  endif()
endfunction()

# The primary span of one JSON diagnostic, as "start..end", or empty.
function(_primary_span diagnostic out_var)
  set(${out_var} "" PARENT_SCOPE)
  string(JSON _count ERROR_VARIABLE _error LENGTH "${diagnostic}" spans)
  if(_error OR _count EQUAL 0)
    return()
  endif()
  math(EXPR _last "${_count} - 1")
  foreach(_k RANGE ${_last})
    string(JSON _primary GET "${diagnostic}" spans ${_k} is_primary)
    if(_primary)
      string(JSON _start GET "${diagnostic}" spans ${_k} byte_start)
      string(JSON _end GET "${diagnostic}" spans ${_k} byte_end)
      set(${out_var} "${_start}..${_end}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Why the library fails with this rustc, in one line, or empty when it passes.
function(_check library work out_var)
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(
    COMMAND ${_rustc} --edition 2021 --crate-type lib --crate-name tavrin_smoke_check --error-format=json
            -Zunpretty=expanded "--extern" "tavrin_macros=${library}" "${CRATE}"
    WORKING_DIRECTORY "${work}"
    TIMEOUT ${_time_limit}
    OUTPUT_VARIABLE _expanded ERROR_VARIABLE _diagnostics RESULT_VARIABLE _status)
  file(WRITE "${work}/expanded.rs" "${_expanded}")
  file(WRITE "${work}/diagnostics.json" "${_diagnostics}")

  if(_status MATCHES "timeout")
    set(${out_var} "rustc did not finish within ${_time_limit} seconds" PARENT_SCOPE)
    return()
  elseif(NOT _status MATCHES "^[0-9]+$")
    set(${out_var} "rustc crashed (${_status})" PARENT_SCOPE)
    return()
  elseif(_status EQUAL 101)
    set(${out_var} "rustc crashed (exit status 101, an internal compiler error)" PARENT_SCOPE)
    return()
  endif()

  # The errors, one JSON object a line; other lines are not rustc's diagnostics.
  foreach(_i RANGE 1 ${_failure_count})
    set(_seen_${_i} FALSE)
  endforeach()
  set(_unexpected "")
  string(APPEND _diagnostics "\n")
  while(NOT _diagnostics STREQUAL "")
    string(FIND "${_diagnostics}" "\n" _newline)
    string(SUBSTRING "${_diagnostics}" 0 ${_newline} _line)
    math(EXPR _rest "${_newline} + 1")
    string(SUBSTRING "${_diagnostics}" ${_rest} -1 _diagnostics)
    if(_line STREQUAL "")
      continue()
    endif()
    string(JSON _level ERROR_VARIABLE _error GET "${_line}" level)
    if(_error)
      # A line that is not a diagnostic: something printed on its own.
      if(_unexpected STREQUAL "")
        set(_unexpected "rustc printed `${_line}`")
      endif()
      continue()
    endif()
    string(JSON _message GET "${_line}" message)
    if(_message MATCHES "custom attribute panicked")
      set(${out_var} "the library panicked inside rustc" PARENT_SCOPE)
      return()
    endif()
    if(NOT _level MATCHES "^error" OR _message MATCHES "^aborting due to")
      continue()
    endif()
    _primary_span("${_line}" _span)
    set(_matched FALSE)
    foreach(_i RANGE 1 ${_failure_count})
      if(_message STREQUAL _failure_${_i}_message AND _span STREQUAL "${_failure_${_i}_start}..${_failure_${_i}_end}")
        set(_seen_${_i} TRUE)
        set(_matched TRUE)
      endif()
    endforeach()
    if(NOT _matched AND _unexpected STREQUAL "")
      set(_unexpected "rustc reported `${_message}` at bytes ${_span}")
    endif()
  endwhile()
  if(NOT _unexpected STREQUAL "")
    set(${out_var} "${_unexpected}" PARENT_SCOPE)
    return()
  endif()
  foreach(_i RANGE 1 ${_failure_count})
    if(NOT _seen_${_i})
      set(${out_var} "no error `${_failure_${_i}_message}` at bytes ${_failure_${_i}_start}..${_failure_${_i}_end} (`${_failure_${_i}_token}`)" PARENT_SCOPE)
      return()
    endif()
  endforeach()

  string(REGEX REPLACE "[ ]*\n[ ]*" " " _flat "${_expanded}")
  string(FIND "${_flat}" "${_expected_expansion}" _at)
  if(_at LESS 0)
    set(${out_var} "the expansion of `create` lacks its three doc attributes" PARENT_SCOPE)
    return()
  endif()
  set(${out_var} "" PARENT_SCOPE)
endfunction()

set(_tried "")
set(_details "")
foreach(_generation IN LISTS _generations)
  _candidate_file(${_generation} _file)
  set(_work "${WORK}/generation-${_generation}")
  if(NOT EXISTS "${_file}")
    set(_reason "the library for it was not built (${_file})")
  else()
    _check("${_file}" "${_work}" _reason)
  endif()
  list(APPEND _tried ${_generation})
  if(_reason STREQUAL "")
    if(NOT _file STREQUAL LIBRARY)
      file(COPY_FILE "${_file}" "${LIBRARY}")
    endif()
    file(WRITE "${_stamp}" "${_generation}\n")
    file(REMOVE_RECURSE "${WORK}")
    if(TESTED)
      message(STATUS "tavrin_macros: checked with ${VERSION}: wire generation ${_generation}")
    else()
      message(STATUS "tavrin_macros: checked with ${VERSION} (untested): keeping wire generation "
                     "${_generation}, the first that passed")
    endif()
    return()
  endif()
  string(APPEND _details "\n   generation ${_generation}: ${_reason}")
  set(_last_generation ${_generation})
  set(_last_reason "${_reason}")
  file(REMOVE "${_file}")
endforeach()

# No library that would break the compiler stays where a user might pick it up.
file(REMOVE "${LIBRARY}" "${_stamp}")
list(JOIN _tried ", " _tried_text)
# Every line starts with a space: CMake then prints it as it is, unwrapped.
if(TESTED)
  message(FATAL_ERROR
    " tavrin_macros: the library for wire generation ${_last_generation} failed its check with ${RUSTC} (${VERSION}):"
    "\n   ${_last_reason}"
    "\n This rustc is one the library was tested with, so no other generation is tried. No library was kept;"
    "\n rustc's output is in ${WORK}.")
else()
  message(FATAL_ERROR
    " rustc ${RELEASE} speaks a bridge this library does not know (tried generations ${_tried_text})"
    "\n ${RUSTC} is ${VERSION}, which this library was not tested with (tested: ${TESTED_RELEASES}):"
    "${_details}"
    "\n No library was kept; rustc's output is in ${WORK}.")
endif()
