# Qt for the Windows program: qtbase cross-built with MinGW-w64 as DLLs, only what the program
# uses (Core, Gui, Widgets, PrintSupport, Network for the local socket of the single window, the
# Windows platform plugin; no tablet input, whose Wintab header Debian's source leaves out), and
# Qt's German texts compiled from qt6-translations.  Qt's own tools (moc, rcc, uic) come from the
# host's Qt of the same version.  Sourced by scripts/windows.

QT_HOST_CMAKE=/usr/lib/x86_64-linux-gnu/cmake

qt_versionen() {
  printf 'qt6-base %s\n' "$(quellversion qt6-base)"
  printf 'qt6-translations %s\n' "$(quellversion qt6-translations)"
}

qt_bauen() {
  local ziel=$1
  local neu="$ziel.neu" bau="$CACHE/bau/qt6-base"
  local qtbase uebersetzungen
  qtbase=$(quelle_holen qt6-base "$(quellversion qt6-base)")
  uebersetzungen=$(quelle_holen qt6-translations "$(quellversion qt6-translations)")

  # The host's tools must be of the very version being built.
  local gast host
  gast=$(sed -n 's/^set(QT_REPO_MODULE_VERSION "\(.*\)")/\1/p' "$qtbase/.cmake.conf")
  host=$(sed -n 's/.*PACKAGE_VERSION "\(.*\)".*/\1/p' "$QT_HOST_CMAKE/Qt6CoreTools/Qt6CoreToolsConfigVersionImpl.cmake" | head -1)
  [ "$gast" = "$host" ] || abbruch "Qt $gast wird gebaut, die Qt-Werkzeuge des Rechners sind aber Version $host (qt6-base-dev-tools)."

  rm -rf "$neu"
  schritt "Qt $gast konfigurieren"
  cmake -G Ninja -S "$qtbase" -B "$bau" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$ziel" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$QT_HOST_CMAKE" \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF -DFEATURE_ssl=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_icu=OFF -DFEATURE_direct2d=OFF -DFEATURE_qmake=OFF -DFEATURE_androiddeployqt=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_freetype=OFF \
    -DFEATURE_gssapi=OFF -DFEATURE_libproxy=OFF -DFEATURE_networklistmanager=OFF \
    -DFEATURE_sctp=OFF -DFEATURE_http=OFF -DFEATURE_udpsocket=OFF -DFEATURE_dnslookup=OFF \
    -DFEATURE_printsupport=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON -DFEATURE_network=ON \
    -DFEATURE_pkg_config=OFF -DFEATURE_tabletevent=OFF \
    > "$PROTOKOLLE/qt-konfigurieren.log" 2>&1 \
    || abbruch "Qt konfigurieren ist fehlgeschlagen (Protokoll: $PROTOKOLLE/qt-konfigurieren.log)."

  # The build folder is kept: a second try after a failure goes on where it stopped.
  schritt "Qt bauen (beim ersten Mal lange: auf 2 Kernen etwa eine Stunde)"
  nice cmake --build "$bau" --parallel "$JOBS" > "$PROTOKOLLE/qt-bauen.log" 2>&1 \
    || abbruch "Qt bauen ist fehlgeschlagen (Protokoll: $PROTOKOLLE/qt-bauen.log)."
  cmake --install "$bau" --prefix "$neu" > "$PROTOKOLLE/qt-installieren.log" 2>&1 \
    || abbruch "Qt installieren ist fehlgeschlagen (Protokoll: $PROTOKOLLE/qt-installieren.log)."

  schritt "Qts deutsche Texte übersetzen"
  mkdir -p "$neu/translations"
  /usr/lib/qt6/bin/lrelease -silent "$uebersetzungen/translations/qtbase_de.ts" \
    -qm "$neu/translations/qtbase_de.qm" > "$PROTOKOLLE/qt-uebersetzungen.log" 2>&1 \
    || abbruch "Qts deutsche Texte übersetzen ist fehlgeschlagen (Protokoll: $PROTOKOLLE/qt-uebersetzungen.log)."

  touch "$neu/.vollstaendig"
  rm -rf "$ziel"
  mv "$neu" "$ziel"
}
