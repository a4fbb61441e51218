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
  local bau=${1:-$BAU/programm} protokolle=${2:-$PROTOKOLLE}
  # Against other prefixes (a new Qt or library build) the folder starts afresh: its CMake cache
  # would still name files of the old ones.
  if [ -f "$bau/CMakeCache.txt" ] && [ "$(cat "$bau/praefixe" 2>/dev/null)" != "$QT;$BIBLIOTHEKEN" ]; then
    rm -rf "$bau"
  fi
  mkdir -p "$bau"
  printf '%s\n' "$QT;$BIBLIOTHEKEN" > "$bau/praefixe"
  schritt "Programm konfigurieren ($bau)"
  # pkg-config must see only the prefix's .pc files, never the host's.
  PKG_CONFIG_LIBDIR="$BIBLIOTHEKEN/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="" \
  cmake -G Ninja -S "$QUELLTEXT" -B "$bau" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DVARDELO_WINDOWS_PREFIX="$QT;$BIBLIOTHEKEN" -DCMAKE_PREFIX_PATH="$QT;$BIBLIOTHEKEN" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$QT_HOST_CMAKE" \
    -DVARDELO_TESTS=OFF -DVARDELO_BENCH=OFF \
    -DVARDELO_WINDOWS_SYMBOL="$SYMBOL" \
    > "$protokolle/programm-konfigurieren.log" 2>&1 \
    || abbruch "Programm konfigurieren ist fehlgeschlagen (Protokoll: $protokolle/programm-konfigurieren.log)."
  schritt "Programm bauen"
  # rcc stamps every resource with SOURCE_DATE_EPOCH, the commit's time, and keeps it in an
  # incremental build after the next commit: the build gets one constant time of its own instead
  # (the packages take the commit's).
  PKG_CONFIG_LIBDIR="$BIBLIOTHEKEN/lib/pkgconfig" QT_RCC_SOURCE_DATE_OVERRIDE=1 \
  nice env -u SOURCE_DATE_EPOCH cmake --build "$bau" --parallel "$JOBS" > "$protokolle/programm-bauen.log" 2>&1 \
    || abbruch "Programm bauen ist fehlgeschlagen (Protokoll: $protokolle/programm-bauen.log)."
  [ -z "${1:-}" ] || return 0
  # The check tools, with the DLLs they need beside them.
  WINDOWS_WERKZEUGE="$bau/werkzeuge"
  rm -rf "$WINDOWS_WERKZEUGE"
  mkdir -p "$WINDOWS_WERKZEUGE"
  cp "$bau/vardelo_exportieren.exe" "$bau/vardelo_zugferd.exe" "$bau/vardelo_demo.exe" "$WINDOWS_WERKZEUGE/"
}

pakete_bauen() {
  local bau=${1:-$BAU/programm} protokolle=${2:-$PROTOKOLLE}
  schritt "Pakete bauen (zip und Installer, $bau)"
  rm -f "$bau"/Vardelo-*.zip "$bau"/Vardelo-*-Setup.exe
  # (Not pakete.log: that one keeps what apt installed.)
  ( cd "$bau" && cpack -G "ZIP;NSIS" ) > "$protokolle/cpack.log" 2>&1 \
    || abbruch "Pakete bauen ist fehlgeschlagen (Protokoll: $protokolle/cpack.log)."
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$bau/CMakeCache.txt")
  [ -f "$bau/Vardelo-$version-windows-x64.zip" ] && [ -f "$bau/Vardelo-$version-Setup.exe" ] \
    || abbruch "CPack hat die Pakete nicht unter den erwarteten Namen geschrieben (Protokoll: $protokolle/cpack.log)."
  [ -z "${1:-}" ] || return 0
  ZIP="$BAU/Vardelo-$version-windows-x64.zip"
  INSTALLER="$BAU/Vardelo-$version-Setup.exe"
  mv "$bau/Vardelo-$version-windows-x64.zip" "$ZIP" && mv "$bau/Vardelo-$version-Setup.exe" "$INSTALLER"
  schritt "Pakete: $(basename "$ZIP") $(du -h "$ZIP" | cut -f1), $(basename "$INSTALLER") $(du -h "$INSTALLER" | cut -f1)"
}

# A second build of the same commit in a folder of its own, from the configure on: both packages
# must be the very bytes of the first build's.
zweiter_bau_vergleichen() {
  local bau="$BAU/programm-2" protokolle="$PROTOKOLLE/zweiter-bau" beginn
  beginn=$(date +%s)
  rm -rf "$bau" "$protokolle"
  mkdir -p "$protokolle"
  programm_bauen "$bau" "$protokolle"
  pakete_bauen "$bau" "$protokolle"
  local paket
  for paket in "$ZIP" "$INSTALLER"; do
    cmp "$paket" "$bau/$(basename "$paket")" > "$protokolle/vergleich.log" 2>&1 \
      || abbruch "Zweiter Bau: $(basename "$paket") ist nicht dieselbe Datei wie beim ersten Bau ($(head -1 "$protokolle/vergleich.log"); Pakete: $paket und $bau/$(basename "$paket"))."
  done
  schritt "Zweiter Bau derselben Quellen: beide Pakete Byte für Byte gleich ($(( $(date +%s) - beginn )) s)"
  rm -rf "$bau"
}
