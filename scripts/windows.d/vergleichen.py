#!/usr/bin/python3
"""Compares what the Linux program and the Windows program (under Wine) wrote for the same input.

  vergleichen.py json LINUX_ORDNER WINDOWS_ORDNER
      One file NAME.ergebnis per statement file on each side, as pruefen.sh writes it:
          pfad: <the path given to vardelo --pruefen>
          status: <exit code>
          <the standard output, byte for byte>
      Exit code and output must be the same byte for byte.  The only thing that may differ is the
      path of the statement file itself (/work/… against Z:\\work\\…), wherever an output names
      it: both sides' own paths, and their folders, are replaced by one placeholder first.

  vergleichen.py xlsx LINUX_ORDNER WINDOWS_ORDNER
      The same workbooks (*.xlsx) on both sides; compared with openpyxl: sheet names, every
      cell's value, number format and bold font, merged ranges, column widths, row heights,
      frozen panes and the print settings.

Prints one German line per difference and exits 1 if there is any (or nothing to compare), 0
with a summary line otherwise; 2 for a wrong call.
"""

import sys
from pathlib import Path

# At most this many differing cells are named per sheet; the rest are counted.
MAX_ZELLEN = 20
# Characters shown on either side of the first difference in a line.
UMFELD = 60


def zitat(text):
    return f"„{text}“"


# ---- JSON ------------------------------------------------------------------------------------


class Ergebnis:
    def __init__(self, datei):
        roh = datei.read_bytes()
        teile = roh.split(b"\n", 2)
        if len(teile) < 2 or not teile[0].startswith(b"pfad: ") or not teile[1].startswith(b"status: "):
            raise ValueError(f"{datei} hat nicht die Form „pfad: …“, „status: …“, Ausgabe")
        self.pfad = teile[0][len(b"pfad: "):].rstrip(b"\r")
        self.status = teile[1][len(b"status: "):].strip().decode("ascii", "replace")
        self.ausgabe = teile[2] if len(teile) > 2 else b""


def pfad_formen(pfad):
    """The spellings of a path an output may hold: as given, with the other separator, and the
    backslashes doubled as a JSON string writes them."""
    formen = {pfad, pfad.replace(b"\\", b"/"), pfad.replace(b"/", b"\\")}
    formen |= {f.replace(b"\\", b"\\\\") for f in list(formen)}
    return sorted((f for f in formen if f), key=len, reverse=True)


def ohne_eigenen_pfad(ergebnis):
    """The output with the side's own file path and its folder replaced by placeholders."""
    ausgabe = ergebnis.ausgabe
    pfad = ergebnis.pfad
    getrennt = max(pfad.rfind(b"/"), pfad.rfind(b"\\"))
    ordner = pfad[:getrennt] if getrennt > 0 else b""
    for form in pfad_formen(pfad):
        ausgabe = ausgabe.replace(form, b"<DATEI>")
    for form in pfad_formen(ordner):
        ausgabe = ausgabe.replace(form, b"<ORDNER>")
    return ausgabe


def ausschnitt(zeile, ab):
    # Cut at character boundaries: never inside a UTF-8 sequence.
    von, bis = max(0, ab - UMFELD), min(len(zeile), ab + UMFELD)
    while 0 < von < len(zeile) and 0x80 <= zeile[von] < 0xC0:
        von -= 1
    while bis < len(zeile) and 0x80 <= zeile[bis] < 0xC0:
        bis += 1
    text = zeile[von:bis].decode("utf-8", "backslashreplace")
    text = text.replace("\r", "\\r")
    vorn = "…" if von > 0 else ""
    hinten = "…" if bis < len(zeile) else ""
    return zitat(vorn + text + hinten)


def erste_abweichung(linux, windows):
    """A German description of the first line in which the two outputs differ."""
    a = linux.split(b"\n")
    b = windows.split(b"\n")
    for nummer, (x, y) in enumerate(zip(a, b), start=1):
        if x == y:
            continue
        if y == x + b"\r":
            return f"Zeile {nummer}: Windows beendet die Zeile mit CRLF statt LF"
        ab = next((i for i, (p, q) in enumerate(zip(x, y)) if p != q), min(len(x), len(y)))
        return (f"Zeile {nummer}, ab Byte {ab + 1}: Linux {ausschnitt(x, ab)}, "
                f"Windows {ausschnitt(y, ab)}")
    if len(a) > len(b):
        return f"Windows endet nach Zeile {len(b)}, Linux hat {len(a)} Zeilen"
    return f"Linux endet nach Zeile {len(a)}, Windows hat {len(b)} Zeilen"


def json_vergleichen(linux_ordner, windows_ordner):
    fehler = []
    linux = {p.name: p for p in linux_ordner.glob("*.ergebnis")}
    windows = {p.name: p for p in windows_ordner.glob("*.ergebnis")}
    for name in sorted(linux.keys() - windows.keys()):
        fehler.append(f"{name}: nur unter Linux geprüft, unter Windows fehlt das Ergebnis")
    for name in sorted(windows.keys() - linux.keys()):
        fehler.append(f"{name}: nur unter Windows geprüft, unter Linux fehlt das Ergebnis")
    gemeinsam = sorted(linux.keys() & windows.keys())
    for name in gemeinsam:
        try:
            l = Ergebnis(linux[name])
            w = Ergebnis(windows[name])
        except ValueError as e:
            fehler.append(f"{name}: {e}")
            continue
        if l.status != w.status:
            fehler.append(f"{name}: Exit-Code unter Linux {l.status}, unter Windows {w.status}")
        if not l.ausgabe.strip():
            fehler.append(f"{name}: Linux hat nichts ausgegeben")
        la, wa = ohne_eigenen_pfad(l), ohne_eigenen_pfad(w)
        if la != wa:
            fehler.append(f"{name}: JSON verschieden – {erste_abweichung(la, wa)}")
    if not linux and not windows:
        fehler.append(f"Keine Ergebnisse (*.ergebnis) in {linux_ordner} und {windows_ordner}")
    return fehler, f"{len(gemeinsam)} Dateien: JSON gleich"


# ---- Workbooks -------------------------------------------------------------------------------


def wert_text(wert):
    if isinstance(wert, str):
        return zitat(wert)
    return "leer" if wert is None else f"{wert!r} ({type(wert).__name__})"


def gleiche_werte(a, b):
    # A number is a number whether the file spells it 15 or 15.0; text never equals a number.
    zahl = (int, float)
    if isinstance(a, zahl) and isinstance(b, zahl) and not isinstance(a, bool) and not isinstance(b, bool):
        return a == b
    return type(a) is type(b) and a == b


def druckeinstellungen(blatt):
    s = blatt.page_setup
    r = blatt.page_margins
    o = blatt.print_options
    fit = blatt.sheet_properties.pageSetUpPr
    return {
        "Ausrichtung": s.orientation,
        "Papierformat": s.paperSize,
        "Skalierung": s.scale,
        "Seiten breit": s.fitToWidth,
        "Seiten hoch": s.fitToHeight,
        "Auf Seiten einpassen": fit.fitToPage if fit is not None else None,
        "Ränder": (r.left, r.right, r.top, r.bottom, r.header, r.footer),
        "Gitternetz drucken": o.gridLines,
        "Waagerecht zentriert": o.horizontalCentered,
        "Wiederholte Zeilen": blatt.print_title_rows,
        "Druckbereich": blatt.print_area,
        "Kopfzeile": (blatt.oddHeader.left.text, blatt.oddHeader.center.text, blatt.oddHeader.right.text),
        "Fußzeile": (blatt.oddFooter.left.text, blatt.oddFooter.center.text, blatt.oddFooter.right.text),
    }


def spaltenbreiten(blatt):
    # openpyxl keys a range of columns (<col min max>) by its first letter: the range goes along.
    return {buchstabe: (f"{d.min}–{d.max}", d.width if d.customWidth else None, d.hidden)
            for buchstabe, d in blatt.column_dimensions.items()
            if d.customWidth or d.hidden}


def zeilenhoehen(blatt):
    return {nummer: (d.ht, d.hidden) for nummer, d in blatt.row_dimensions.items()
            if d.ht is not None or d.hidden}


def blatt_vergleichen(name, titel, l, w, l_werte, w_werte):
    from openpyxl.utils import get_column_letter

    fehler = []
    ort = f"{name}, Blatt {zitat(titel)}"
    if (l.max_row, l.max_column) != (w.max_row, w.max_column):
        fehler.append(f"{ort}: Größe unter Linux {l.max_row}×{l.max_column}, "
                      f"unter Windows {w.max_row}×{w.max_column} (Zeilen×Spalten)")
    zellen = []
    for zeile in range(1, max(l.max_row, w.max_row) + 1):
        for spalte in range(1, max(l.max_column, w.max_column) + 1):
            a = l.cell(row=zeile, column=spalte)
            b = w.cell(row=zeile, column=spalte)
            adresse = f"{get_column_letter(spalte)}{zeile}"
            if not gleiche_werte(a.value, b.value):
                zellen.append(f"{ort}, Zelle {adresse}: Wert unter Linux {wert_text(a.value)}, "
                              f"unter Windows {wert_text(b.value)}")
            elif a.data_type == "f":
                # The result stored with a formula is what a viewer shows without computing.
                x = l_werte.cell(row=zeile, column=spalte).value
                y = w_werte.cell(row=zeile, column=spalte).value
                if not gleiche_werte(x, y):
                    zellen.append(f"{ort}, Zelle {adresse}: gespeichertes Ergebnis der Formel unter Linux "
                                  f"{wert_text(x)}, unter Windows {wert_text(y)}")
            if a.number_format != b.number_format:
                zellen.append(f"{ort}, Zelle {adresse}: Zahlenformat unter Linux {zitat(a.number_format)}, "
                              f"unter Windows {zitat(b.number_format)}")
            if bool(a.font.b) != bool(b.font.b):
                zellen.append(f"{ort}, Zelle {adresse}: fett unter Linux {'ja' if a.font.b else 'nein'}, "
                              f"unter Windows {'ja' if b.font.b else 'nein'}")
    fehler += zellen[:MAX_ZELLEN]
    if len(zellen) > MAX_ZELLEN:
        fehler.append(f"{ort}: … und {len(zellen) - MAX_ZELLEN} weitere Abweichungen in Zellen")

    lv = sorted(str(r) for r in l.merged_cells.ranges)
    wv = sorted(str(r) for r in w.merged_cells.ranges)
    if lv != wv:
        fehler.append(f"{ort}: verbundene Zellen unter Linux {', '.join(lv) or 'keine'}, "
                      f"unter Windows {', '.join(wv) or 'keine'}")
    for art, a, b in (("Spaltenbreiten", spaltenbreiten(l), spaltenbreiten(w)),
                      ("Zeilenhöhen", zeilenhoehen(l), zeilenhoehen(w))):
        for schluessel in sorted(a.keys() | b.keys(), key=str):
            if a.get(schluessel) != b.get(schluessel):
                fehler.append(f"{ort}: {art} bei {schluessel} unter Linux {a.get(schluessel)}, "
                              f"unter Windows {b.get(schluessel)}")
    if l.freeze_panes != w.freeze_panes:
        fehler.append(f"{ort}: fixierter Bereich unter Linux {l.freeze_panes}, unter Windows {w.freeze_panes}")
    a, b = druckeinstellungen(l), druckeinstellungen(w)
    for schluessel in a:
        if a[schluessel] != b[schluessel]:
            fehler.append(f"{ort}: Druckeinstellung {schluessel} unter Linux {a[schluessel]!r}, "
                          f"unter Windows {b[schluessel]!r}")
    return fehler


def mappe_vergleichen(name, linux_datei, windows_datei):
    import openpyxl

    mappen = []
    for seite, datei in (("Linux", linux_datei), ("Windows", windows_datei)):
        try:
            # Once with the formulas, once with the results stored beside them.
            mappen.append((openpyxl.load_workbook(datei), openpyxl.load_workbook(datei, data_only=True)))
        except Exception as e:  # noqa: BLE001 – whatever openpyxl cannot read is a difference
            return [f"{name}: die Arbeitsmappe von {seite} lässt sich nicht öffnen ({type(e).__name__}: {e})"]
    (l, l_werte), (w, w_werte) = mappen
    if l.sheetnames != w.sheetnames:
        return [f"{name}: Blätter unter Linux {', '.join(map(zitat, l.sheetnames))}, "
                f"unter Windows {', '.join(map(zitat, w.sheetnames))}"]
    fehler = []
    for titel in l.sheetnames:
        fehler += blatt_vergleichen(name, titel, l[titel], w[titel], l_werte[titel], w_werte[titel])
    return fehler


def xlsx_vergleichen(linux_ordner, windows_ordner):
    fehler = []
    linux = {p.name for p in linux_ordner.glob("*.xlsx")}
    windows = {p.name for p in windows_ordner.glob("*.xlsx")}
    for name in sorted(linux - windows):
        fehler.append(f"{zitat(name)}: nur unter Linux geschrieben")
    for name in sorted(windows - linux):
        fehler.append(f"{zitat(name)}: nur unter Windows geschrieben")
    gemeinsam = sorted(linux & windows)
    for name in gemeinsam:
        fehler += mappe_vergleichen(zitat(name), linux_ordner / name, windows_ordner / name)
    if not linux and not windows:
        fehler.append(f"Keine Arbeitsmappen (*.xlsx) in {linux_ordner} und {windows_ordner}")
    return fehler, f"{len(gemeinsam)} Arbeitsmappen: gleich"


def main(argumente):
    arten = {"json": json_vergleichen, "xlsx": xlsx_vergleichen}
    if len(argumente) != 3 or argumente[0] not in arten:
        print("Aufruf: vergleichen.py json|xlsx LINUX_ORDNER WINDOWS_ORDNER", file=sys.stderr)
        return 2
    ordner = [Path(a) for a in argumente[1:]]
    for o in ordner:
        if not o.is_dir():
            print(f"Den Ordner {zitat(o)} gibt es nicht.", file=sys.stderr)
            return 2
    fehler, erfolg = arten[argumente[0]](*ordner)
    for zeile in fehler:
        print(zeile)
    if fehler:
        print(f"{len(fehler)} Abweichung(en) zwischen Linux und Windows.")
        return 1
    print(erfolg)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
