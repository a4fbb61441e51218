#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: exactly the program, its
# desktop entry, its AppStream data and its icons; both validated; and the installed program's
# self-check, run outside the source and build folders with a fresh home, must say "OK".
# Usage: installation_pruefen.sh CMAKE BUILD-ORDNER
set -uo pipefail

cmake_programm=$1
build=$2
app_id=de.vardelo.Vardelo

fehler() {
  echo "FEHLER: $*" >&2
  exit 1
}

# A missing validator is a failure, not a pass: scripts/setup installs both.
command -v desktop-file-validate >/dev/null || fehler "desktop-file-validate fehlt (Paket desktop-file-utils)"
command -v appstreamcli >/dev/null || fehler "appstreamcli fehlt (Paket appstream)"
command -v convert >/dev/null && command -v compare >/dev/null || fehler "convert oder compare fehlt (Paket imagemagick)"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vardelo-installation-XXXXXX") || fehler "kein temporärer Ordner"
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

"$cmake_programm" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fehler "cmake --install ist fehlgeschlagen"; }

# Exactly these files, so no test or benchmark program slips in.
erwartet="bin/vardelo
lib/vardelo/vardelo_fenster.so
share/applications/$app_id.desktop
share/metainfo/$app_id.metainfo.xml"
for n in 16 32 48 64 128 256; do
  erwartet+=$'\n'"share/icons/hicolor/${n}x${n}/apps/$app_id.png"
done
erwartet=$(sort <<<"$erwartet")
installiert=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$installiert" != "$erwartet" ]; then
  diff <(echo "$erwartet") <(echo "$installiert") >&2
  fehler "installierte Dateien weichen ab (< erwartet, > installiert)"
fi

# Each icon is a PNG of its folder's size (width and height from the IHDR chunk).
for n in 16 32 48 64 128 256; do
  datei=$prefix/share/icons/hicolor/${n}x${n}/apps/$app_id.png
  kopf=$(od -An -tx1 -j0 -N24 "$datei" | tr -d ' \n')
  [ "${kopf:0:16}" = "89504e470d0a1a0a" ] || fehler "$datei ist kein PNG"
  breite=$((16#${kopf:32:8}))
  hoehe=$((16#${kopf:40:8}))
  [ "$breite" -eq "$n" ] && [ "$hoehe" -eq "$n" ] || fehler "$datei ist ${breite}x${hoehe} statt ${n}x${n}"
done

# The larger icons are the 16-pixel one with every pixel made a square block: no smoothing.
klein=$prefix/share/icons/hicolor/16x16/apps/$app_id.png
for n in 32 48 64 128 256; do
  convert "$klein" -sample "${n}x${n}" "$tmp/vergroessert.png" || fehler "convert ist fehlgeschlagen"
  abweichend=$(compare -metric AE "$tmp/vergroessert.png" \
    "$prefix/share/icons/hicolor/${n}x${n}/apps/$app_id.png" null: 2>&1)
  [ "$abweichend" = "0" ] || fehler "Symbol ${n}x${n} ist keine pixelgenaue Vergrößerung des 16er ($abweichend)"
done

desktop-file-validate "$prefix/share/applications/$app_id.desktop" ||
  fehler "desktop-file-validate beanstandet den Desktop-Eintrag"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fehler "appstreamcli beanstandet die Metainfo"

# The self-check of the installed program, far from the source and build folders.
mkdir -p "$tmp/home" "$tmp/arbeit" "$tmp/temp" "$tmp/laufzeit"
chmod 700 "$tmp/laufzeit"
status=0
(cd "$tmp/arbeit" && env -u VARDELO_HOME HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
  XDG_RUNTIME_DIR="$tmp/laufzeit" TMPDIR="$tmp/temp" QT_QPA_PLATFORM=offscreen "$prefix/bin/vardelo" --selbsttest "$tmp/ergebnis.txt") || status=$?
if [ "$status" -ne 0 ] || ! printf 'OK\n' | cmp -s - "$tmp/ergebnis.txt"; then
  echo "Ergebnis des Selbsttests:" >&2
  cat "$tmp/ergebnis.txt" >&2 2>/dev/null || echo "(keine Ergebnisdatei)" >&2
  fehler "Selbsttest des installierten Programms fehlgeschlagen (Exit-Code $status)"
fi
echo "Installation geprüft: Dateien, Desktop-Eintrag, Metainfo, Selbsttest OK"
