# The Windows packages: the program with the window library and its console companion, Qt's DLLs
# and Windows platform plugin, Qt's German texts, the documents' font and MinGW's runtime, all in
# one folder; a portable zip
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

# Qt's German texts (scripts/windows copies them from Debian's qt6-translations-l10n, of the very
# Qt version); the program looks for them in "translations" beside itself.
find_file(VARDELO_QT_DEUTSCH translations/qtbase_de.qm REQUIRED NO_CACHE)
install(FILES ${VARDELO_QT_DEUTSCH} DESTINATION translations)

# The documents' font, Liberation Sans from Debian's fonts-liberation2, with its licence: the
# program loads it from "fonts" beside itself (belegsatz::belegschrift), so that a Gutschrift looks
# as on Linux.
foreach(schnitt Regular Bold)
  find_file(VARDELO_SCHRIFT_${schnitt} LiberationSans-${schnitt}.ttf PATHS /usr/share/fonts/truetype/liberation2
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH NO_CACHE REQUIRED)
  install(FILES ${VARDELO_SCHRIFT_${schnitt}} DESTINATION fonts)
endforeach()
install(FILES /usr/share/doc/fonts-liberation2/copyright DESTINATION fonts RENAME LIZENZ-Liberation.txt)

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
# Stripped, with the symbols beside the build, and the same bytes from every build of a commit.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/paket_vorbereiten.cmake")
# The name of the mutex a running program holds, for the installer's check (one source: the
# platform layer's header).
file(STRINGS "${PROJECT_SOURCE_DIR}/src/vardelo/plattform/plattform.hpp" zeile REGEX "LAUFEND_NAME = ")
string(REGEX MATCH "\"([^\"]+)\"" treffer "${zeile}")
set(CPACK_VARDELO_LAUFEND "${CMAKE_MATCH_1}")
if(NOT CPACK_VARDELO_LAUFEND)
  message(FATAL_ERROR "LAUFEND_NAME nicht in plattform.hpp gefunden")
endif()
