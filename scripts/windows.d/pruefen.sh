# The check of both Windows packages under Wine (scripts/windows --pruefen): the installer
# installs silently and the installed program passes its self-check, so does the program of the
# portable zip; the installed program reads every statement file of tests/daten into the same
# JSON as the Linux program, vardelo_exportieren.exe writes the same workbooks from the demo
# database as the Linux build, and vardelo_zugferd.exe (qpdf) makes the same ZUGFeRD PDF of a
# demo Gutschrift, byte for byte.  Sourced by scripts/windows after pakete_bauen.
#
# Uses QUELLTEXT, BAU, PROTOKOLLE, ZIP, INSTALLER, WINDOWS_WERKZEUGE (the folder holding the
# cross-built vardelo_exportieren.exe and vardelo_zugferd.exe), LINUX_BAU (the Linux build to compare with, made ready by
# linux_bau_vorbereiten), schritt and abbruch.  Everything runs in a
# Wine prefix of its own under $BAU/wine, made afresh each time, with one Xvfb for the whole check.

# Where the installer puts the program when it installs for the current user.
WINDOWS_INSTALLATIONSORDNER='%LOCALAPPDATA%\Programs\Vardelo'
# How long one program run under Wine may take before it counts as hung (a message box that
# nobody closes waits forever).
WINE_FRIST=${VARDELO_WINE_FRIST:-300}
# Debian's Python with python3-openpyxl, as the other scripts use it.
PRUEF_PYTHON=/usr/bin/python3

pakete_pruefen() {
  # A subshell: its exit, also through abbruch, ends Xvfb and the Wine server.
  ( pruefung_ausfuehren )
}

pruefung_ausfuehren() {
  local linux_bau pruefung
  linux_bau=$LINUX_BAU
  pruefung=$BAU/pruefung
  export WINEPREFIX=$BAU/wine WINEDEBUG=-all WINEARCH=win64
  # No offer to install Mono or Gecko into the new prefix; no menu entries and icons of the
  # installed program in the user's desktop menus (winemenubuilder).
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  unset QT_QPA_PLATFORM

  pruefwerkzeuge_da
  [ -f "$INSTALLER" ] || abbruch "Der Installer „$INSTALLER“ fehlt."
  [ -f "$ZIP" ] || abbruch "Das Zip-Paket „$ZIP“ fehlt."
  local werkzeug
  for werkzeug in vardelo_exportieren.exe vardelo_zugferd.exe vardelo_demo.exe; do
    [ -f "$WINDOWS_WERKZEUGE/$werkzeug" ] || abbruch "$werkzeug fehlt in „$WINDOWS_WERKZEUGE“."
  done

  # A server left over from an interrupted run would still hold the old prefix.
  wineserver -k > /dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$pruefung"
  mkdir -p "$pruefung"
  XVFB_PID=
  # Each part may fail (no server left): under set -e the first failure would end the trap.
  trap 'wineserver -k > /dev/null 2>&1 || true; [ -z "$XVFB_PID" ] || { kill "$XVFB_PID"; wait "$XVFB_PID"; } 2> /dev/null || true' EXIT
  xvfb_starten

  local beginn
  beginn=$(date +%s)
  # The new prefix takes its time (some 20 s); a hang is caught all the same.
  WINE_FRIST=$(( WINE_FRIST > 600 ? WINE_FRIST : 600 )) wine_lauf "$PROTOKOLLE/wine-prefix.log" wineboot -i \
    || abbruch "Die Wine-Umgebung „$WINEPREFIX“ konnte nicht angelegt werden (Protokoll: $PROTOKOLLE/wine-prefix.log)."
  timeout "$WINE_FRIST" wineserver -w || true
  [ -d "$WINEPREFIX/drive_c/windows" ] && [ -e "$WINEPREFIX/dosdevices/z:" ] \
    || abbruch "Die Wine-Umgebung „$WINEPREFIX“ ist unvollständig (Protokoll: $PROTOKOLLE/wine-prefix.log)."
  # Wine links Documents, Desktop and the like to the home folder: folders of the prefix instead,
  # so that nothing the programs write leaves it.
  local verweis
  while IFS= read -r -d '' verweis; do
    rm "$verweis" && mkdir "$verweis" || abbruch "Die Wine-Umgebung: $verweis lässt sich nicht vom Benutzerordner lösen."
  done < <(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l -print0)
  schritt "Prüfung: Wine-Umgebung angelegt ($(( $(date +%s) - beginn )) s)"
  local menues=${XDG_DATA_HOME:-$HOME/.local/share}/applications
  local menues_vorher
  menues_vorher=$(find "$menues" -ipath '*wine*' 2> /dev/null | sort)
  # What the Windows programs write goes to drive C:, as on a real machine.
  LAUFWERK_C=$WINEPREFIX/drive_c/pruefung
  mkdir -p "$LAUFWERK_C"

  installer_pruefen
  selbsttest_pruefen "installiert" "$INSTALLIERT/vardelo.exe"
  zip_auspacken "$pruefung/portabel"
  selbsttest_pruefen "portabel" "$PORTABEL/vardelo.exe"
  dateien_pruefen "$linux_bau/vardelo" "$INSTALLIERT/vardelo.exe" "$pruefung/json"
  konsole_pruefen "$pruefung/json" "$pruefung/konsole"
  export_pruefen "$linux_bau" "$WINDOWS_WERKZEUGE/vardelo_exportieren.exe" "$pruefung/export"
  zugferd_pruefen "$linux_bau" "$WINDOWS_WERKZEUGE/vardelo_zugferd.exe" "$pruefung/export/demo/export" \
    "$pruefung/zugferd"
  schrift_pruefen "$pruefung/export/demo" "$pruefung/schrift"
  groesse_pruefen
  laufend_pruefen

  [ "$(find "$menues" -ipath '*wine*' 2> /dev/null | sort)" = "$menues_vorher" ] \
    || abbruch "Prüfung: Wine hat Menüeinträge unter $menues angelegt: $(find "$menues" -ipath '*wine*' -newer "$INSTALLER" | head -3 | tr '\n' ' ')"
  schritt "Prüfung: keine Spuren außerhalb von $WINEPREFIX (Menüeinträge, Dokumente, Desktop)"
}

# The fonts of a PDF that are not the shipped Liberation Sans, or not embedded (pdffonts); empty
# when all are.
fremde_schriften() {
  pdffonts "$1" | awk 'NR > 2 { name = $1; sub(/^[A-Z]+\+/, "", name); if (name !~ /^LiberationSans(-?Regular|-?Bold)?$/ || $(NF-4) != "yes") print name }'
}

# The demo month issued by vardelo_demo.exe under Wine, beside a copy of the installed program (the
# font comes from its "fonts" folder, as the window program's does): its Gutschriften embed
# Liberation Sans, as those of the Linux build do, and never a stand-in like C059.  (Under Wine
# the bold text comes out in the regular cut; see packaging/windows.md.)
schrift_pruefen() {
  local linux_demo=$1 ziel=$2
  local protokoll=$PROTOKOLLE/pruefung-schrift.log beginn status
  local windows_ziel=$LAUFWERK_C/schrift
  beginn=$(date +%s)
  rm -rf "$ziel" "$windows_ziel"
  mkdir -p "$ziel" "$windows_ziel/programm" "$windows_ziel/daten"
  : > "$protokoll"
  command -v pdffonts > /dev/null || abbruch "Für die Prüfung fehlt pdffonts (Debian: poppler-utils)."
  cp -r "$INSTALLIERT/." "$windows_ziel/programm/"
  cp "$WINDOWS_WERKZEUGE/vardelo_demo.exe" "$windows_ziel/programm/"
  local auszuege=() datei
  for datei in "$linux_demo"/auszuege/*; do
    cp "$datei" "$windows_ziel/daten/"
    auszuege+=("$(laufwerk_c_pfad "$windows_ziel/daten/$(basename "$datei")")")
  done
  [ ${#auszuege[@]} -gt 0 ] || abbruch "Prüfung Schrift: die Demo-Abrechnung hat keine Auszüge (Protokoll: $protokoll)."
  status=0
  # vardelo_demo draws offscreen unless told otherwise; Qt for Windows has only its own platform
  # (told on the command line: Wine keeps QT_* variables from Windows programs).
  VARDELO_HOME=$(laufwerk_c_pfad "$windows_ziel/daten") \
    wine_lauf "$protokoll" "$windows_ziel/programm/vardelo_demo.exe" -platform windows \
    "$(laufwerk_c_pfad "$windows_ziel/daten/provisionen.db")" "${auszuege[@]}" || status=$?
  [ "$status" = 0 ] \
    || abbruch "Prüfung Schrift: vardelo_demo.exe unter Wine endete mit $(status_text "$status") (Protokoll: $protokoll)."
  local windows_pdf linux_pdf fremd
  windows_pdf=$(find "$windows_ziel/daten/export" -maxdepth 1 -name '*GS-*.pdf' -print 2> /dev/null | sort | head -1)
  linux_pdf=$(find "$linux_demo/export" -maxdepth 1 -name '*GS-*.pdf' -print | sort | head -1)
  [ -n "$windows_pdf" ] && [ -n "$linux_pdf" ] \
    || abbruch "Prüfung Schrift: unter Wine oder unter Linux entstand keine Gutschrift als PDF (Protokoll: $protokoll)."
  for datei in "$linux_pdf" "$windows_pdf"; do
    { echo "== $datei"; pdffonts "$datei"; } >> "$protokoll" 2>&1
    fremd=$(fremde_schriften "$datei") || fremd="pdffonts scheitert"
    [ -z "$fremd" ] && [[ $(pdffonts "$datei" 2> /dev/null) == *LiberationSans* ]] \
      || abbruch "Prüfung Schrift: $datei bettet nicht nur Liberation Sans ein (${fremd:-keine Schrift}; Protokoll: $protokoll)."
  done
  schritt "Prüfung: Gutschriften von Linux und Windows betten Liberation Sans ein ($(( $(date +%s) - beginn )) s)"
}

# The installed program stays under the size the package is meant to have.
WINDOWS_HOECHSTGROESSE=$(( 40 * 1000 * 1000 ))
groesse_pruefen() {
  local groesse
  groesse=$(du -sb --apparent-size "$INSTALLIERT" | cut -f1)
  [ "$groesse" -lt "$WINDOWS_HOECHSTGROESSE" ] \
    || abbruch "Prüfung Größe: installiert $groesse Bytes, erlaubt unter $WINDOWS_HOECHSTGROESSE (gestrippt? siehe packaging/windows/paket_vorbereiten.cmake)."
  schritt "Prüfung: installiert $groesse Bytes ($(( groesse / 1000000 )) MB, erlaubt unter 40 MB)"
}

# Whether the uninstall entry of the installed program is there.
deinstallationseintrag_da() {
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vardelo' /v UninstallString \
    > /dev/null 2>&1
}

# While a Vardelo runs, a silent installer and a silent uninstaller refuse with exit code 2 and
# leave everything in place; once it has ended, the uninstaller removes the program.  The last
# part of the check: the installed program is gone afterwards.
laufend_pruefen() {
  local protokoll=$PROTOKOLLE/pruefung-laufend.log daten=$LAUFWERK_C/laufend beginn status
  beginn=$(date +%s)
  rm -rf "$daten"
  mkdir -p "$daten"
  : > "$protokoll"
  # A first start with a data folder of its own: it waits in the setup wizard.
  # (In a subshell: its end by the server's kill is no news for the script's output.)
  ( VARDELO_HOME=$(laufwerk_c_pfad "$daten") timeout -k 10 "$WINE_FRIST" wine "$INSTALLIERT/vardelo.exe" \
    >> "$protokoll" 2>&1 ) &
  local programm=$!
  local _
  for _ in $(seq "$WINE_FRIST"); do
    [ -f "$daten/provisionen.db" ] && break
    kill -0 "$programm" 2> /dev/null || break
    sleep 1
  done
  [ -f "$daten/provisionen.db" ] \
    || abbruch "Prüfung laufendes Programm: vardelo.exe ist nicht angelaufen (Protokoll: $protokoll)."

  local deinstallieren instdir
  deinstallieren=$INSTALLIERT/Deinstallieren.exe
  instdir=$INSTALLIERT_WINDOWS
  echo "== Installer /S" >> "$protokoll"
  status=0
  wine_lauf "$protokoll" "$INSTALLER" /S || status=$?
  [ "$status" = 2 ] \
    || abbruch "Prüfung laufendes Programm: der stille Installer endete mit $(status_text "$status") statt 2, während Vardelo läuft (Protokoll: $protokoll)."
  # In place (_?=), so that its own exit code is the one seen; the usual call (below) first copies
  # the uninstaller away and ends at once.
  echo "== Deinstallieren.exe /S _?=" >> "$protokoll"
  status=0
  wine_lauf "$protokoll" "$deinstallieren" /S "_?=$instdir" || status=$?
  [ "$status" = 2 ] \
    || abbruch "Prüfung laufendes Programm: die stille Deinstallation endete mit $(status_text "$status") statt 2, während Vardelo läuft (Protokoll: $protokoll)."
  echo "== Deinstallieren.exe /S" >> "$protokoll"
  status=0
  wine_lauf "$protokoll" "$deinstallieren" /S || status=$?
  echo "Exit-Code $status" >> "$protokoll"
  # Its copy runs on alone and cannot be waited for (the running program keeps the server busy):
  # it is given ten seconds to remove anything, which it must not.
  for _ in $(seq 10); do
    [ -f "$INSTALLIERT/vardelo.exe" ] && [ -f "$deinstallieren" ] && deinstallationseintrag_da || break
    sleep 1
  done
  [ -f "$INSTALLIERT/vardelo.exe" ] && [ -f "$deinstallieren" ] && deinstallationseintrag_da \
    || abbruch "Prüfung laufendes Programm: die Deinstallation hat trotz laufendem Vardelo Programm oder Eintrag entfernt (Protokoll: $protokoll)."
  kill -0 "$programm" 2> /dev/null \
    || abbruch "Prüfung laufendes Programm: vardelo.exe lief während der Prüfung nicht mehr (Protokoll: $protokoll)."
  schritt "Prüfung: laufendes Vardelo erkannt, Installer und Deinstallation still mit Exit-Code 2, nichts verändert"

  # Ended: now the uninstaller removes program, uninstall entry and start-menu link.
  wineserver -k > /dev/null 2>&1 || true
  wait "$programm" 2> /dev/null || true
  echo "== Deinstallieren.exe /S nach dem Ende" >> "$protokoll"
  status=0
  wine_lauf "$protokoll" "$deinstallieren" /S "_?=$instdir" || status=$?
  timeout "$WINE_FRIST" wineserver -w || true
  [ "$status" = 0 ] && [ ! -e "$INSTALLIERT/vardelo.exe" ] && [ ! -e "$INSTALLIERT/Qt6Core.dll" ] && ! deinstallationseintrag_da \
    || abbruch "Prüfung Deinstallation: endete mit $(status_text "$status"); $(ls "$INSTALLIERT" 2> /dev/null | wc -l) Dateien bleiben (Protokoll: $protokoll)."
  schritt "Prüfung: Deinstallation nach dem Ende des Programms vollständig ($(( $(date +%s) - beginn )) s)"
}

pruefwerkzeuge_da() {
  local fehlt=() w
  for w in wine wineserver winepath Xvfb timeout "$PRUEF_PYTHON"; do
    command -v "$w" > /dev/null || fehlt+=("$w")
  done
  [ ${#fehlt[@]} -eq 0 ] \
    || abbruch "Für die Prüfung fehlt ${fehlt[*]} (Debian: wine, wine64, xvfb, python3-openpyxl)."
  "$PRUEF_PYTHON" -c 'import openpyxl' 2> /dev/null \
    || abbruch "Für die Prüfung fehlt openpyxl (Debian: python3-openpyxl)."
}

# One X server for every Wine program of the check; its display number comes from Xvfb itself.
xvfb_starten() {
  local nummer=$BAU/pruefung/xvfb-display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$nummer" \
    > "$PROTOKOLLE/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local _
  for _ in $(seq 100); do
    [ -s "$nummer" ] && break
    kill -0 "$XVFB_PID" 2> /dev/null || break
    sleep 0.1
  done
  [ -s "$nummer" ] || abbruch "Xvfb ist nicht angelaufen (Protokoll: $PROTOKOLLE/xvfb.log)."
  DISPLAY=":$(tr -d '[:space:]' < "$nummer")"
  export DISPLAY
}

# wine with the given arguments, its output into the log; a hung program is ended after
# WINE_FRIST seconds (exit status 124).
wine_lauf() {
  local protokoll=$1; shift
  local status=0
  timeout -k 10 "$WINE_FRIST" wine "$@" >> "$protokoll" 2>&1 || status=$?
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "(nach $WINE_FRIST s abgebrochen)" >> "$protokoll"
    wineserver -k > /dev/null 2>&1 || true
  fi
  return "$status"
}

# 64 or 32: the word size of a Windows program, from the machine field of its PE header.
pe_bits() {
  local kopf maschine
  kopf=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  maschine=$(od -An -t x2 -j $(( ${kopf:-0} + 4 )) -N 2 "$1" | tr -d ' ')
  case $maschine in
    8664) echo 64 ;;
    014c) echo 32 ;;
  esac
}

# The exit status of a run under Wine in words; 124 and 137 are the deadline's.
status_text() {
  case $1 in
    124 | 137) printf 'keine Antwort nach %s s (wartet es auf ein Meldungsfenster?)' "$WINE_FRIST" ;;
    *) printf 'Exit-Code %s' "$1" ;;
  esac
}

# A Unix path as Wine's drive Z: names it.
windows_pfad() { printf 'Z:%s' "${1//\//\\}"; }
# A path under the prefix's drive_c as drive C: names it.
laufwerk_c_pfad() {
  local relativ=${1#"$WINEPREFIX/drive_c/"}
  printf 'C:\\%s' "${relativ//\//\\}"
}

# Installs silently; INSTALLIERT becomes the Unix path of the installed folder, INSTALLIERT_WINDOWS
# its Windows path.
installer_pruefen() {
  local protokoll=$PROTOKOLLE/pruefung-installer.log beginn status=0
  beginn=$(date +%s)
  : > "$protokoll"
  wine_lauf "$protokoll" "$INSTALLER" /S || status=$?
  timeout "$WINE_FRIST" wineserver -w || true
  if [ "$status" != 0 ]; then
    local hinweis=""
    # Debian's wine runs 64-bit programs only, unless wine32 (i386) is installed as well.
    [ "$(pe_bits "$INSTALLER")" = 32 ] && hinweis=" Der Installer ist ein 32-Bit-Programm: im NSIS-Skript „Target amd64-unicode“ setzen oder wine32:i386 installieren."
    abbruch "Prüfung Installer: „$(basename "$INSTALLER") /S“ endete mit $(status_text "$status") (Protokoll: $protokoll).$hinweis"
  fi
  local windows unix
  windows=$(wine cmd /c echo "$WINDOWS_INSTALLATIONSORDNER" 2>> "$protokoll" | tr -d '\r')
  unix=$(winepath -u "$windows" 2>> "$protokoll" | tr -d '\r')
  echo "Installationsordner: $windows = $unix" >> "$protokoll"
  [ -n "$unix" ] && [ -f "$unix/vardelo.exe" ] \
    || abbruch "Prüfung Installer: nach der Installation fehlt „$windows\\vardelo.exe“ (Protokoll: $protokoll)."
  INSTALLIERT=$unix
  INSTALLIERT_WINDOWS=$windows
  schritt "Prüfung: Installer still installiert nach $windows ($(( $(date +%s) - beginn )) s)"
}

# Unpacks the portable zip; PORTABEL becomes the folder holding its vardelo.exe.
zip_auspacken() {
  local ziel=$1 protokoll=$PROTOKOLLE/pruefung-zip.log
  rm -rf "$ziel"
  "$PRUEF_PYTHON" -m zipfile -e "$ZIP" "$ziel" > "$protokoll" 2>&1 \
    || abbruch "Prüfung Zip: „$ZIP“ lässt sich nicht auspacken (Protokoll: $protokoll)."
  local gefunden
  gefunden=$(find "$ziel" -maxdepth 2 -iname vardelo.exe)
  [ "$(printf '%s' "$gefunden" | grep -c .)" = 1 ] \
    || abbruch "Prüfung Zip: „$ZIP“ enthält nicht genau ein vardelo.exe (gefunden: ${gefunden:-keins})."
  PORTABEL=$(dirname "$gefunden")
  schritt "Prüfung: Zip ausgepackt nach $PORTABEL"
}

# vardelo.exe --selbsttest FILE must end with 0 and write exactly "OK\n" (as scripts/test).
selbsttest_pruefen() {
  local name=$1 programm=$2
  local protokoll=$PROTOKOLLE/pruefung-selbsttest-$name.log
  local ergebnis=$LAUFWERK_C/selbsttest-$name.txt
  local beginn status=0
  beginn=$(date +%s)
  rm -f "$ergebnis"
  : > "$protokoll"
  wine_lauf "$protokoll" "$programm" --selbsttest "$(laufwerk_c_pfad "$ergebnis")" || status=$?
  if [ "$status" != 0 ] || ! printf 'OK\n' | cmp -s - "$ergebnis"; then
    {
      echo "Exit-Code $status; $ergebnis:"
      if [ -f "$ergebnis" ]; then od -c "$ergebnis" | head -20; else echo "(keine Ergebnisdatei)"; fi
    } >> "$protokoll"
    local inhalt="keine Ergebnisdatei"
    [ -f "$ergebnis" ] && inhalt="„$(head -c 300 "$ergebnis" | tr '\n\r' '  ')“"
    abbruch "Prüfung Selbsttest ($name): $(status_text "$status"), Ergebnis $inhalt (Protokoll: $protokoll)."
  fi
  schritt "Prüfung: Selbsttest $name OK ($(( $(date +%s) - beginn )) s)"
}

# Every statement file of tests/daten through vardelo --pruefen, on Linux and under Wine; each
# side keeps per file the path it was given, the exit code and the standard output.
dateien_pruefen() {
  local linux=$1 windows=$2 ziel=$3
  local protokoll=$PROTOKOLLE/pruefung-json.log beginn
  beginn=$(date +%s)
  rm -rf "$ziel"
  mkdir -p "$ziel/linux" "$ziel/windows"
  : > "$protokoll"
  local dateien=() datei
  while IFS= read -r -d '' datei; do dateien+=("$datei"); done \
    < <(find "$QUELLTEXT/tests/daten" -type f ! -name '*.db' -print0 | sort -z)
  [ ${#dateien[@]} -gt 0 ] || abbruch "Prüfung JSON: in $QUELLTEXT/tests/daten liegen keine Abrechnungsdateien."
  for datei in "${dateien[@]}"; do
    local relativ=${datei#"$QUELLTEXT/tests/daten/"}
    local name=${relativ//\//__}.ergebnis
    local status=0 wpfad
    echo "== $relativ" >> "$protokoll"
    "$linux" --pruefen "$datei" > "$ziel/linux/ausgabe" 2>> "$protokoll" || status=$?
    { printf 'pfad: %s\nstatus: %s\n' "$datei" "$status"; cat "$ziel/linux/ausgabe"; } > "$ziel/linux/$name"
    status=0
    wpfad=$(windows_pfad "$datei")
    timeout -k 10 "$WINE_FRIST" wine "$windows" --pruefen "$wpfad" \
      > "$ziel/windows/ausgabe" 2>> "$protokoll" || status=$?
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
      echo "(nach $WINE_FRIST s abgebrochen)" >> "$protokoll"
      wineserver -k > /dev/null 2>&1 || true
    fi
    { printf 'pfad: %s\nstatus: %s\n' "$wpfad" "$status"; cat "$ziel/windows/ausgabe"; } > "$ziel/windows/$name"
  done
  rm -f "$ziel/linux/ausgabe" "$ziel/windows/ausgabe"
  local vergleich=$PROTOKOLLE/pruefung-json-vergleich.log
  "$PRUEF_PYTHON" "$QUELLTEXT/scripts/windows.d/vergleichen.py" json "$ziel/linux" "$ziel/windows" > "$vergleich" 2>&1 \
    || abbruch "Prüfung JSON: „vardelo --pruefen“ gibt unter Windows anderes aus als unter Linux. $(tail -1 "$vergleich") Die erste: $(head -1 "$vergleich") (Protokoll: $vergleich, Ausgaben: $ziel)."
  schritt "Prüfung: $(tail -1 "$vergleich") ($(( $(date +%s) - beginn )) s)"
}

# The console companion through cmd as a user types it: `vardelo --pruefen FILE` in a batch file
# (cmd finds vardelo.com before vardelo.exe on the PATH), each file's output redirected and
# %ERRORLEVEL% written after it.  Output and exit code must be the Linux program's, which
# dateien_pruefen left in json/linux.
konsole_pruefen() {
  local json=$1 ziel=$2
  local protokoll=$PROTOKOLLE/pruefung-konsole.log beginn
  local windows_ziel=$LAUFWERK_C/konsole
  beginn=$(date +%s)
  rm -rf "$ziel" "$windows_ziel"
  mkdir -p "$ziel" "$windows_ziel"
  : > "$protokoll"
  [ -f "$INSTALLIERT/vardelo.com" ] || abbruch "Prüfung Konsole: „vardelo.com“ fehlt neben vardelo.exe."
  # Both kinds of result must be among the files, else the exit code proves nothing.
  grep -qx 'status: 0' "$json"/linux/*.ergebnis && grep -qvx 'status: 0' <(grep -h '^status:' "$json"/linux/*.ergebnis) \
    || abbruch "Prüfung Konsole: unter tests/daten fehlen Dateien mit Exit-Code 0 oder mit einem anderen."
  local stapel=$windows_ziel/pruefen.cmd ergebnis nummer=0
  {
    printf '@echo off\r\n'
    printf 'set "PATH=%s;%%PATH%%"\r\n' "$INSTALLIERT_WINDOWS"
  } > "$stapel"
  local -a namen=()
  for ergebnis in "$json"/linux/*.ergebnis; do
    nummer=$(( nummer + 1 ))
    local datei
    datei=$(sed -n '1s/^pfad: //p' "$ergebnis")
    printf 'vardelo --pruefen "%s" > "%s"\r\n' "$(windows_pfad "$datei")" "$(laufwerk_c_pfad "$windows_ziel/$nummer.txt")" >> "$stapel"
    printf '>"%s" echo %%ERRORLEVEL%%\r\n' "$(laufwerk_c_pfad "$windows_ziel/$nummer.status")" >> "$stapel"
    namen[nummer]=$(basename "$ergebnis")
  done
  local status=0
  wine_lauf "$protokoll" cmd /c "$(laufwerk_c_pfad "$stapel")" || status=$?
  [ "$status" = 0 ] || abbruch "Prüfung Konsole: cmd endete mit $(status_text "$status") (Protokoll: $protokoll)."
  mkdir -p "$ziel/windows"
  local i
  for i in $(seq "$nummer"); do
    [ -f "$windows_ziel/$i.status" ] || abbruch "Prüfung Konsole: für ${namen[i]} kam kein Exit-Code (Protokoll: $protokoll)."
    {
      printf 'pfad: %s\nstatus: %s\n' "$(windows_pfad "$(sed -n '1s/^pfad: //p' "$json/linux/${namen[i]}")")" \
        "$(tr -d '\r ' < "$windows_ziel/$i.status")"
      cat "$windows_ziel/$i.txt"
    } > "$ziel/windows/${namen[i]}"
  done
  local vergleich=$PROTOKOLLE/pruefung-konsole-vergleich.log
  "$PRUEF_PYTHON" "$QUELLTEXT/scripts/windows.d/vergleichen.py" json "$json/linux" "$ziel/windows" > "$vergleich" 2>&1 \
    || abbruch "Prüfung Konsole: „vardelo --pruefen“ über cmd und vardelo.com gibt anderes aus oder einen anderen Exit-Code als unter Linux. $(tail -1 "$vergleich") Die erste: $(head -1 "$vergleich") (Protokoll: $vergleich, Ausgaben: $ziel)."
  schritt "Prüfung: vardelo.com über cmd /c – $(tail -1 "$vergleich"), Exit-Codes in %ERRORLEVEL% ($(( $(date +%s) - beginn )) s)"
}

# The demo database exported by both builds' vardelo_exportieren, each from its own copy: the
# Linux side under ziel, the Windows side on drive C:.
export_pruefen() {
  local linux_bau=$1 windows=$2 ziel=$3
  local protokoll=$PROTOKOLLE/pruefung-export.log beginn status
  local windows_ziel=$LAUFWERK_C/export
  beginn=$(date +%s)
  rm -rf "$ziel" "$windows_ziel"
  mkdir -p "$ziel" "$windows_ziel"
  : > "$protokoll"
  "$QUELLTEXT/scripts/demo_daten" "$ziel/demo" "$linux_bau" >> "$protokoll" 2>&1 \
    && [ -f "$ziel/demo/provisionen.db" ] \
    || abbruch "Prüfung Export: die Demo-Datenbank konnte nicht angelegt werden (Protokoll: $protokoll)."
  cp "$ziel/demo/provisionen.db" "$ziel/provisionen.db"
  cp "$ziel/demo/provisionen.db" "$windows_ziel/provisionen.db"

  echo "== Linux" >> "$protokoll"
  status=0
  "$linux_bau/vardelo_exportieren" "$ziel/provisionen.db" "$ziel/xlsx" >> "$protokoll" 2>&1 || status=$?
  [ "$status" = 0 ] \
    || abbruch "Prüfung Export: vardelo_exportieren unter Linux endete mit Exit-Code $status (Protokoll: $protokoll)."
  echo "== Windows" >> "$protokoll"
  status=0
  # A DLL missing beside the tool comes from the installed program: the one that ships.
  WINEPATH=$(windows_pfad "$INSTALLIERT") \
    wine_lauf "$protokoll" "$windows" "$(laufwerk_c_pfad "$windows_ziel/provisionen.db")" \
    "$(laufwerk_c_pfad "$windows_ziel/xlsx")" || status=$?
  [ "$status" = 0 ] \
    || abbruch "Prüfung Export: vardelo_exportieren.exe unter Wine endete mit $(status_text "$status") (Protokoll: $protokoll)."

  local vergleich=$PROTOKOLLE/pruefung-export-vergleich.log
  "$PRUEF_PYTHON" "$QUELLTEXT/scripts/windows.d/vergleichen.py" xlsx "$ziel/xlsx" "$windows_ziel/xlsx" > "$vergleich" 2>&1 \
    || abbruch "Prüfung Export: die Arbeitsmappen von Windows weichen von denen unter Linux ab. $(tail -1 "$vergleich") Die erste: $(head -1 "$vergleich") (Protokoll: $vergleich, Mappen: $ziel/xlsx und $windows_ziel/xlsx)."
  schritt "Prüfung: Export – $(tail -1 "$vergleich") ($(( $(date +%s) - beginn )) s)"
}

# A Gutschrift of the demo month (export_pruefen wrote them) with the EN 16931 example invoice,
# made into a ZUGFeRD PDF by both builds' vardelo_zugferd: the same zlib and qpdf give the same
# bytes, so Windows must write exactly what Linux writes.  qpdf checks the Windows file and takes
# the invoice out again; a file that is no PDF is refused under Windows too, with exit code 1.
zugferd_pruefen() {
  local linux_bau=$1 windows=$2 gutschriften=$3 ziel=$4
  local protokoll=$PROTOKOLLE/pruefung-zugferd.log beginn status
  local windows_ziel=$LAUFWERK_C/zugferd
  local xml=$QUELLTEXT/tests/erechnung/beispiele/en16931-beispiel.xml
  beginn=$(date +%s)
  rm -rf "$ziel" "$windows_ziel"
  mkdir -p "$ziel" "$windows_ziel"
  : > "$protokoll"
  local pdf
  # A Gutschrift proper (its file name begins with its number), not a dealer's plain statement.
  pdf=$(find "$gutschriften" -maxdepth 1 -name '*GS-*.pdf' -print | sort | head -1)
  [ -n "$pdf" ] || abbruch "Prüfung ZUGFeRD: in „$gutschriften“ liegt keine Gutschrift als PDF (Protokoll: $protokoll)."
  command -v qpdf > /dev/null || abbruch "Für die Prüfung fehlt qpdf (Debian: qpdf)."
  cp "$pdf" "$windows_ziel/gutschrift.pdf"
  cp "$xml" "$windows_ziel/factur-x.xml"
  echo "== $pdf" >> "$protokoll"

  status=0
  "$linux_bau/vardelo_zugferd" "$pdf" "$xml" "$ziel/linux.pdf" >> "$protokoll" 2>&1 || status=$?
  [ "$status" = 0 ] \
    || abbruch "Prüfung ZUGFeRD: vardelo_zugferd unter Linux endete mit Exit-Code $status (Protokoll: $protokoll)."
  status=0
  WINEPATH=$(windows_pfad "$INSTALLIERT") \
    wine_lauf "$protokoll" "$windows" "$(laufwerk_c_pfad "$windows_ziel/gutschrift.pdf")" \
    "$(laufwerk_c_pfad "$windows_ziel/factur-x.xml")" "$(laufwerk_c_pfad "$windows_ziel/zugferd.pdf")" || status=$?
  [ "$status" = 0 ] \
    || abbruch "Prüfung ZUGFeRD: vardelo_zugferd.exe unter Wine endete mit $(status_text "$status") (Protokoll: $protokoll)."
  cmp "$ziel/linux.pdf" "$windows_ziel/zugferd.pdf" >> "$protokoll" 2>&1 \
    || abbruch "Prüfung ZUGFeRD: das PDF von Windows weicht von dem unter Linux ab (Protokoll: $protokoll, Dateien: $ziel/linux.pdf und $windows_ziel/zugferd.pdf)."
  qpdf --check "$windows_ziel/zugferd.pdf" >> "$protokoll" 2>&1 \
    || abbruch "Prüfung ZUGFeRD: qpdf findet Fehler im PDF von Windows (Protokoll: $protokoll)."
  qpdf --show-attachment=factur-x.xml "$windows_ziel/zugferd.pdf" > "$ziel/factur-x.xml" 2>> "$protokoll" \
    && cmp "$ziel/factur-x.xml" "$xml" >> "$protokoll" 2>&1 \
    || abbruch "Prüfung ZUGFeRD: die eingebettete Rechnung ist nicht die gegebene (Protokoll: $protokoll)."

  # qpdf's exceptions cross the static library under Windows as well: a German message, exit 1.
  printf 'Gutschrift\n' > "$windows_ziel/kein.pdf"
  status=0
  WINEPATH=$(windows_pfad "$INSTALLIERT") \
    wine_lauf "$protokoll" "$windows" "$(laufwerk_c_pfad "$windows_ziel/kein.pdf")" \
    "$(laufwerk_c_pfad "$windows_ziel/factur-x.xml")" "$(laufwerk_c_pfad "$windows_ziel/kein-zugferd.pdf")" || status=$?
  [ "$status" = 1 ] && [ ! -e "$windows_ziel/kein-zugferd.pdf" ] \
    && grep -q "Das PDF der Gutschrift konnte nicht gelesen werden" "$protokoll" \
    || abbruch "Prüfung ZUGFeRD: ein kaputtes PDF gab unter Wine $(status_text "$status") statt der Meldung mit Exit-Code 1 (Protokoll: $protokoll)."
  schritt "Prüfung: ZUGFeRD-PDF von Windows gleicht dem von Linux Byte für Byte ($(( $(date +%s) - beginn )) s)"
}
