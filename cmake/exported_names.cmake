# The names the library exports: every function the public header declares with OSCNET_CALL.
# The header is the one list; the linker's version script and the export checks read it here.
function(oscnet_exported_names header out_var)
  file(STRINGS ${header} declarations REGEX "OSCNET_CALL [A-Za-z_][A-Za-z0-9_]*\\(")
  set(names)
  foreach(line IN LISTS declarations)
    string(REGEX MATCH "OSCNET_CALL ([A-Za-z_][A-Za-z0-9_]*)\\(" _ "${line}")
    list(APPEND names ${CMAKE_MATCH_1})
  endforeach()
  list(SORT names)
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()
