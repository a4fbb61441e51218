# The Debian packages the Windows build needs besides those of scripts/setup.  As root the
# missing ones are installed; otherwise the script stops and names them.  Sourced by
# scripts/windows.

WINDOWS_PAKETE=(
  cmake ninja-build dpkg-dev xz-utils debian-archive-keyring curl tcl
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-liberation2 poppler-utils
  nsis
  wine wine64 xvfb xauth unzip
  python3 python3-openpyxl
)

werkzeuge_pruefen() {
  local fehlend=() p
  for p in "${WINDOWS_PAKETE[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || fehlend+=("$p")
  done
  [ ${#fehlend[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    abbruch "Es fehlen Debian-Pakete: ${fehlend[*]}. Bitte als root installieren: apt-get install ${fehlend[*]}"
  fi
  schritt "Pakete installieren: ${fehlend[*]}"
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -q && apt-get install -y -q --no-install-recommends "${fehlend[@]}"; } \
    >> "$PROTOKOLLE/pakete.log" 2>&1 \
    || abbruch "Die Pakete ${fehlend[*]} konnten nicht installiert werden (Protokoll: $PROTOKOLLE/pakete.log)."
}
