# SPDX-License-Identifier: MIT
# Fails unless the shared library's dynamic symbol table defines exactly one
# symbol, QueryModule.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "QueryModule")
  message(FATAL_ERROR "exported symbols are [${names}], expected only QueryModule")
endif()
message(STATUS "exports: ${names}")
