cmake_minimum_required(VERSION 3.25)
# Fails when an instruction-set level's object defines a global symbol other than its table's
# accessor: a template or inline function compiled there for AVX could be the copy the linker
# keeps for baseline callers too.
# Usage: cmake -DNM=nm "-DOBJECTS=a.o|b.o" -P check_level_symbols.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(allowed "oscnet::kernels::baseline_table()" "oscnet::kernels::avx2_table()"
            "oscnet::kernels::avx512_table()" "oscnet::kernels::neon_table()")
set(strays)
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} -g -C --defined-only ${object}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
    # The 32-bit position-independent code's helpers are the same instructions everywhere, and
    # the sanitizers' bookkeeping is theirs.
    if(name IN_LIST allowed OR name MATCHES "^__x86\\.get_pc_thunk\\." OR name MATCHES "^_*(asan|odr_asan|ubsan|tsan|sancov)")
      continue()
    endif()
    list(APPEND strays "${object}: ${line}")
  endforeach()
endforeach()
if(strays)
  string(REPLACE ";" "\n" strays "${strays}")
  message(FATAL_ERROR "symbols a baseline caller could pick up:\n${strays}")
endif()
message(STATUS "level objects define only their tables")
