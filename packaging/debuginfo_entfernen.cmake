# CPack pre-build script: removes the debug information from the packed program and its window
# library but keeps their symbol tables, so stack traces in the error log still show function
# names.
find_program(VARDELO_STRIP NAMES strip REQUIRED)
file(GLOB_RECURSE programme "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/vardelo")
file(GLOB_RECURSE bibliotheken "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/lib/vardelo/*.so")
if(NOT programme OR NOT bibliotheken)
  message(FATAL_ERROR "Programm im Paketordner ${CPACK_TEMPORARY_INSTALL_DIRECTORY} nicht gefunden")
endif()
foreach(programm IN LISTS programme bibliotheken)
  execute_process(COMMAND "${VARDELO_STRIP}" --strip-debug "${programm}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
