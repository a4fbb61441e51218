#!/usr/bin/python3
"""Statement files made up reproducibly (fixed seeds).

  eingaben.py ZIEL            the benchmark inputs: freenet.csv (Windows-1252, ";"), freenet.xlsx
                              (XlsxWriter) and vodafone.xls (xlwt; a legacy sheet holds at most
                              65,536 rows, so 65,535 data rows); 100,000 rows each, or
                              $BENCH_ZEILEN
  eingaben.py --demo ZIEL [--freenet N] [--vodafone N] [--monat JJJJ-MM] [--vormonate N]
                              a small month for trying the program out: freenet_JJJJ-MM.csv and
                              vodafone_JJJJ-MM.xlsx of the given month (default: last month) with
                              the identifiers of the demo dealers (bench/demo/vardelo_demo.cpp),
                              and as many months before it, each with rows of its own
"""
import argparse
import calendar
import csv
import datetime
import os
import random

import xlsxwriter
import xlwt

FREENET_KOPF = ["Zeitraum", "Verguetungsart", "Haendlernummer", "Unterhaendler", "Vertragsnummer",
                "Aktiv", "Deaktiv", "Rufnummer", "Kartennummer", "IMEI_SN", "Geraetename",
                "Kundenvorname", "Kundename", "Tarif-Kurz", "Tarif", "Prozent", "Betrag"]
ARTEN = ["Aktivierung", "Verlängerung", "Sonderbonus Aktion", "Hardware-Subvention", "Stornierung"]
NAMEN = ["Müller", "Schäfer", "Öztürk", "Weiß", "Meier", "Schulze", "Großmann", "Becker"]
VORNAMEN = ["Jürgen", "Anna", "Zoë", "Björn", "Lena", "Max", "Sören", "Ülkü"]
TARIFE = ["Allnet Flat 10 GB", "Allnet Flat 20 GB", "Red M", "Young L", "GigaKombi"]

VODAFONE_KOPF = ["Abrechnungslauf", "Vo-Nr", "Anschaltdatum", "Rufnummer", "IMEI", "Kartennummer",
                 "Kunde", "Tarif", "TarifKey02", "Artikelbezeichnung", "Text", "Prämie in EUR"]
ARTIKEL = ["Red M Neuvertrag", "otelo Allnet", "Vodafone Cable Max 1000", "GigaKombi Vorteil"]


def euro_text(cent):
    """German amount text as freenet writes it: "-12,34"."""
    zeichen = "-" if cent < 0 else ""
    return f"{zeichen}{abs(cent) // 100},{abs(cent) % 100:02d}"


# ---------------------------------------------------------------- writers

def schreibe_freenet_csv(pfad, zeilen):
    with open(pfad, "w", encoding="cp1252", newline="") as f:
        w = csv.writer(f, delimiter=";", lineterminator="\r\n")
        w.writerow(FREENET_KOPF)
        for zeile in zeilen:
            w.writerow(zeile)


def schreibe_freenet_xlsx(pfad, zeilen):
    wb = xlsxwriter.Workbook(pfad, {"constant_memory": True})
    ws = wb.add_worksheet("Provisionen")
    datum = wb.add_format({"num_format": "dd.mm.yyyy"})
    ws.write_row(0, 0, FREENET_KOPF)
    for r, zeile in enumerate(zeilen, start=1):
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


def schreibe_vodafone_xls(pfad, zeilen):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("All")
    datum = xlwt.easyxf(num_format_str="DD.MM.YYYY")
    for c, kopf in enumerate(VODAFONE_KOPF):
        ws.write(0, c, kopf)
    for r, werte in enumerate(zeilen, start=1):
        for c, wert in enumerate(werte):
            if c == 2:
                ws.write(r, c, wert, datum)
            else:
                ws.write(r, c, wert)
    wb.add_sheet("Lauf 1").write(0, 0, "leer")
    wb.save(pfad)


def schreibe_vodafone_xlsx(pfad, zeilen):
    wb = xlsxwriter.Workbook(pfad)
    ws = wb.add_worksheet("All")
    datum = wb.add_format({"num_format": "dd.mm.yyyy"})
    geld = wb.add_format({"num_format": "#,##0.00"})
    ws.write_row(0, 0, VODAFONE_KOPF)
    for r, werte in enumerate(zeilen, start=1):
        for c, wert in enumerate(werte):
            if c == 2:
                ws.write_datetime(r, c, wert, datum)
            elif c == 11:
                ws.write_number(r, c, wert, geld)
            else:
                ws.write(r, c, wert)
    ws.set_column(0, 11, 16)
    wb.close()


# ---------------------------------------------------------------- the benchmark inputs

def freenet_zeilen(rnd, anzahl):
    for i in range(anzahl):
        tag = datetime.date(2025, 3, 1) + datetime.timedelta(days=rnd.randrange(31))
        cent = rnd.randrange(-5000, 25000)
        yield [
            "03/2025", rnd.choice(ARTEN), str(1000 + rnd.randrange(5)), str(20000 + rnd.randrange(40)),
            str(70000000 + i), tag.strftime("%d.%m.%Y"), "", "0151" + str(rnd.randrange(10**7, 10**8)),
            str(rnd.randrange(10**18, 10**19)), str(rnd.randrange(10**14, 10**15)), "Smartphone X",
            rnd.choice(VORNAMEN), rnd.choice(NAMEN), "AF", rnd.choice(TARIFE), "100", euro_text(cent),
        ]


def vodafone_zeilen(rnd, anzahl):
    for _ in range(anzahl):
        tag = datetime.datetime(2025, 3, 1) + datetime.timedelta(days=rnd.randrange(31))
        kunde = rnd.choice(NAMEN) + ", " + rnd.choice(VORNAMEN)
        if rnd.random() < 0.1:
            kunde = kunde.upper()
        yield ["Lauf 2025-03", float(40000 + rnd.randrange(40)), tag,
               "0172" + str(rnd.randrange(10**7, 10**8)), str(rnd.randrange(10**14, 10**15)),
               "", kunde, rnd.choice(TARIFE), "K" + str(rnd.randrange(100)), rnd.choice(ARTIKEL),
               "Aktion " + str(rnd.randrange(10)), rnd.randrange(-5000, 25000) / 100]


def bench(ziel, zeilen):
    schreibe_freenet_csv(os.path.join(ziel, "freenet.csv"), freenet_zeilen(random.Random(4711), zeilen))
    schreibe_freenet_xlsx(os.path.join(ziel, "freenet.xlsx"), freenet_zeilen(random.Random(4712), zeilen))
    schreibe_vodafone_xls(os.path.join(ziel, "vodafone.xls"),
                          vodafone_zeilen(random.Random(4713), min(zeilen, 65535)))


# ---------------------------------------------------------------- the demo month

# Identifiers and how often they occur.  The held ones are those of the demo dealers in
# bench/demo/vardelo_demo.cpp; 31406 and 10418806 belong to the inactive dealer, 31499 and
# 10418899 to nobody, so that some positions stay unassigned.
DEMO_FREENET = [("31401", 30), ("31402", 25), ("31404", 20), ("31405", 15), ("31406", 5), ("31499", 5)]
DEMO_VODAFONE = [("10418801", 30), ("10418802", 20), ("10418803", 20), ("10418805", 15),
                 ("10418806", 5), ("10418899", 10)]
# Commission type → range of the commission in cents.
DEMO_ARTEN = [("Aktivierung", 8000, 26000, 40), ("Verlängerung", 4000, 14000, 25),
              ("Sonderbonus Aktion", 1000, 5000, 15), ("Hardware-Subvention", 2000, 12000, 12),
              ("Stornierung", -20000, -8000, 8)]
DEMO_ARTIKEL = [("Red M Neuvertrag", 12000, 30000, 35), ("otelo Allnet", 5000, 12000, 20),
                ("Vodafone Cable Max 1000", 15000, 35000, 15), ("GigaKombi Vorteil", 2000, 6000, 20),
                ("Red M Storno", -25000, -10000, 10)]
DEMO_GERAETE = ["Galaxy S25", "iPhone 16", "Pixel 9", "Xperia 10 VI", "Moto g85", "Redmi Note 14"]
DEMO_NAMEN = ["Müller", "Schäfer", "Öztürk", "Weiß", "Meier", "Schulze", "Großmann", "Becker",
              "Köhler", "Jäger", "Hoffmann", "Krüger", "Wagner", "Schröder", "Arslan", "Bäcker"]
DEMO_VORNAMEN = ["Jürgen", "Anna", "Zoë", "Björn", "Lena", "Max", "Sören", "Ülkü", "Jörg",
                 "Marie", "Hans-Peter", "Özlem", "Käthe", "Lukas", "Emily", "René"]


def gewichtet(rnd, liste):
    return rnd.choices([e[0] for e in liste], weights=[e[-1] for e in liste])[0]


def demo_freenet_zeilen(rnd, anzahl, jahr, monat):
    tage = calendar.monthrange(jahr, monat)[1]
    zeitraum = f"{jahr}.{monat:02d}.01-{jahr}.{monat:02d}.{tage:02d}"
    for i in range(anzahl):
        art = rnd.choices(DEMO_ARTEN, weights=[a[3] for a in DEMO_ARTEN])[0]
        cent = rnd.randrange(art[1], art[2]) // 100 * 100 + rnd.choice([0, 0, 50, 99])
        tag = datetime.date(jahr, monat, 1 + rnd.randrange(tage))
        yield [
            zeitraum, art[0], "1000123", gewichtet(rnd, DEMO_FREENET), str(80412000 + i),
            tag.strftime("%d.%m.%Y"), "", "0151" + str(rnd.randrange(10**7, 10**8)),
            str(rnd.randrange(10**18, 10**19)), str(rnd.randrange(10**14, 10**15)),
            rnd.choice(DEMO_GERAETE), rnd.choice(DEMO_VORNAMEN), rnd.choice(DEMO_NAMEN), "AF",
            rnd.choice(TARIFE), "100", euro_text(cent),
        ]


def demo_vodafone_zeilen(rnd, anzahl, jahr, monat):
    tage = calendar.monthrange(jahr, monat)[1]
    for _ in range(anzahl):
        artikel = rnd.choices(DEMO_ARTIKEL, weights=[a[3] for a in DEMO_ARTIKEL])[0]
        cent = rnd.randrange(artikel[1], artikel[2]) // 100 * 100
        kunde = rnd.choice(DEMO_NAMEN) + ", " + rnd.choice(DEMO_VORNAMEN)
        if rnd.random() < 0.08:  # written in capitals: the capitals rule takes it
            kunde = kunde.upper()
        tag = datetime.datetime(jahr, monat, 1 + rnd.randrange(tage))
        yield [f"Lauf {jahr}-{monat:02d}",
               int(gewichtet(rnd, DEMO_VODAFONE)), tag, "0172" + str(rnd.randrange(10**7, 10**8)),
               str(rnd.randrange(10**14, 10**15)), "", kunde, rnd.choice(TARIFE),
               "K" + str(rnd.randrange(100)), artikel[0], "Aktion " + str(rnd.randrange(10)),
               cent / 100]


def letzter_monat():
    heute = datetime.date.today()
    return (heute.year - 1, 12) if heute.month == 1 else (heute.year, heute.month - 1)


def demo(ziel, freenet, vodafone, jahr, monat, saat=2611):
    schreibe_freenet_csv(os.path.join(ziel, f"freenet_{jahr}-{monat:02d}.csv"),
                         demo_freenet_zeilen(random.Random(saat), freenet, jahr, monat))
    schreibe_vodafone_xlsx(os.path.join(ziel, f"vodafone_{jahr}-{monat:02d}.xlsx"),
                           demo_vodafone_zeilen(random.Random(saat + 1), vodafone, jahr, monat))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("ziel")
    p.add_argument("--demo", action="store_true")
    p.add_argument("--freenet", type=int, default=150)
    p.add_argument("--vodafone", type=int, default=120)
    p.add_argument("--monat", help="JJJJ-MM, für --demo")
    p.add_argument("--vormonate", type=int, default=0, help="so viele Monate davor, für --demo")
    a = p.parse_args()
    os.makedirs(a.ziel, exist_ok=True)
    if a.demo:
        jahr, monat = map(int, a.monat.split("-")) if a.monat else letzter_monat()
        demo(a.ziel, a.freenet, a.vodafone, jahr, monat)
        # The months before with seeds of their own; the last month keeps its rows.
        for k in range(1, a.vormonate + 1):
            j, m = (jahr, monat - k) if monat > k else (jahr - 1, monat - k + 12)
            demo(a.ziel, a.freenet, a.vodafone, j, m, saat=2611 + 10 * k)
    else:
        bench(a.ziel, int(os.environ.get("BENCH_ZEILEN", "100000")))


if __name__ == "__main__":
    main()
