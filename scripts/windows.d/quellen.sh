# Debian's source packages for the Windows build, fetched with apt-get source through an apt
# configuration of our own (its own sources list, package lists and cache under $CACHE/apt), so
# that the machine's apt configuration stays as it was.  Sourced by scripts/windows.

APT_ORDNER="$CACHE/apt"

apt_eigen() { apt_werkzeug apt-get -q "$@"; }
apt_cache_eigen() { apt_werkzeug apt-cache "$@"; }
apt_werkzeug() {
  local werkzeug=$1; shift
  "$werkzeug" \
    -o Dir::Etc::SourceList="$APT_ORDNER/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$APT_ORDNER/lists" -o Dir::Cache="$APT_ORDNER/cache" \
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root "$@"
}

# Reads the source lists once per run (a day-old copy is kept; the fetch is a few seconds).
quellen_vorbereiten() {
  mkdir -p "$APT_ORDNER/lists/partial" "$APT_ORDNER/cache/archives/partial"
  rm -f "$APT_ORDNER"/version-*
  local schluessel=/usr/share/keyrings/debian-archive-keyring.gpg
  cat > "$APT_ORDNER/sources.list" <<LISTE
deb-src [signed-by=$schluessel] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$schluessel] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$schluessel] http://deb.debian.org/debian-security bookworm-security main
LISTE
  if [ -z "$(find "$APT_ORDNER/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null)" ]; then
    schritt "Quellpaketlisten lesen"
    apt_eigen update > "$PROTOKOLLE/apt-update.log" 2>&1 \
      || abbruch "Die Quellpaketlisten von Debian konnten nicht gelesen werden (Protokoll: $PROTOKOLLE/apt-update.log)."
  fi
}

# The version to build: the newest in the lists whose files the mirror serves.  Debian's
# security archive lists its newest sources before every mirror holds them; then the newest
# fetchable version is built, and the script says so (the note lands in the build log).
quellversion() {
  local versionen v gemerkt="$APT_ORDNER/version-$1"
  # Asked once per run (quellen_vorbereiten clears the notes).
  if [ -s "$gemerkt" ]; then cat "$gemerkt"; return 0; fi
  versionen=$(apt_cache_eigen showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -rV | uniq)
  [ -n "$versionen" ] || abbruch "Das Quellpaket „$1“ ist in den Debian-Quellen nicht zu finden."
  for v in $versionen; do
    if quelle_abrufbar "$1" "$v"; then
      if [ "$v" != "$(head -1 <<< "$versionen")" ]; then
        printf 'Hinweis: %s %s ist beim Spiegel nicht abrufbar; gebaut wird %s.\n' \
          "$1" "$(head -1 <<< "$versionen")" "$v" >&2
      fi
      printf '%s\n' "$v" | tee "$gemerkt"
      return 0
    fi
  done
  abbruch "Keine Version des Quellpakets „$1“ ist beim Debian-Spiegel abrufbar ($(tr '\n' ' ' <<< "$versionen"))."
}

# Whether the mirror serves every file of the source package $1 at version $2.
quelle_abrufbar() {
  local uris uri
  uris=$(apt_eigen source --print-uris "$1=$2" 2>/dev/null | sed -n "s/^'\([^']*\)'.*/\1/p")
  [ -n "$uris" ] || return 1
  for uri in $uris; do
    curl -sfI --max-time 30 "$uri" > /dev/null || return 1
  done
}

# Fetches and unpacks (with Debian's patches) the source package $1 at version $2 into
# $CACHE/quellen/$1-$2 unless it is there; prints that folder.  A half-unpacked folder from an
# interrupted run is thrown away, never used.
quelle_holen() {
  local paket=$1 version=$2
  local ziel="$CACHE/quellen/$paket-$version"
  if [ ! -f "$ziel/.vollstaendig" ]; then
    schritt "Quellpaket $paket $version holen" >&2
    local arbeit="$CACHE/quellen/.holen-$paket"
    rm -rf "$arbeit" "$ziel"
    mkdir -p "$arbeit"
    ( cd "$arbeit" && apt_eigen source --download-only "$paket=$version" ) \
      > "$PROTOKOLLE/quelle-$paket.log" 2>&1 \
      || abbruch "Das Quellpaket „$paket“ konnte nicht geholt werden (Protokoll: $PROTOKOLLE/quelle-$paket.log)."
    ( cd "$arbeit" && dpkg-source --no-check -x ./*.dsc "$ziel" ) \
      >> "$PROTOKOLLE/quelle-$paket.log" 2>&1 \
      || abbruch "Das Quellpaket „$paket“ konnte nicht entpackt werden (Protokoll: $PROTOKOLLE/quelle-$paket.log)."
    rm -rf "$arbeit"
    touch "$ziel/.vollstaendig"
  fi
  printf '%s\n' "$ziel"
}
