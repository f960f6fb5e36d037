# Runs kalmo-expand once and compares what it prints with the expected
# files. Invoked by CTest as `cmake -D... -P run_case.cmake` with
#   EXPAND     the kalmo-expand executable
#   CASES      this directory (inputs; the tool runs here, so the file names
#              in its messages are relative)
#   NAME       the case; expected/NAME.stdout and expected/NAME.stderr hold
#              the expected output (unless STDOUT_IS_INPUT); stdout is
#              compared ignoring whitespace, stderr exactly
#   ARGS       the command-line arguments, `|`-separated
#   STATUS     the expected exit status
#   STDIN      optional: a file in CASES fed to standard input
#   GENERATE   optional: feed generated text to standard input instead:
#              deep_body, deep_select, deep_signature, deep_pattern,
#              signature_1000 or pattern_1000 (whose expected stdout is
#              generated too)
#   STDOUT_IS_INPUT  optional: stdout must equal the input, ignoring
#              whitespace
#   IGNORE_STDOUT  optional: only the exit status and stderr are compared
#   WORK       a scratch directory for generated input and actual output
# With the environment variable KALMO_UPDATE_CLI_EXPECTED set, the expected
# files are rewritten from the actual output instead.

cmake_minimum_required(VERSION 3.20)

string(REPLACE "|" ";" ARGS "${ARGS}")
file(MAKE_DIRECTORY "${WORK}")
set(input_file "")
if(GENERATE STREQUAL "deep_body")
  string(REPEAT "(" 100000 open)
  string(REPEAT ")" 100000 close)
  set(input_file "${WORK}/${NAME}.rs")
  file(WRITE "${input_file}" "fn f() {\n    let x = ${open}1${close};\n}\n")
elseif(GENERATE STREQUAL "deep_select")
  string(REPEAT "(" 100000 open)
  string(REPEAT ")" 100000 close)
  set(input_file "${WORK}/${NAME}.rs")
  file(WRITE "${input_file}"
       "mod m {\n    kalmo::select_priv_declare_output_enum!(${open}${close});\n}\n")
elseif(GENERATE STREQUAL "deep_signature")
  # A parameter type 100,000 references deep, 100 to a line.
  string(REPEAT "&" 100 line)
  string(REPEAT "${line}\n" 1000 refs)
  set(input_file "${WORK}/${NAME}.rs")
  file(WRITE "${input_file}" "#[kalmo::main]\nasync fn f(x:\n${refs}u8) {}\n")
elseif(GENERATE STREQUAL "deep_pattern")
  string(REPEAT "Some(" 100000 open)
  string(REPEAT ")" 100000 close)
  set(input_file "${WORK}/${NAME}.rs")
  file(WRITE "${input_file}"
       "fn f() {\n    let v = kalmo::select_priv_clean_pattern!(${open}ref x${close});\n}\n")
elseif(GENERATE STREQUAL "signature_1000")
  # A parameter type 1,000 levels deep and a parameter pattern 1,000
  # levels deep: read on the deep thread, expanded without an error.
  string(REPEAT "Vec<" 1000 open_type)
  string(REPEAT ">" 1000 close_type)
  string(REPEAT "(" 1000 open_pat)
  string(REPEAT ",)" 1000 close_pat)
  set(input_file "${WORK}/${NAME}.rs")
  file(WRITE "${input_file}"
       "#[kalmo::main]\nasync fn f(x: ${open_type}u8${close_type}, ${open_pat}y${close_pat}: T) {}\n")
elseif(GENERATE STREQUAL "pattern_1000")
  # Cleaned at every one of its 1,000 levels.
  string(REPEAT "Some((ref a, " 1000 open)
  string(REPEAT "Some((a, " 1000 open_clean)
  string(REPEAT "))" 1000 close)
  set(input_file "${WORK}/${NAME}.rs")
  file(WRITE "${input_file}"
       "fn f() {\n    let v = kalmo::select_priv_clean_pattern!(${open}ref mut x${close});\n}\n")
  set(generated_stdout "fn f() { let v = ${open_clean}x${close}; }")
elseif(GENERATE)
  message(FATAL_ERROR "unknown generator ${GENERATE}")
elseif(STDIN)
  set(input_file "${CASES}/${STDIN}")
endif()

if(input_file)
  execute_process(COMMAND "${EXPAND}" ${ARGS}
                  WORKING_DIRECTORY "${CASES}"
                  INPUT_FILE "${input_file}"
                  OUTPUT_VARIABLE actual_stdout
                  ERROR_VARIABLE actual_stderr
                  RESULT_VARIABLE actual_status)
else()
  execute_process(COMMAND "${EXPAND}" ${ARGS}
                  WORKING_DIRECTORY "${CASES}"
                  OUTPUT_VARIABLE actual_stdout
                  ERROR_VARIABLE actual_stderr
                  RESULT_VARIABLE actual_status)
endif()

file(WRITE "${WORK}/${NAME}.stdout" "${actual_stdout}")
file(WRITE "${WORK}/${NAME}.stderr" "${actual_stderr}")

set(expected_stdout_file "${CASES}/expected/${NAME}.stdout")
set(expected_stderr_file "${CASES}/expected/${NAME}.stderr")
if(DEFINED ENV{KALMO_UPDATE_CLI_EXPECTED})
  if(NOT STDOUT_IS_INPUT AND NOT IGNORE_STDOUT AND NOT DEFINED generated_stdout)
    file(WRITE "${expected_stdout_file}" "${actual_stdout}")
  endif()
  file(WRITE "${expected_stderr_file}" "${actual_stderr}")
  message(STATUS "updated the expected output of ${NAME}")
  return()
endif()

set(failures "")
if(NOT actual_status STREQUAL STATUS)
  string(APPEND failures
         "exit status: expected ${STATUS}, got ${actual_status}\n")
endif()

# The layout of the printed source is the printer's business: stdout is
# compared without its whitespace, stderr exactly.
if(IGNORE_STDOUT)
  set(expected_stdout "${actual_stdout}")
elseif(STDOUT_IS_INPUT)
  file(READ "${input_file}" expected_stdout)
elseif(DEFINED generated_stdout)
  set(expected_stdout "${generated_stdout}")
else()
  file(READ "${expected_stdout_file}" expected_stdout)
endif()
string(REGEX REPLACE "[ \t\r\n]+" "" stripped_expected "${expected_stdout}")
string(REGEX REPLACE "[ \t\r\n]+" "" stripped_actual "${actual_stdout}")
if(NOT stripped_actual STREQUAL stripped_expected)
  if(STDOUT_IS_INPUT)
    string(APPEND failures
           "stdout differs from the input (see ${WORK}/${NAME}.stdout)\n")
  else()
    string(APPEND failures "stdout differs:\n--- expected\n${expected_stdout}"
           "--- actual (${WORK}/${NAME}.stdout)\n${actual_stdout}\n")
  endif()
endif()

file(READ "${expected_stderr_file}" expected_stderr)
if(NOT actual_stderr STREQUAL expected_stderr)
  string(APPEND failures "stderr differs:\n--- expected\n${expected_stderr}"
         "--- actual (${WORK}/${NAME}.stderr)\n${actual_stderr}\n")
endif()

if(failures)
  message(FATAL_ERROR "kalmo-expand case ${NAME} failed:\n${failures}")
endif()
