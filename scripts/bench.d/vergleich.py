#!/usr/bin/python3
"""The tools a shop's IT helper would otherwise use, timed on the same files.
Usage: vergleich.py xlsx|csv|xls FILE  |  vergleich.py export TARGET.xlsx
Prints the seconds of the best of three runs (interpreter start not counted)."""
import csv
import datetime
import io
import random
import sys
import time


def xlsx(pfad):
    import openpyxl
    wb = openpyxl.load_workbook(pfad, read_only=True, data_only=True)
    n = 0
    for ws in wb.worksheets:
        for zeile in ws.iter_rows(values_only=True):
            for wert in zeile:
                n += wert is not None
    wb.close()
    return n


def csv_lesen(pfad):
    with open(pfad, "rb") as f:
        daten = f.read()
    try:
        text = daten.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = daten.decode("cp1252")
    return sum(len(z) for z in csv.reader(io.StringIO(text, newline=""), delimiter=";"))


def xls(pfad):
    import xlrd
    wb = xlrd.open_workbook(pfad)
    n = 0
    for ws in wb.sheets():
        for r in range(ws.nrows):
            for wert in ws.row_values(r):
                n += wert != ""
    return n


SPALTEN = [("Zeitraum", 20), ("Provisionsart", 38), ("Unterhändler", 11), ("Datum", 11),
           ("Rufnummer", 13), ("IMEI/SN", 16), ("Gerät", 16), ("Vorname", 14), ("Name", 30),
           ("Tarif", 34), ("Betrag", 12), ("Netz", 7), ("Dienst", 22), ("Aktionscode", 12)]
EURO = '_-* #,##0.00\\ "€"_-;\\-* #,##0.00\\ "€"_-;_-* "-"??\\ "€"_-;_-@_-'


def export(ziel):
    import xlsxwriter
    rnd = random.Random(4714)
    wb = xlsxwriter.Workbook(ziel)
    ws = wb.add_worksheet("Tabelle1")
    basis = {"font_name": "Aptos Narrow", "font_size": 10}
    normal = wb.add_format(basis)
    fett = wb.add_format(dict(basis, bold=True))
    datum = wb.add_format(dict(basis, num_format="DD.MM.YYYY"))
    null = wb.add_format(dict(basis, num_format="0"))
    euro = wb.add_format(dict(basis, num_format=EURO))
    euro_fett = wb.add_format(dict(basis, bold=True, num_format=EURO))
    for c, (kopf, breite) in enumerate(SPALTEN):
        ws.write_string(0, c, kopf, fett)
        ws.set_column(c, c, breite)
    ws.freeze_panes("A2")
    summe = 0
    for r in range(1, 10001):
        cent = rnd.randrange(-5000, 25000)
        summe += cent
        ws.write_string(r, 0, "03/2025", normal)
        ws.write_string(r, 1, "Aktivierung", normal)
        ws.write_number(r, 2, 20000 + r % 40, normal)
        ws.write_datetime(r, 3, datetime.datetime(2025, 3, 1 + r % 28), datum)
        ws.write_string(r, 4, "0151" + str(10**7 + r), null)
        ws.write_number(r, 5, 10**14 + r, null)
        ws.write_string(r, 6, "Smartphone X", normal)
        ws.write_string(r, 7, "Jürgen", normal)
        ws.write_string(r, 8, "Müller", normal)
        ws.write_string(r, 9, "Allnet Flat 10 GB", normal)
        ws.write_number(r, 10, cent / 100, euro)
        ws.write_string(r, 11, "VF", normal)
        ws.write_string(r, 12, "Mobilfunk", normal)
        ws.write_blank(r, 13, None, normal)
    ws.write_string(10002, 9, "Summe", fett)
    ws.write_formula(10002, 10, "=SUM(K2:K10001)", euro_fett, summe / 100)
    ws.set_landscape()
    ws.fit_to_pages(1, 0)
    wb.close()
    return 10000


AUFGABEN = {"xlsx": xlsx, "csv": csv_lesen, "xls": xls, "export": export}

if __name__ == "__main__":
    aufgabe, pfad = sys.argv[1], sys.argv[2]
    beste = None
    for _ in range(int(sys.argv[3]) if len(sys.argv) > 3 else 3):
        start = time.perf_counter()
        AUFGABEN[aufgabe](pfad)
        dauer = time.perf_counter() - start
        beste = dauer if beste is None else min(beste, dauer)
    print(f"{beste:.6f}")
