#!/usr/bin/python3
"""Writes the benchmark inputs reproducibly (fixed seed) into the folder given as argument:
freenet.csv (100,000 rows, Windows-1252, ";"), freenet.xlsx (100,000 rows, XlsxWriter),
vodafone.xls (xlwt; a legacy sheet holds at most 65,536 rows, so 65,535 data rows)."""
import csv
import datetime
import os
import random
import sys

import xlsxwriter
import xlwt

ZIEL = sys.argv[1]
ZEILEN = int(os.environ.get("BENCH_ZEILEN", "100000"))
os.makedirs(ZIEL, exist_ok=True)

FREENET_KOPF = ["Zeitraum", "Verguetungsart", "Haendlernummer", "Unterhaendler", "Vertragsnummer",
                "Aktiv", "Deaktiv", "Rufnummer", "Kartennummer", "IMEI_SN", "Geraetename",
                "Kundenvorname", "Kundename", "Tarif-Kurz", "Tarif", "Prozent", "Betrag"]
ARTEN = ["Aktivierung", "Verlängerung", "Sonderbonus Aktion", "Hardware-Subvention", "Stornierung"]
NAMEN = ["Müller", "Schäfer", "Öztürk", "Weiß", "Meier", "Schulze", "Großmann", "Becker"]
VORNAMEN = ["Jürgen", "Anna", "Zoë", "Björn", "Lena", "Max", "Sören", "Ülkü"]
TARIFE = ["Allnet Flat 10 GB", "Allnet Flat 20 GB", "Red M", "Young L", "GigaKombi"]


def freenet_zeilen(rnd):
    for i in range(ZEILEN):
        tag = datetime.date(2025, 3, 1) + datetime.timedelta(days=rnd.randrange(31))
        cent = rnd.randrange(-5000, 25000)
        yield [
            "03/2025", rnd.choice(ARTEN), str(1000 + rnd.randrange(5)), str(20000 + rnd.randrange(40)),
            str(70000000 + i), tag.strftime("%d.%m.%Y"), "", "0151" + str(rnd.randrange(10**7, 10**8)),
            str(rnd.randrange(10**18, 10**19)), str(rnd.randrange(10**14, 10**15)), "Smartphone X",
            rnd.choice(VORNAMEN), rnd.choice(NAMEN), "AF", rnd.choice(TARIFE), "100",
            f"{cent // 100},{abs(cent) % 100:02d}" if cent >= 0 else f"-{abs(cent) // 100},{abs(cent) % 100:02d}",
        ]


def schreibe_csv():
    rnd = random.Random(4711)
    with open(os.path.join(ZIEL, "freenet.csv"), "w", encoding="cp1252", newline="") as f:
        w = csv.writer(f, delimiter=";", lineterminator="\r\n")
        w.writerow(FREENET_KOPF)
        for zeile in freenet_zeilen(rnd):
            w.writerow(zeile)


def schreibe_xlsx():
    rnd = random.Random(4712)
    wb = xlsxwriter.Workbook(os.path.join(ZIEL, "freenet.xlsx"), {"constant_memory": True})
    ws = wb.add_worksheet("Provisionen")
    datum = wb.add_format({"num_format": "dd.mm.yyyy"})
    ws.write_row(0, 0, FREENET_KOPF)
    for r, zeile in enumerate(freenet_zeilen(rnd), start=1):
        for c, wert in enumerate(zeile):
            if c == 5:
                d = datetime.datetime.strptime(wert, "%d.%m.%Y")
                ws.write_datetime(r, c, d, datum)
            elif c in (2, 3, 15):
                ws.write_number(r, c, int(wert))
            elif c == 16:
                ws.write_number(r, c, float(wert.replace(",", ".")))
            else:
                ws.write_string(r, c, wert)
    wb.close()


VODAFONE_KOPF = ["Abrechnungslauf", "Vo-Nr", "Anschaltdatum", "Rufnummer", "IMEI", "Kartennummer",
                 "Kunde", "Tarif", "TarifKey02", "Artikelbezeichnung", "Text", "Prämie in EUR"]
ARTIKEL = ["Red M Neuvertrag", "otelo Allnet", "Vodafone Cable Max 1000", "GigaKombi Vorteil"]


def schreibe_xls():
    rnd = random.Random(4713)
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("All")
    datum = xlwt.easyxf(num_format_str="DD.MM.YYYY")
    for c, kopf in enumerate(VODAFONE_KOPF):
        ws.write(0, c, kopf)
    for r in range(1, min(ZEILEN, 65535) + 1):
        tag = datetime.datetime(2025, 3, 1) + datetime.timedelta(days=rnd.randrange(31))
        kunde = rnd.choice(NAMEN) + ", " + rnd.choice(VORNAMEN)
        if rnd.random() < 0.1:
            kunde = kunde.upper()
        werte = ["Lauf 2025-03", float(40000 + rnd.randrange(40)), tag,
                 "0172" + str(rnd.randrange(10**7, 10**8)), str(rnd.randrange(10**14, 10**15)),
                 "", kunde, rnd.choice(TARIFE), "K" + str(rnd.randrange(100)), rnd.choice(ARTIKEL),
                 "Aktion " + str(rnd.randrange(10)), rnd.randrange(-5000, 25000) / 100]
        for c, wert in enumerate(werte):
            if c == 2:
                ws.write(r, c, wert, datum)
            else:
                ws.write(r, c, wert)
    wb.add_sheet("Lauf 1").write(0, 0, "leer")
    wb.save(os.path.join(ZIEL, "vodafone.xls"))


schreibe_csv()
schreibe_xlsx()
schreibe_xls()
