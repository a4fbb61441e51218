# Runs the Windows test program under Wine in a virtual X server and passes only if it ends with
# exit code 0 and "N passed, 0 failed".  Usage: cmake -DPROGRAMM=<exe> -DPREFIX=<wine prefix> -P
if(NOT PROGRAMM)
  message(FATAL_ERROR "MinGW-w64 fehlt (x86_64-w64-mingw32-g++), das Windows-Testprogramm wurde "
    "nicht gebaut. scripts/setup installiert g++-mingw-w64-x86-64; danach cmake neu konfigurieren.")
endif()
if(NOT EXISTS "${PROGRAMM}")
  message(FATAL_ERROR "${PROGRAMM} fehlt: erst den ganzen Build bauen (cmake --build <build>).")
endif()
find_program(WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CACHE)
if(NOT WINE)
  message(FATAL_ERROR "Wine fehlt: scripts/setup installiert wine und wine64.")
endif()
find_program(XVFB_RUN xvfb-run NO_CACHE)
if(NOT XVFB_RUN)
  message(FATAL_ERROR "xvfb-run fehlt: scripts/setup installiert xvfb und xauth.")
endif()

# mscoree and mshtml off: no offer to install Mono or Gecko into a new prefix.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= LANG=C.UTF-8 LC_ALL=C.UTF-8
    ${XVFB_RUN} -a ${WINE} ${PROGRAMM}
    # The program compares what it receives with these: umlauts, quotes, spaces, an empty
    # argument and a trailing backslash.  Written out, since a list would lose the last two.
    "Grüße aus Köln" [=[sagte "Hallo" und ging]=] "  zwei  Leerzeichen " ""
    [=[C:\Pfad mit\Schrägstrich\]=] "ÄÖÜ äöü ß € – „zitiert“"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE ausgabe
  ERROR_VARIABLE fehler
  TIMEOUT 280)
message("${ausgabe}")
string(REGEX MATCH "([0-9]+) passed, ([0-9]+) failed\r?\n?$" schluss "${ausgabe}")
if(NOT status EQUAL 0 OR NOT schluss OR NOT CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "Das Windows-Testprogramm unter Wine ist gescheitert (Status ${status}).\n${fehler}")
endif()
