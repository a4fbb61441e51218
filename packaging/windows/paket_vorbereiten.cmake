# CPack pre-build script of the Windows packages, run on the folder about to be packed.
# - Strips every program and library (MinGW's libstdc++-6.dll alone shrinks from 23.7 to 2 MB).
#   Their symbol tables stay beside the build, in <build>/symbole/<name>.debug, each file linked
#   to its own by a debug link: addr2line and gdb name the functions of a crash address there.
# - Two builds from one commit give the same bytes: the linker's time stamps in the PE headers
#   and the time of every file and folder become SOURCE_DATE_EPOCH (scripts/windows sets it to
#   the commit's time), which the zip and the installer keep.
find_program(VARDELO_MINGW_OBJCOPY NAMES x86_64-w64-mingw32-objcopy REQUIRED)
find_program(VARDELO_MINGW_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)
find_program(VARDELO_PYTHON NAMES python3 REQUIRED)
set(zeit "$ENV{SOURCE_DATE_EPOCH}")
if(NOT zeit MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH fehlt oder ist keine Zahl („${zeit}“); scripts/windows setzt es")
endif()
set(zeitstempel "${CMAKE_CURRENT_LIST_DIR}/pe_zeitstempel.py")

file(GLOB_RECURSE programme "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.com"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll")
if(NOT programme)
  message(FATAL_ERROR "Keine Programme im Paketordner ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
set(symbole "${CPACK_PACKAGE_DIRECTORY}/symbole")
file(MAKE_DIRECTORY "${symbole}")
foreach(datei IN LISTS programme)
  get_filename_component(name "${datei}" NAME)
  set(debug "${symbole}/${name}.debug")
  execute_process(COMMAND "${VARDELO_MINGW_OBJCOPY}" --only-keep-debug "${datei}" "${debug}" COMMAND_ERROR_IS_FATAL ANY)
  # The debug link holds a checksum of the symbol file: that file must not differ either.
  execute_process(COMMAND "${VARDELO_PYTHON}" "${zeitstempel}" "${zeit}" "${debug}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${VARDELO_MINGW_STRIP}" --strip-all "${datei}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${VARDELO_MINGW_OBJCOPY}" "--add-gnu-debuglink=${debug}" "${datei}"
    WORKING_DIRECTORY "${symbole}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND "${VARDELO_PYTHON}" "${zeitstempel}" "${zeit}" ${programme} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@${zeit}" {} +
  COMMAND_ERROR_IS_FATAL ANY)
