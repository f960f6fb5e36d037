# The command-line tests of kalmo-expand: each case runs the tool on an
# input from this directory and compares its exit status, stdout and stderr
# with the files under expected/ (see run_case.cmake).

set(KALMO_CLI_CASES ${CMAKE_CURRENT_LIST_DIR})

function(kalmo_cli_case name)
  cmake_parse_arguments(CASE "STDOUT_IS_INPUT;IGNORE_STDOUT" "STATUS;STDIN;GENERATE" "ARGS"
                        ${ARGN})
  string(REPLACE ";" "|" args "${CASE_ARGS}")
  add_test(NAME cli.${name}
           COMMAND ${CMAKE_COMMAND}
                   -DEXPAND=$<TARGET_FILE:kalmo-expand>
                   -DCASES=${KALMO_CLI_CASES}
                   -DNAME=${name}
                   "-DARGS=${args}"
                   -DSTATUS=${CASE_STATUS}
                   -DSTDIN=${CASE_STDIN}
                   -DGENERATE=${CASE_GENERATE}
                   -DSTDOUT_IS_INPUT=${CASE_STDOUT_IS_INPUT}
                   -DIGNORE_STDOUT=${CASE_IGNORE_STDOUT}
                   -DWORK=${CMAKE_BINARY_DIR}/cli-test-output
                   -P ${KALMO_CLI_CASES}/run_case.cmake)
endfunction()

kalmo_cli_case(fixed_errors ARGS fixed_errors.rs STATUS 1)
kalmo_cli_case(output_enum ARGS output_enum.rs STATUS 0)
kalmo_cli_case(listings ARGS listings.rs STATUS 0)
# Doc comments print as `///` and `//!` lines; an attribute that no line
# comment gives back stays an attribute.
kalmo_cli_case(doc_comments ARGS doc_comments.rs STATUS 0)
kalmo_cli_case(compile_errors ARGS compile_errors.rs STATUS 1)
kalmo_cli_case(aborts ARGS aborts.rs STATUS 1)
kalmo_cli_case(lex_error ARGS lex_error.rs STATUS 1)
kalmo_cli_case(lex_error_comment ARGS lex_error_comment.rs STATUS 1)
# Tokens rustc refuses inside the `crate` string, option names beyond
# ASCII: one error each, every function still defined. The input is the
# trybuild case's, so rustc and kalmo-expand see the same file.
kalmo_cli_case(token_errors ARGS ../e2e/full/tests/ui/token_errors.rs STATUS 1)
# The code that `main` generates is checked by its own tests; here only the
# error from the expansion of its output matters.
kalmo_cli_case(nested ARGS nested.rs STATUS 1 IGNORE_STDOUT)
kalmo_cli_case(stdin ARGS - STDIN stdin.rs STATUS 1)
kalmo_cli_case(help ARGS --help STATUS 0)
kalmo_cli_case(unknown_option ARGS --frobnicate fixed_errors.rs STATUS 2)
kalmo_cli_case(missing_file ARGS no_such_file.rs STATUS 2)
kalmo_cli_case(deep_body ARGS - GENERATE deep_body STATUS 0 STDOUT_IS_INPUT)
kalmo_cli_case(deep_select ARGS - GENERATE deep_select STATUS 0)
# 1,000 levels deep: read, expanded and cleaned as any other input.
kalmo_cli_case(signature_1000 ARGS - GENERATE signature_1000 STATUS 0 IGNORE_STDOUT)
kalmo_cli_case(pattern_1000 ARGS - GENERATE pattern_1000 STATUS 0)
# Too deep to parse: the item comes back untouched with the depth error.
kalmo_cli_case(deep_signature ARGS - GENERATE deep_signature STATUS 1 IGNORE_STDOUT)
# Unreadable for the cleaner: the pattern comes back unchanged, no error.
kalmo_cli_case(deep_pattern ARGS - GENERATE deep_pattern STATUS 0 IGNORE_STDOUT)
