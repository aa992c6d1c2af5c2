# Joins words into one POSIX shell command line, quoting each word that needs it, so that a command kept as a
# CMake list (a program and its arguments) can be handed to a script or a test as one argument.
#
#   tavrin_shell_words(<out_var> <word>...)

function(tavrin_shell_words out_var)
  set(_line "")
  foreach(_word IN LISTS ARGN)
    if(NOT _word MATCHES "^[A-Za-z0-9_./+=:,@%-]+$")
      # Inside single quotes only the quote itself needs care: close, escape it, reopen.
      string(REPLACE "'" "'\\''" _word "${_word}")
      set(_word "'${_word}'")
    endif()
    if(_line STREQUAL "")
      set(_line "${_word}")
    else()
      string(APPEND _line " ${_word}")
    endif()
  endforeach()
  set(${out_var} "${_line}" PARENT_SCOPE)
endfunction()
