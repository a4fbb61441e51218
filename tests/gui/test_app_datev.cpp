// "DATEV-Export…" through the main window on a real database file, driven with keys: the month of
// the newest Gutschrift proposed, the adviser's numbers typed and kept in the settings, the file
// written into the export folder (read back as Windows-1252 by Python), a bad number named with
// its field while the dialog stays open, and a period without Gutschriften that writes nothing.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/dialogs/datev_dialog.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/gutschriften.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
namespace fs = std::filesystem;

namespace {

// Read once, when the program starts. The issue date, the expected month and year and the file
// name below come from this one value, so they agree with each other even when the test runs past
// midnight.
const QDate HEUTE = QDate::currentDate();

// Turns a step on a DatevDialog into an answer for mit_antworten. A dialog of another type is
// reported with its window title and the step is skipped; the ASSERT leaves only the inner lambda,
// so the test itself goes on.
Antwort im_datev(std::function<void(DatevDialog&)> schritt)
{
    return [schritt](Dialog* d) {
        auto* dialog = qobject_cast<DatevDialog*>(d);
        ASSERT_TRUE(dialog) << d->windowTitle().toStdString();
        schritt(*dialog);
    };
}

// Replaces the field's whole text by key presses: Ctrl+A selects it and the first typed character
// overwrites the selection. An empty text types no character, so the selection has to be removed
// with Delete.
void tippen(QLineEdit* feld, const QString& text)
{
    QTest::keyClick(feld, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(feld, Qt::Key_Delete);
    else
        QTest::keyClicks(feld, text);
}

struct DatevFenster : AppBasis {
    fs::path export_ordner = home / "export";

    // Müller's and Schulze's Gutschriften of the example settlement, issued today.
    void vorbereiten()
    {
        beispiel();
        nlohmann::json e = {{"assistent_erledigt", true},
                            {"tipps_beim_start", false},
                            {"absender_firma", "Funkzentrale Nord GmbH"},
                            {"absender_strasse", "Hafenstraße 12"},
                            {"absender_plz", "20457"},
                            {"absender_ort", "Hamburg"},
                            {"absender_steuernummer", "22/815/08150"},
                            {"export_ordner", utf8_aus_pfad(export_ordner)}};
        einstellungen(e.dump());
        // A database connection of its own, gone when vorbereiten() returns, so it is closed
        // before starten() lets the main window open the same file.
        Abrechnungssitzung s(std::make_unique<Datenbank>(home / "provisionen.db"));
        for (const std::int64_t id : {mueller, schulze}) {
            Haendler h = *s.db().haendler(id);
            h.strasse = "Marktstraße 1";
            h.plz = "21073";
            h.ort = "Hamburg";
            h.steuernummer = "47/123/45678";
            h.telefon = "040 7654321";
            h.email = "info@haendler.de";
            s.db().haendler_speichern(h, s.db().kennungen(id));
        }
        // The service period is October 2026 whatever day the test runs, while the Gutschriften
        // are issued on HEUTE. The export goes by the issue date, so the dialog is expected to
        // propose the month of HEUTE.
        s.db().leistungszeitraum_setzen(aid, "2026-10-01", "2026-10-31");
        s.oeffnen(aid);
        Aussteller a;
        a.partei = {"Funkzentrale Nord GmbH", "Hafenstraße 12", "20457", "Hamburg", "DE", "", "", "22/815/08150", "",
                    false, "", ""};
        // The last argument builds the documents of a Gutschrift; a few bytes of text take the
        // place of a real PDF, as no check here reads it.
        gutschriften_ausstellen(s, {mueller, schulze}, HEUTE.toString(Qt::ISODate).toStdString(), a,
                                [](const GutschriftBeleg& b) {
                                    return std::vector<Dokument>{{"pdf", "", "%TEXT\n" + b.ueberschrift()}};
                                });
    }
};

} // namespace

TEST_F(DatevFenster, MitTastenExportiertUndEinstellungenBehalten)
{
    vorbereiten();
    starten();
    const std::string monat = HEUTE.toString(u"yyyy-MM").toStdString();

    // A bad adviser number is named, the dialog stays; then the numbers typed, Return exports.
    QString warnung_text;
    std::vector<Box> boxen = mit_antworten(
        [this] { app->befehl_ausfuehren("datev_export"); },
        {im_datev([&](DatevDialog& d) {
             // It fits a screen of 1024 × 768.
             EXPECT_LE(d.sizeHint().width(), 1024);
             EXPECT_LE(d.sizeHint().height(), 768 - 60);
             EXPECT_TRUE(d.v_monat->isChecked());
             // The list counts from 0 and QDate::month() from 1: October is index 9.
             EXPECT_EQ(d.v_monatswahl->currentIndex(), HEUTE.month() - 1);
             EXPECT_EQ(d.v_jahreszahl->value(), HEUTE.year());
             EXPECT_EQ(d.v_aufwand->text(), q("4760"));
             EXPECT_EQ(d.v_steuerschluessel->text(), q("9"));
             tippen(d.v_berater, q("12"));
             // Set up before the Return that triggers the warning: that key press does not come
             // back until the warning is closed, so the step that reads its text and closes it has
             // to be waiting already. "12" is refused because the range starts at 1001.
             danach([&] {
                 warnung_text = dialogtext(offener_dialog());
                 taste(offener_dialog(), Qt::Key_Return);
             });
             QTest::keyClick(d.v_berater, Qt::Key_Return);
             ASSERT_TRUE(sichtbarer_dialog() == &d);
             EXPECT_EQ(d.focusWidget(), d.v_berater);
             tippen(d.v_berater, q("29098"));
             tippen(d.v_mandant, q("55003"));
             QTest::keyClick(d.v_zahlungen, Qt::Key_Space);
             EXPECT_TRUE(d.v_zahlungen->isChecked());
             QTest::keyClick(d.v_mandant, Qt::Key_Return);
         }),
         bestaetigen()});
    EXPECT_TRUE(warnung_text.contains(q("Die Beraternummer „12“ muss eine Zahl von 1001 bis 9999999 sein")))
        << warnung_text.toStdString();
    // Two boxes, the dialog and the summary: the warning was dealt with by danach() and is not in
    // this list.
    ASSERT_EQ(boxen.size(), 2u);
    EXPECT_EQ(boxen[1].titel, q("DATEV-Export"));
    EXPECT_TRUE(boxen[1].text.contains(q("2 Buchung(en) der Gutschriften"))) << boxen[1].text.toStdString();
    const fs::path datei = export_ordner / ("EXTF_Buchungsstapel_" + monat + ".csv");
    ASSERT_TRUE(fs::exists(datei));
    std::string ausgabe;
    // The text ends with a line break, so split() leaves one empty piece at the end and len(z) - 1
    // counts the lines: two ahead of the bookings and one per Gutschrift make 4. z[2] is the first
    // booking.
    ASSERT_EQ(testhilfe::python("import codecs,sys\n"
                                "z = codecs.decode(open(sys.argv[1],'rb').read(),'cp1252').split('\\r\\n')\n"
                                "print(len(z) - 1, z[0].split(';')[10], z[0].split(';')[11], z[2].split(';')[6], "
                                "z[2].split(';')[13])",
                                {datei.string()}, &ausgabe),
              0)
        << ausgabe;
    EXPECT_EQ(ausgabe.substr(0, 22), "4 29098 55003 4760 \"Pr") << ausgabe;
    // Holds only when the umlaut was written as one Windows-1252 byte; UTF-8 bytes decoded as
    // cp1252 would read "MÃ¼ller".
    EXPECT_NE(ausgabe.find("Müller"), std::string::npos) << ausgabe;
    // The numbers and the choice are kept for the next export.
    const nlohmann::json e = gespeichert();
    EXPECT_EQ(e["datev_beraternummer"], 29098);
    EXPECT_EQ(e["datev_mandantennummer"], 55003);
    EXPECT_EQ(e["datev_zahlungen"], true);

    // The whole previous year holds no Gutschrift: said, and nothing written.
    boxen = mit_antworten([this] { app->befehl_ausfuehren("datev_export"); },
                          {im_datev([&](DatevDialog& d) {
                               EXPECT_EQ(d.v_berater->text(), q("29098"));
                               QTest::keyClick(d.v_jahr, Qt::Key_Space);
                               EXPECT_TRUE(d.v_jahr->isChecked());
                               EXPECT_FALSE(d.v_monatswahl->isEnabled());
                               // The whole year is chosen by now, and Down in the year field
                               // lowers it by one to the year before, where nothing was issued.
                               d.v_jahreszahl->setFocus();
                               QTest::keyClick(d.v_jahreszahl, Qt::Key_Down);
                               QTest::keyClick(d.v_jahreszahl, Qt::Key_Return);
                           }),
                           bestaetigen()});
    ASSERT_EQ(boxen.size(), 2u);
    const int vorjahr = HEUTE.year() - 1;
    EXPECT_EQ(boxen[1].text, q("Im Zeitraum Jahr %1 wurden keine Gutschriften ausgestellt. Es wurde keine "
                               "DATEV-Datei geschrieben.")
                                 .arg(vorjahr));
    EXPECT_EQ(dateien_in(export_ordner).count("EXTF_Buchungsstapel_" + std::to_string(vorjahr) + ".csv"), 0u);
}
