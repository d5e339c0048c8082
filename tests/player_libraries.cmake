# Run by CTest (cmake -DOBJDUMP=... -DPROGRAM=... -P player_libraries.cmake):
# fails when the player executable PROGRAM names zlib among the shared
# libraries it needs (objdump -p, NEEDED entries). The player inflates with
# stb_image; zlib is only for qvtool's package writer.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${err}")
endif()
string(REGEX MATCHALL "NEEDED[ \t]+[^ \t\r\n]+" entries "${out}")
if(NOT entries)
  message(FATAL_ERROR "${PROGRAM} lists no NEEDED entries: not a dynamically linked ELF program?")
endif()
set(needed "")
set(zlib "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^NEEDED[ \t]+" "" lib "${entry}")
  list(APPEND needed ${lib})
  if(lib MATCHES "^libz\\.so")
    list(APPEND zlib ${lib})
  endif()
endforeach()
if(zlib)
  message(FATAL_ERROR "${PROGRAM} needs ${zlib}; zlib belongs to qvtool's package writer "
                      "(library qvtools), the player inflates with stb_image. Needed: ${needed}")
endif()
message(STATUS "${PROGRAM} needs: ${needed}")
