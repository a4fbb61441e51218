# The program against the cross-built Qt and libraries, and its two packages.  Sourced by
# scripts/windows.

# The Linux build beside it draws the icon and gives the checks their reference.
linux_bau_vorbereiten() {
  LINUX_BAU=$(realpath -m "${VARDELO_LINUX_BAU:-$QUELLTEXT/build}")
  schritt "Linux-Bau für Symbol und Vergleich: $LINUX_BAU"
  if [ ! -f "$LINUX_BAU/build.ninja" ]; then
    cmake -S "$QUELLTEXT" -B "$LINUX_BAU" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      > "$PROTOKOLLE/linux-konfigurieren.log" 2>&1 \
      || abbruch "Linux-Bau konfigurieren ist fehlgeschlagen (Protokoll: $PROTOKOLLE/linux-konfigurieren.log)."
  fi
  nice cmake --build "$LINUX_BAU" --parallel "$JOBS" --target vardelo vardelo_symbol vardelo_demo vardelo_exportieren vardelo_zugferd \
    > "$PROTOKOLLE/linux-bauen.log" 2>&1 \
    || abbruch "Linux-Bau ist fehlgeschlagen (Protokoll: $PROTOKOLLE/linux-bauen.log)."
  SYMBOL="$BAU/vardelo.ico"
  QT_QPA_PLATFORM=offscreen "$LINUX_BAU/packaging/vardelo_symbol" --ico "$SYMBOL" \
    > "$PROTOKOLLE/symbol.log" 2>&1 \
    || abbruch "Programmsymbol zeichnen ist fehlgeschlagen (Protokoll: $PROTOKOLLE/symbol.log)."
}

programm_bauen() {
  local bau="$BAU/programm"
  # Against other prefixes (a new Qt or library build) the folder starts afresh: its CMake cache
  # would still name files of the old ones.
  if [ -f "$bau/CMakeCache.txt" ] && [ "$(cat "$bau/praefixe" 2>/dev/null)" != "$QT;$BIBLIOTHEKEN" ]; then
    rm -rf "$bau"
  fi
  mkdir -p "$bau"
  printf '%s\n' "$QT;$BIBLIOTHEKEN" > "$bau/praefixe"
  schritt "Programm konfigurieren"
  # pkg-config must see only the prefix's .pc files, never the host's.
  PKG_CONFIG_LIBDIR="$BIBLIOTHEKEN/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="" \
  cmake -G Ninja -S "$QUELLTEXT" -B "$bau" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DVARDELO_WINDOWS_PREFIX="$QT;$BIBLIOTHEKEN" -DCMAKE_PREFIX_PATH="$QT;$BIBLIOTHEKEN" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$QT_HOST_CMAKE" \
    -DVARDELO_TESTS=OFF -DVARDELO_BENCH=OFF \
    -DVARDELO_WINDOWS_SYMBOL="$SYMBOL" \
    > "$PROTOKOLLE/programm-konfigurieren.log" 2>&1 \
    || abbruch "Programm konfigurieren ist fehlgeschlagen (Protokoll: $PROTOKOLLE/programm-konfigurieren.log)."
  schritt "Programm bauen"
  PKG_CONFIG_LIBDIR="$BIBLIOTHEKEN/lib/pkgconfig" \
  nice cmake --build "$bau" --parallel "$JOBS" > "$PROTOKOLLE/programm-bauen.log" 2>&1 \
    || abbruch "Programm bauen ist fehlgeschlagen (Protokoll: $PROTOKOLLE/programm-bauen.log)."
  # The check tools, with the DLLs they need beside them.
  WINDOWS_WERKZEUGE="$bau/werkzeuge"
  rm -rf "$WINDOWS_WERKZEUGE"
  mkdir -p "$WINDOWS_WERKZEUGE"
  cp "$bau/vardelo_exportieren.exe" "$bau/vardelo_zugferd.exe" "$WINDOWS_WERKZEUGE/"
}

pakete_bauen() {
  local bau="$BAU/programm"
  schritt "Pakete bauen (zip und Installer)"
  rm -f "$bau"/Vardelo-*.zip "$bau"/Vardelo-*-Setup.exe
  ( cd "$bau" && cpack -G "ZIP;NSIS" ) > "$PROTOKOLLE/pakete.log" 2>&1 \
    || abbruch "Pakete bauen ist fehlgeschlagen (Protokoll: $PROTOKOLLE/pakete.log)."
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$bau/CMakeCache.txt")
  ZIP="$BAU/Vardelo-$version-windows-x64.zip"
  INSTALLER="$BAU/Vardelo-$version-Setup.exe"
  mv "$bau/Vardelo-$version-windows-x64.zip" "$ZIP" && mv "$bau/Vardelo-$version-Setup.exe" "$INSTALLER" \
    || abbruch "CPack hat die Pakete nicht unter den erwarteten Namen geschrieben (Protokoll: $PROTOKOLLE/pakete.log)."
  schritt "Pakete: $(basename "$ZIP") $(du -h "$ZIP" | cut -f1), $(basename "$INSTALLER") $(du -h "$INSTALLER" | cut -f1)"
}
