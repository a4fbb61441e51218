# The Windows packages: the program with the window library, Qt's DLLs and Windows platform
# plugin, Qt's German texts and MinGW's runtime, all in one folder; a portable zip
# (Vardelo-{version}-windows-x64.zip) and a per-user NSIS installer (Vardelo-{version}-Setup.exe).
# Included by packaging/CMakeLists.txt in the MinGW build (scripts/windows).

# Version and icon in the program file.  The icon is drawn by the Linux build's vardelo_symbol
# (scripts/windows passes it in): a program built for Windows cannot run here to draw it.
set(VARDELO_WINDOWS_SYMBOL "" CACHE FILEPATH "Programmsymbol (.ico) für vardelo.exe")
set(VARDELO_SYMBOL_ZEILE "")
if(VARDELO_WINDOWS_SYMBOL)
  set(VARDELO_SYMBOL_ZEILE "1 ICON \"${VARDELO_WINDOWS_SYMBOL}\"")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vardelo.rc.in ${CMAKE_CURRENT_BINARY_DIR}/vardelo.rc @ONLY)
target_sources(vardelo PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/vardelo.rc)

foreach(modul Core Gui Widgets Network PrintSupport)
  install(FILES $<TARGET_FILE:Qt6::${modul}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)

# Qt's German texts (scripts/windows compiles them from qt6-translations); the program looks for
# them in "translations" beside itself.
find_file(VARDELO_QT_DEUTSCH translations/qtbase_de.qm REQUIRED NO_CACHE)
install(FILES ${VARDELO_QT_DEUTSCH} DESTINATION translations)

# MinGW's C++ runtime, shared by the program and Qt (one copy, so exceptions and memory can cross
# between them).
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE laufzeit OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${laufzeit}" OR NOT EXISTS "${laufzeit}")
    find_file(laufzeit ${dll} PATHS /usr/x86_64-w64-mingw32/lib NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
  endif()
  if(NOT laufzeit)
    message(FATAL_ERROR "MinGW-Laufzeitbibliothek ${dll} nicht gefunden")
  endif()
  install(FILES ${laufzeit} DESTINATION .)
  unset(laufzeit)
endforeach()

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_FILE_NAME "Vardelo-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vardelo)
set(CPACK_NSIS_PACKAGE_NAME "Vardelo ${PROJECT_VERSION}")
# Our own template (per user, the file types only offered) comes before CPack's.
list(PREPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
# The installer shows the program's icon, or NSIS's own when the build was given none.
if(VARDELO_WINDOWS_SYMBOL)
  set(CPACK_VARDELO_SYMBOL "${VARDELO_WINDOWS_SYMBOL}")
else()
  set(CPACK_VARDELO_SYMBOL "\${NSISDIR}\\Contrib\\Graphics\\Icons\\modern-install.ico")
endif()
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/cpack_dateinamen.cmake")
