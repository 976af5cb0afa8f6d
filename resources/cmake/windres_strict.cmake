# Runs the resource compiler and fails on any warning as well as on errors:
# it only warns about a resource declared twice, or a text it cannot store
# as written.
#   cmake -DRC=<windres> -DINPUT=<script> -DOUTPUT=<object> -P windres_strict.cmake
execute_process(COMMAND ${RC} -i ${INPUT} -o ${OUTPUT}
  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${INPUT}:\n${output}${errors}")
endif()
