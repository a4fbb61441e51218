// A cancellation in the main window, on a real database file: a December list imported through
// the window's import, its cancellation of a November contract paid at 0 € charged nothing and
// named in its tooltip and history, one without contract marked and counted in the status bar.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/dialogs/verlauf_dialog.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/importer/position.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QColor>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
namespace fs = std::filesystem;

namespace {

const char* const KOPF = "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;"
                         "Rufnummer;Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;"
                         "Prozent;Betrag\r\n";

struct StornoTest : AppBasis {
    testhilfe::TempOrdner ordner;
    std::int64_t november = 0;
    std::int64_t dezember = 0;

    // Handy-Eck (82 %, freenet 111); in November Jürgen Wagner's activation of 180,00 €, set to
    // "nicht auszahlen"; December empty and open.
    void vorbereiten()
    {
        {
            Datenbank db(home / "provisionen.db");
            db.haendler_speichern(Haendler{0, "Handy-Eck", "", "", "", 82, true}, {{"freenet", "111"}});
            november = db.abrechnung_neu("November 2026");
            db.leistungszeitraum_setzen(november, "2026-11-01", "2026-11-30");
            ImportErgebnis e;
            e.datei = "freenet_11-2026.csv";
            e.sha256 = std::string(64, 'b');
            e.format = "freenet";
            Position p = position("freenet", "111", "Aktivierung", "Jürgen", "Wagner", 18000);
            p.rufnummer = "0151 2345678";
            p.datum = Datum{2026, 11, 12};
            p.zeitraum = "2026.11.01-2026.11.30";
            e.positionen = {p};
            db.importieren(november, e);
            db.prozent_anwenden({db.positionen(november).front().id}, 0, true, Manuell::Prozent);
            dezember = db.abrechnung_neu("Dezember 2026");
            db.leistungszeitraum_setzen(dezember, "2026-12-01", "2026-12-31");
        }
        starten();
        abrechnung_oeffnen(*app, dezember);
    }

    // The December list through the import the window runs for files handed to it; the report
    // is closed.
    void dezember_importieren()
    {
        const fs::path datei = ordner / "freenet_12-2026.csv";
        testhilfe::schreibe_datei(
            datei, std::string(KOPF) +
                       "2026.12.01-2026.12.31;Storno Aktivierung;1;111;V1;12.11.2026;;0151 2345678;;;Phone;Jürgen;"
                       "Wagner;FN;Allnet;100;-180,00\r\n"
                       "2026.12.01-2026.12.31;Storno Aktivierung;1;111;V2;02.12.2026;;0151 7777777;;;Phone;Anna;"
                       "Meier;FN;Allnet;100;-50,00\r\n");
        mit_antworten(
            [&] {
                app->start_dateien = QStringList{q(datei)};
                app->befehl_ausfuehren("start_import");
            },
            {});
    }

    QModelIndex zeile(const char* vorname, int spalte = PositionenModell::Kunde) const
    {
        for (const PositionsZeile& p : app->sitzung().positionen())
            if (p.vorname == vorname)
                return positionen_modell(*app).positions_index(p.id, spalte);
        return {};
    }
    QString tipp(const char* vorname) const { return zeile(vorname).data(Qt::ToolTipRole).toString(); }
    bool storno_feld_sichtbar() const { return !statusleiste(*app)->feld(q("storno"))->isHidden(); }
};

} // namespace

TEST_F(StornoTest, StornoFolgtDemVertragUndOhneUrsprungWirdGezaehlt)
{
    vorbereiten();
    EXPECT_FALSE(storno_feld_sichtbar());
    dezember_importieren();
    ASSERT_EQ(app->sitzung().positionen().size(), 2U);

    // The cancellation of the contract paid at 0 €: charged nothing, named in its tooltip.
    EXPECT_EQ(zeile("Jürgen", PositionenModell::Auszahlung).data().toString(), q("0,00 €"));
    EXPECT_EQ(tipp("Jürgen"), q("Storno zu 12.11.2026 · Jürgen Wagner · ausgezahlt 0,00 € (November 2026)"));
    EXPECT_NE(zeile("Jürgen").data(Qt::ForegroundRole).value<QColor>(), farbe(Rolle::StornoOhneUrsprung));

    // The one without contract: at today's 82 %, in the colour of its role, and counted.
    EXPECT_EQ(zeile("Anna", PositionenModell::Auszahlung).data().toString(), q("-41,00 €"));
    EXPECT_EQ(zeile("Anna").data(Qt::ForegroundRole).value<QColor>(), farbe(Rolle::StornoOhneUrsprung));
    EXPECT_TRUE(tipp("Anna").startsWith(q("Storno ohne Ursprung: kein Vertrag dieses Händlers mit der Rufnummer "
                                          "0151 7777777")))
        << tipp("Anna").toStdString();
    EXPECT_TRUE(storno_feld_sichtbar());
    EXPECT_EQ(feld("storno"), q(" Stornos ohne Ursprung: 1"));

    // "nicht auszahlen" is the user's answer to it: no longer counted; undone, counted again.
    tabelle(*app)->selectionModel()->select(zeile("Anna"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    app->befehl_ausfuehren("_null");
    EXPECT_FALSE(storno_feld_sichtbar());
    EXPECT_NE(zeile("Anna").data(Qt::ForegroundRole).value<QColor>(), farbe(Rolle::StornoOhneUrsprung));
    app->befehl_ausfuehren("rueckgaengig");
    EXPECT_TRUE(storno_feld_sichtbar());
    EXPECT_EQ(feld("storno"), q(" Stornos ohne Ursprung: 1"));
}

TEST_F(StornoTest, VerlaufNenntDenUrsprung)
{
    vorbereiten();
    dezember_importieren();
    tabelle(*app)->selectionModel()->select(zeile("Jürgen"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QString kopf;
    QStringList zeilen;
    mit_antworten([&] { app->befehl_ausfuehren("verlauf"); },
                  {[&](Dialog* d) {
                      auto* dialog = qobject_cast<VerlaufDialog*>(d);
                      ASSERT_TRUE(dialog);
                      kopf = dialog->kopf_text();
                      zeilen = dialog->zeilen_text();
                      d->abbrechen();
                  }});
    EXPECT_EQ(kopf, q("Jürgen Wagner · Storno Aktivierung · Kennung 111\nProvision laut Abrechnung: -180,00 €\n"
                      "Storno zu 12.11.2026 · Jürgen Wagner · ausgezahlt 0,00 € (November 2026)"));
    ASSERT_EQ(zeilen.size(), 1);
    EXPECT_TRUE(zeilen[0].endsWith(q(" | Import | 0,00 € | 0 % | Handy-Eck"))) << zeilen[0].toStdString();
}
