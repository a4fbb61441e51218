#!/usr/bin/env python3
"""Sets the time stamps of Windows programs and libraries (PE files) to a given time
(SOURCE_DATE_EPOCH), so that two builds from one commit give the same bytes: the one in the COFF
header and the one in the export directory, both of which the linker sets to the time of linking,
and that of the resource directory.  Then the image's checksum is computed afresh.

    pe_zeitstempel.py ZEIT DATEI...
"""
import struct
import sys

# Data directories that carry a time stamp 4 bytes into their table: export, resource.
VERZEICHNISSE_MIT_ZEIT = (0, 2)


def datei_offset(abschnitte, rva):
    # Only in a section with contents in the file (a symbol file keeps the table without them).
    for virtuell, groesse, roh in abschnitte:
        if roh and virtuell <= rva < virtuell + groesse:
            return roh + (rva - virtuell)
    return None


def pruefsumme(daten, feld):
    summe = 0
    for i in range(0, len(daten) - len(daten) % 2, 2):
        if feld <= i < feld + 4:
            continue
        summe += daten[i] | (daten[i + 1] << 8)
        summe = (summe & 0xFFFF) + (summe >> 16)
    if len(daten) % 2:
        summe += daten[-1]
        summe = (summe & 0xFFFF) + (summe >> 16)
    summe = (summe & 0xFFFF) + (summe >> 16)
    return (summe + len(daten)) & 0xFFFFFFFF


def setzen(datei, zeit):
    with open(datei, "rb") as f:
        daten = bytearray(f.read())
    if daten[:2] != b"MZ":
        raise SystemExit(f"{datei}: kein Windows-Programm (MZ fehlt)")
    pe = struct.unpack_from("<I", daten, 0x3C)[0]
    if daten[pe:pe + 4] != b"PE\0\0":
        raise SystemExit(f"{datei}: kein PE-Kopf")
    coff = pe + 4
    anzahl, = struct.unpack_from("<H", daten, coff + 2)
    optional_groesse, = struct.unpack_from("<H", daten, coff + 16)
    struct.pack_into("<I", daten, coff + 4, zeit)
    optional = coff + 20
    magie, = struct.unpack_from("<H", daten, optional)
    verzeichnisse = optional + (112 if magie == 0x20B else 96)
    abschnitte = []
    tabelle = optional + optional_groesse
    for i in range(anzahl):
        eintrag = tabelle + 40 * i
        virtuelle_groesse, virtuell, roh_groesse, roh = struct.unpack_from("<IIII", daten, eintrag + 8)
        abschnitte.append((virtuell, min(virtuelle_groesse, roh_groesse) if virtuelle_groesse else roh_groesse, roh))
    verzeichnis_anzahl, = struct.unpack_from("<I", daten, verzeichnisse - 4)
    for nr in VERZEICHNISSE_MIT_ZEIT:
        if nr >= verzeichnis_anzahl:
            continue
        rva, groesse = struct.unpack_from("<II", daten, verzeichnisse + 8 * nr)
        ort = datei_offset(abschnitte, rva) if rva and groesse else None
        if ort is not None and ort + 8 <= len(daten):
            struct.pack_into("<I", daten, ort + 4, zeit)
    feld = optional + 64
    struct.pack_into("<I", daten, feld, pruefsumme(daten, feld))
    with open(datei, "wb") as f:
        f.write(daten)


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    zeit = int(sys.argv[1])
    for datei in sys.argv[2:]:
        setzen(datei, zeit)


if __name__ == "__main__":
    main()
