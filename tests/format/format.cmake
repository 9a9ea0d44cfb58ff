# Fails when a C++ source of ours drifts from .clang-format; names the files and the command
# that mends them. Needs clang-format (a test package) and the sources' folder in SRC.
find_program(CLANG_FORMAT NAMES clang-format-14 clang-format REQUIRED)
set(sources "")
foreach(dir app core tests bench tools)
  file(GLOB_RECURSE found ${SRC}/${dir}/*.cpp ${SRC}/${dir}/*.h ${SRC}/${dir}/*.c)
  list(APPEND sources ${found})
endforeach()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE said)
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" lines "${said}")
  set(drift "")
  foreach(line ${lines})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" f "${line}")
    file(RELATIVE_PATH rel ${SRC} ${f})
    list(APPEND drift ${rel})
  endforeach()
  list(REMOVE_DUPLICATES drift)
  list(JOIN drift "\n  " shown)
  message(FATAL_ERROR "not formatted as .clang-format says:\n  ${shown}\n"
                      "mend with: clang-format -i <file>...")
endif()
