# Runs every case of cli_tests.cmake on a kalmo-expand built elsewhere (the
# one `cargo install` made), without a CMake build:
#   cmake -DEXPAND=/path/to/kalmo-expand -DWORK=/tmp/dir -P run_installed.cmake
# Each case's command, as cli_tests.cmake registers it, runs here at once.

cmake_minimum_required(VERSION 3.20)

# Counted in global properties: add_test runs inside kalmo_cli_case.
set_property(GLOBAL PROPERTY cli_passed 0)
set_property(GLOBAL PROPERTY cli_failed 0)
function(count property)
  get_property(value GLOBAL PROPERTY ${property})
  math(EXPR value "${value} + 1")
  set_property(GLOBAL PROPERTY ${property} ${value})
endfunction()
function(add_test)
  cmake_parse_arguments(TEST "" "NAME" "COMMAND" ${ARGN})
  list(TRANSFORM TEST_COMMAND REPLACE "\\$<TARGET_FILE:kalmo-expand>" "${EXPAND}")
  list(TRANSFORM TEST_COMMAND REPLACE "^-DWORK=.*" "-DWORK=${WORK}/${TEST_NAME}")
  execute_process(COMMAND ${TEST_COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(result EQUAL 0)
    count(cli_passed)
  else()
    message("${TEST_NAME} failed:\n${output}")
    count(cli_failed)
  endif()
endfunction()

set(CMAKE_BINARY_DIR "${WORK}")
include(${CMAKE_CURRENT_LIST_DIR}/cli_tests.cmake)
get_property(passed GLOBAL PROPERTY cli_passed)
get_property(failed GLOBAL PROPERTY cli_failed)
if(failed GREATER 0 OR passed EQUAL 0)
  message(FATAL_ERROR "${failed} of the CLI cases failed, ${passed} passed")
endif()
message("${passed} CLI cases passed")
