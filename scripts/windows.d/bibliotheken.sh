# The libraries of the Windows program besides Qt, cross-built with MinGW-w64 from Debian's
# source packages into one prefix: zlib, SQLite, Expat, libzip, libxlsxwriter, fmt, SQLiteCpp,
# nlohmann-json, and libjpeg-turbo with qpdf for the ZUGFeRD PDF.  All static, so that the
# program carries no DLLs but Qt's and MinGW's.  The prefix has CMake configs for find_package and, in lib/pkgconfig, .pc files for libzip,
# xlsxwriter and libqpdf (PKG_CONFIG_LIBDIR=<prefix>/lib/pkgconfig).  Sourced by scripts/windows.

BIBLIOTHEKEN_PAKETE=(zlib sqlite3 expat libzip libxlsxwriter fmtlib sqlitecpp nlohmann-json3 libjpeg-turbo qpdf)

# SQLite with Debian's options (debian/rules and its configure flags), so that the database
# behaves on Windows as on Linux.  SQLiteCpp needs the column metadata.
SQLITE_OPTIONEN=(
  SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA
  SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_FTS4 SQLITE_ENABLE_FTS5
  SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1 SQLITE_ENABLE_UNLOCK_NOTIFY
  SQLITE_OMIT_LOOKASIDE=1 SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ALLOW_ROWID_IN_VIEW
  SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 SQLITE_ENABLE_LOAD_EXTENSION SQLITE_ENABLE_JSON1
  SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_THREADSAFE=1 SQLITE_ENABLE_FTS3_TOKENIZER=1
  SQLITE_USE_URI=1 SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_ENABLE_PREUPDATE_HOOK
  SQLITE_ENABLE_SESSION SQLITE_ENABLE_STMTVTAB SQLITE_MAX_VARIABLE_NUMBER=250000
)

bibliotheken_versionen() {
  local paket version
  for paket in "${BIBLIOTHEKEN_PAKETE[@]}"; do
    version=$(quellversion "$paket") || return 1
    printf '%s %s\n' "$paket" "$version"
  done
}

bibliotheken_bauen() {
  # Read by the steps below: they build against bib_neu and install into it, for bib_ziel.
  local bib_ziel=$1
  local bib_neu="$1.neu"
  local -A quellen
  local paket version
  for paket in "${BIBLIOTHEKEN_PAKETE[@]}"; do
    version=$(quellversion "$paket") || exit 1
    quellen[$paket]=$(quelle_holen "$paket" "$version") || exit 1
  done
  rm -rf "$bib_neu"
  mkdir -p "$bib_neu" "$CACHE/bau"

  bib_zlib "${quellen[zlib]}"
  bib_sqlite "${quellen[sqlite3]}"
  # zlib by path: a MinGW zlib of Debian's (libz-mingw-w64-dev) would come first otherwise.
  local zlib=(-DZLIB_INCLUDE_DIR="$bib_neu/include" -DZLIB_LIBRARY="$bib_neu/lib/libz.a")

  bib_anfang Expat
  bib_cmake_konfigurieren Expat "${quellen[expat]}/expat" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF
  # Debian's security patches test "#if XML_DTD == 1", as its configure defines it; CMake's
  # header defines XML_DTD empty.
  bib_laufen Expat sed -i -e 's/^#define XML_DTD$/#define XML_DTD 1/' -e 's/^#define XML_NS$/#define XML_NS 1/' \
    "$CACHE/bau/expat/expat_config.h"
  bib_cmake_bauen Expat

  bib_anfang libzip
  bib_cmake libzip "${quellen[libzip]}" "${zlib[@]}" \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # Static only: what the library needs (zlib, advapi32) belongs to every link, not only to
  # pkg-config --static.
  local pc="$bib_neu/lib/pkgconfig/libzip.pc" privat
  privat=$(sed -n 's/^Libs\.private://p' "$pc")
  sed -i -e '/^Libs\.private:/d' -e "s|^Libs:.*|&$privat|" "$pc"

  # Debian's source still has libxlsxwriter's own minizip (Debian's package takes zlib's).
  bib_anfang libxlsxwriter
  bib_cmake libxlsxwriter "${quellen[libxlsxwriter]}" "${zlib[@]}" \
    -DUSE_SYSTEM_MINIZIP=OFF -DUSE_OPENSSL_MD5=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF

  bib_anfang fmt
  bib_cmake fmt "${quellen[fmtlib]}" -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON

  bib_anfang SQLiteCpp
  bib_cmake SQLiteCpp "${quellen[sqlitecpp]}" \
    -DSQLITECPP_INTERNAL_SQLITE=OFF -DSQLITECPP_BUILD_TESTS=OFF -DSQLITECPP_BUILD_EXAMPLES=OFF \
    -DSQLITECPP_RUN_CPPLINT=OFF -DSQLITECPP_RUN_CPPCHECK=OFF -DSQLITECPP_RUN_DOXYGEN=OFF

  bib_anfang nlohmann-json
  bib_cmake nlohmann-json "${quellen[nlohmann-json3]}" \
    -DJSON_BuildTests=OFF -DBUILD_TESTING=OFF -DJSON_Install=ON

  # qpdf reads and writes JPEG streams through libjpeg (the v6b interface, as Debian's); without
  # SIMD, which would need nasm.
  bib_anfang libjpeg
  bib_cmake libjpeg "${quellen[libjpeg-turbo]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JAVA=OFF
  bib_qpdf "${quellen[qpdf]}"

  # One folder for pkg-config; nothing may point into the folder that is renamed below.
  if [ -d "$bib_neu/share/pkgconfig" ]; then
    mv "$bib_neu"/share/pkgconfig/*.pc "$bib_neu/lib/pkgconfig/"
    rmdir "$bib_neu/share/pkgconfig"
  fi
  local verweise
  verweise=$(grep -rlIF -- "$bib_neu" "$bib_neu" || true)
  [ -z "$verweise" ] || abbruch "Bibliotheken installieren ist fehlgeschlagen: diese Dateien nennen den vorläufigen Ordner $bib_neu: $verweise"

  touch "$bib_neu/.vollstaendig"
  rm -rf "$bib_ziel"
  mv "$bib_neu" "$bib_ziel"
}

# Announces library $1 and starts its log.
bib_anfang() {
  schritt "$1 bauen"
  : > "$(bib_protokoll "$1")"
}

bib_protokoll() { printf '%s/%s.log\n' "$PROTOKOLLE" "${1,,}"; }

# Runs a command of library $1's build into its log; a failure ends the run.
bib_laufen() {
  local name=$1; shift
  local protokoll
  protokoll=$(bib_protokoll "$name")
  "$@" >> "$protokoll" 2>&1 || abbruch "$name bauen ist fehlgeschlagen (Protokoll: $protokoll)."
}

bib_im_ordner() { local ordner=$1; shift; ( cd "$ordner" && "$@" ); }

# Configures, builds and installs the CMake project $2 for library $1 (further arguments: its
# options) in a fresh build folder.  The files name the final prefix; they go into the new one.
bib_cmake() {
  bib_cmake_konfigurieren "$@"
  bib_cmake_bauen "$1"
}

bib_cmake_konfigurieren() {
  local name=$1 quelle=$2; shift 2
  local bau="$CACHE/bau/${name,,}"
  rm -rf "$bau"
  bib_laufen "$name" cmake -G Ninja -S "$quelle" -B "$bau" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVARDELO_WINDOWS_PREFIX="$bib_neu" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$bib_ziel" -DBUILD_SHARED_LIBS=OFF "$@"
}

bib_cmake_bauen() {
  local bau="$CACHE/bau/${1,,}"
  bib_laufen "$1" nice cmake --build "$bau" --parallel "$JOBS"
  bib_laufen "$1" cmake --install "$bau" --prefix "$bib_neu"
}

# zlib's CMake build makes the DLL and the static library together, and the DLL's resource file
# is missing from Debian's source: only the static library is built, installed as libz.a (the
# name pkg-config's -lz and CMake's FindZLIB look for first).  A copy of the source, because its
# CMake build moves zconf.h aside in the source folder.
bib_zlib() {
  local quelle=$1
  local bau="$CACHE/bau/zlib"
  bib_anfang zlib
  rm -rf "$bau"
  mkdir -p "$bau"
  bib_laufen zlib cp -a "$quelle/." "$bau/quelle"
  bib_laufen zlib cmake -G Ninja -S "$bau/quelle" -B "$bau/bau" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$bib_ziel"
  bib_laufen zlib nice cmake --build "$bau/bau" --parallel "$JOBS" --target zlibstatic
  bib_laufen zlib install -D -m 644 "$bau/quelle/zlib.h" "$bau/bau/zconf.h" -t "$bib_neu/include"
  bib_laufen zlib install -D -m 644 "$bau/bau/libzlibstatic.a" "$bib_neu/lib/libz.a"
  bib_laufen zlib install -D -m 644 "$bau/bau/zlib.pc" -t "$bib_neu/lib/pkgconfig"
}

# qpdf's library only (not its programs, tests and examples), with its own crypto: no OpenSSL or
# GnuTLS in the program.  zlib and libjpeg by path: pkg-config is switched off, since the .pc
# files of the prefix name its final folder, which does not exist yet.  The library's .pc file
# lists zlib and libjpeg as private, for a shared libqpdf; linked statically, every link needs
# them, and the Windows crypto API for qpdf's random numbers.
bib_qpdf() {
  local quelle=$1
  local bau="$CACHE/bau/qpdf"
  bib_anfang qpdf
  # Its configure checks link with "Advapi32"; MinGW's import libraries are lower case, which a
  # case-sensitive file system tells apart: without a link under that name every check fails.
  local gross="$CACHE/bau/qpdf-advapi32"
  bib_laufen qpdf mkdir -p "$gross"
  bib_laufen qpdf ln -sf /usr/x86_64-w64-mingw32/lib/libadvapi32.a "$gross/libAdvapi32.a"
  bib_cmake_konfigurieren qpdf "$quelle" \
    -DCMAKE_EXE_LINKER_FLAGS="-L$gross" -DPKG_CONFIG_EXECUTABLE=/bin/false \
    -DZLIB_H_PATH="$bib_neu/include" -DZLIB_LIB_PATH="$bib_neu/lib/libz.a" \
    -DLIBJPEG_H_PATH="$bib_neu/include" -DLIBJPEG_LIB_PATH="$bib_neu/lib/libjpeg.a" \
    -DUSE_IMPLICIT_CRYPTO=OFF -DREQUIRE_CRYPTO_NATIVE=ON -DBUILD_STATIC_LIBS=ON \
    -DBUILD_DOC=OFF -DINSTALL_MANUAL=OFF -DINSTALL_EXAMPLES=OFF -DINSTALL_CMAKE_PACKAGE=OFF \
    -DINSTALL_PKGCONFIG=ON
  bib_laufen qpdf nice cmake --build "$bau" --parallel "$JOBS" --target libqpdf
  bib_laufen qpdf cmake --install "$bau" --prefix "$bib_neu" --component dev
  local pc="$bib_neu/lib/pkgconfig/libqpdf.pc"
  bib_laufen qpdf sed -i -e 's/^Requires\.private:/Requires:/' -e 's/^Libs:.*/& -ladvapi32/' "$pc"
  bib_laufen qpdf grep -q '^Requires: zlib, libjpeg$' "$pc"
}

# Debian's source is SQLite's source tree, not the amalgamation: the host's configure and make
# generate sqlite3.c (with tclsh), MinGW compiles it into libsqlite3.a, which CMake's
# FindSQLite3 finds.
bib_sqlite() {
  local quelle=$1
  local bau="$CACHE/bau/sqlite-quelle"
  bib_anfang SQLite
  command -v tclsh > /dev/null \
    || abbruch "SQLite bauen braucht tclsh (Debian-Paket „tcl“)."
  rm -rf "$bau"
  mkdir -p "$bau/amalgamation" "$bau/windows"
  bib_laufen SQLite bib_im_ordner "$bau/amalgamation" "$quelle/configure" --disable-tcl
  bib_laufen SQLite nice make -C "$bau/amalgamation" -j "$JOBS" sqlite3.c
  bib_laufen SQLite cp "$bau/amalgamation/sqlite3.c" "$bau/amalgamation/sqlite3.h" \
    "$quelle/src/sqlite3ext.h" "$bau/windows/"
  cat > "$bau/windows/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(sqlite3 C)
add_library(sqlite3 STATIC sqlite3.c)
target_compile_definitions(sqlite3 PRIVATE ${SQLITE_OPTIONEN[*]})
install(TARGETS sqlite3 ARCHIVE DESTINATION lib)
install(FILES sqlite3.h sqlite3ext.h DESTINATION include)
CMAKE
  bib_cmake SQLite "$bau/windows"
  local version
  version=$(cat "$quelle/VERSION")
  mkdir -p "$bib_neu/lib/pkgconfig"
  cat > "$bib_neu/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$bib_ziel
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
}
