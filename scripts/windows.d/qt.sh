# Qt for the Windows program: qtbase cross-built with MinGW-w64 as DLLs, only what the program
# uses (Core, Gui, Widgets, PrintSupport, Network for the local socket of the single window, the
# Windows platform plugin; no tablet input, whose Wintab header Debian's source leaves out; Direct2D
# stays on, since the print engine of Qt 6.4 needs the DirectWrite font engine built with it, but
# not its platform plugin of Direct2D 1.1), and
# Qt's German texts.  Qt's own tools (moc, rcc, uic) come from the host's Qt of the same version.
# Sourced by scripts/windows.

QT_HOST_CMAKE=/usr/lib/x86_64-linux-gnu/cmake
QT_DEUTSCH=/usr/share/qt6/translations/qtbase_de.qm

qt_versionen() {
  printf 'qt6-base %s\n' "$(quellversion qt6-base)"
  dpkg-query -W -f='qt6-translations-l10n ${Version}\n' qt6-translations-l10n
}

qt_bauen() {
  local ziel=$1
  local neu="$ziel.neu" bau="$CACHE/bau/qt6-base"
  local qtbase
  qtbase=$(quelle_holen qt6-base "$(quellversion qt6-base)")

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
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF -DFEATURE_ssl=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_icu=OFF -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF -DFEATURE_qmake=OFF -DFEATURE_androiddeployqt=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_freetype=OFF \
    -DFEATURE_gssapi=OFF -DFEATURE_libproxy=OFF -DFEATURE_networklistmanager=OFF \
    -DFEATURE_sctp=OFF -DFEATURE_http=OFF -DFEATURE_udpsocket=OFF -DFEATURE_dnslookup=OFF \
    -DFEATURE_printsupport=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON -DFEATURE_network=ON \
    -DFEATURE_pkg_config=OFF -DFEATURE_tabletevent=OFF -DFEATURE_schannel=OFF \
    > "$PROTOKOLLE/qt-konfigurieren.log" 2>&1 \
    || abbruch "Qt konfigurieren ist fehlgeschlagen (Protokoll: $PROTOKOLLE/qt-konfigurieren.log)."

  # The build folder is kept: a second try after a failure goes on where it stopped.
  schritt "Qt bauen (beim ersten Mal lange: auf 2 Kernen etwa eine Stunde)"
  nice cmake --build "$bau" --parallel "$JOBS" > "$PROTOKOLLE/qt-bauen.log" 2>&1 \
    || abbruch "Qt bauen ist fehlgeschlagen (Protokoll: $PROTOKOLLE/qt-bauen.log)."
  cmake --install "$bau" --prefix "$neu" > "$PROTOKOLLE/qt-installieren.log" 2>&1 \
    || abbruch "Qt installieren ist fehlgeschlagen (Protokoll: $PROTOKOLLE/qt-installieren.log)."

  # The German texts are data, the same on every system: Debian's package qt6-translations-l10n
  # (of the very Qt version) brings them compiled.  The mirror here does not serve the source
  # package qt6-translations itself.
  mkdir -p "$neu/translations"
  cp "$QT_DEUTSCH" "$neu/translations/" \
    || abbruch "Qts deutsche Texte fehlen: $QT_DEUTSCH (Debian-Paket qt6-translations-l10n)."

  touch "$neu/.vollstaendig"
  rm -rf "$ziel"
  mv "$neu" "$ziel"
}
