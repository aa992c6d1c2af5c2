# A GoogleTest program as CTest runs it.
#
#   tavrin_add_gtest_program(<target>)
#
# Natively, each test case is a CTest test of its own (gtest_discover_tests), labelled unit. In a cross build
# every test program runs under the emulator, whose start-up costs more than most cases: the program then
# runs once, as one CTest test named after it, and its own closing lines give the cases.
include(GoogleTest)

function(tavrin_add_gtest_program target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS unit TIMEOUT 1800)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  endif()
endfunction()
