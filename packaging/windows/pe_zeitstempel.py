#!/usr/bin/env python3
"""Sets the time stamp in the COFF header of Windows programs and libraries (PE files) to a given
time (SOURCE_DATE_EPOCH), so that two builds from one commit give the same bytes.  The linker
writes the time of linking there; the packages would differ in nothing else.

    pe_zeitstempel.py ZEIT DATEI...
"""
import struct
import sys


def setzen(datei, zeit):
    with open(datei, "r+b") as f:
        kopf = f.read(64)
        if kopf[:2] != b"MZ":
            raise SystemExit(f"{datei}: kein Windows-Programm (MZ fehlt)")
        pe = struct.unpack_from("<I", kopf, 0x3C)[0]
        f.seek(pe)
        if f.read(4) != b"PE\0\0":
            raise SystemExit(f"{datei}: kein PE-Kopf")
        # Machine (2 bytes) and number of sections (2 bytes), then the time stamp.
        f.seek(pe + 8)
        f.write(struct.pack("<I", zeit))


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    zeit = int(sys.argv[1])
    for datei in sys.argv[2:]:
        setzen(datei, zeit)


if __name__ == "__main__":
    main()
