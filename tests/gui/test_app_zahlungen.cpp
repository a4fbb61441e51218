// "Überweisungen erstellen…" through the main window on a real database file, driven with keys:
// the dealers with their amounts, IBANs and reasons, the transfer file and payment list written
// into the export folder (the file passes the SEPA validator), a second run that offers nothing
// already paid, the states of payment in the list of documents, and paying a Gutschrift again
// from that list only after the question that names the earlier run.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/dialogs/gutschriften_dialog.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/zahlung_dialog.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/gutschriften.hpp"
#include "vardelo/sitzung/zahlungen.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
namespace fs = std::filesystem;

namespace {

// Read once, so the issue date of the Gutschriften, the expected file names and the expected state
// texts share one day. DATEI below is built from it and must stay after it, because variables at
// namespace scope are initialised in the order of their definition within a file.
const QDate HEUTE = QDate::currentDate();
// Base name without extension, as UTF-8; for 3 January 2027 it is "Überweisungen 2027-01-03". The
// tests append ".xml", ".pdf" or " (2).xml".
const std::string DATEI = "Überweisungen " + HEUTE.toString(Qt::ISODate).toStdString();

// Turns a step for one dialog type into an Antwort. D has to be named at the call, since it cannot
// be deduced from a lambda. When another dialog appears, ASSERT_TRUE leaves only the inner lambda:
// the step is skipped and the test is marked as failed.
template <typename D>
Antwort im(std::function<void(D&)> schritt)
{
    // The step is captured by value because the answer runs after im() has returned.
    return [schritt](Dialog* d) {
        auto* dialog = qobject_cast<D*>(d);
        ASSERT_TRUE(dialog) << d->windowTitle().toStdString();
        schritt(*dialog);
    };
}

// The rows of the payment dialog: dealer, amount, documents, IBAN, what happens.
std::vector<QStringList> zeilen(const ZahlungDialog& d)
{
    // Copies the texts out of the model, so the rows can still be compared once the dialog is
    // closed.
    std::vector<QStringList> z;
    const QAbstractItemModel* m = d.tabelle()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList zeile;
        for (int s = 0; s < m->columnCount(); ++s)
            zeile << m->index(r, s).data().toString();
        z.push_back(zeile);
    }
    return z;
}

// Fixture for the tests with a window. vorbereiten() has to run before starten(), because it
// writes the settings and issues the Gutschriften that the window then finds; von() gives a result
// only after it.
struct ZahlungenFenster : AppBasis {
    fs::path export_ordner = home / "export";
    // Filled by vorbereiten(). von() returns references into this vector, so they hold only as
    // long as it is not assigned again.
    std::vector<GutschriftZeile> belege;

    // The shop with its account, Müller with address and IBAN, Schulze with address only; both
    // dealers' Gutschriften issued.
    void vorbereiten()
    {
        beispiel();
        // The sender, the account to pay from and the export folder. The path goes through
        // utf8_aus_pfad because JSON strings are UTF-8.
        nlohmann::json e = {{"assistent_erledigt", true},
                            {"tipps_beim_start", false},
                            {"absender_firma", "Funkzentrale Nord GmbH"},
                            {"absender_strasse", "Hafenstraße 12"},
                            {"absender_plz", "20457"},
                            {"absender_ort", "Hamburg"},
                            {"absender_steuernummer", "22/815/08150"},
                            {"bank_iban", "DE02120300000000202051"},
                            {"export_ordner", utf8_aus_pfad(export_ordner)}};
        einstellungen(e.dump());
        // A session of its own on the window's database file. It is local, so it is gone before
        // the test calls starten().
        Abrechnungssitzung s(std::make_unique<Datenbank>(home / "provisionen.db"));
        // Each dealer is loaded, completed and saved together with the identifiers read back from
        // the database. Only Müller gets an IBAN, which makes Schulze the case "keine IBAN" in the
        // tests.
        for (const std::int64_t id : {mueller, schulze}) {
            Haendler h = *s.db().haendler(id);
            h.strasse = "Marktstraße 1";
            h.plz = "21073";
            h.ort = "Hamburg";
            h.steuernummer = "47/123/45678";
            h.telefon = "040 7654321";
            h.email = "info@haendler.de";
            if (id == mueller)
                h.iban = "DE89370400440532013000";
            s.db().haendler_speichern(h, s.db().kennungen(id));
        }
        s.db().leistungszeitraum_setzen(aid, "2026-10-01", "2026-10-31");
        s.oeffnen(aid);
        Aussteller a;
        a.partei = {"Funkzentrale Nord GmbH", "Hafenstraße 12", "20457", "Hamburg", "DE", "", "", "22/815/08150", "", false, "", ""};
        // The last argument supplies the document of each Gutschrift: a short text with its
        // heading is enough here, as the tests look at payments and not at the PDF's content.
        belege = gutschriften_ausstellen(s, {mueller, schulze}, HEUTE.toString(Qt::ISODate).toStdString(), a,
                                         [](const GutschriftBeleg& b) {
                                             return std::vector<Dokument>{{"pdf", "", "%TEXT\n" + b.ueberschrift()}};
                                         })
                     .gutschriften;
    }
    const GutschriftZeile& von(std::int64_t haendler) const
    {
        for (const GutschriftZeile& g : belege)
            if (g.haendler_id == haendler)
                return g;
        // A reference cannot stand for "not found", so a dealer without a Gutschrift ends the test
        // with an exception.
        throw std::runtime_error("kein Beleg");
    }
};

} // namespace

// The phases build on each other: the first run pays Müller, the second is cancelled and leaves
// the name with " (2)" free, and the repeated payment from the list then takes that name.
TEST_F(ZahlungenFenster, ZweiterLaufBietetNichtsBezahltesAnUndErneutNurNachFrage)
{
    vorbereiten();
    starten();
    const QString mueller_brutto = q(vardelo::fmt(von(mueller).brutto).c_str());
    const QString werktag = naechster_werktag(HEUTE).toString(QStringLiteral("dd.MM.yyyy"));

    // First run: the date typed, Return creates.
    std::vector<QStringList> erste;
    // The answers are used up in the order in which dialogs appear, and boxen records them in the
    // same order: boxen[0] is the payment dialog, boxen[1] the report.
    std::vector<Box> boxen = mit_antworten([this] { app->befehl_ausfuehren("ueberweisungen"); },
                                           {im<ZahlungDialog>([&](ZahlungDialog& d) {
                                                erste = zeilen(d);
                                                // It fits a screen of 1024 × 768.
                                                EXPECT_LE(d.sizeHint().width(), 1024);
                                                EXPECT_EQ(d.ausfuehrung->text(), werktag);
                                                EXPECT_EQ(d.summe->text(), q("1 Überweisung über ") + mueller_brutto);
                                                // Ctrl+A selects the proposed date so that typing
                                                // replaces it; otherwise the digits would be added
                                                // to the text already there.
                                                QTest::keyClick(d.ausfuehrung, Qt::Key_A, Qt::ControlModifier);
                                                QTest::keyClicks(d.ausfuehrung, werktag);
                                                QTest::keyClick(d.ausfuehrung, Qt::Key_Return);
                                            }),
                                            bestaetigen()});
    // ASSERT rather than EXPECT, because the lines below index into the rows.
    ASSERT_EQ(erste.size(), 2u);
    EXPECT_EQ(erste[0], (QStringList{q("Müller"), mueller_brutto, q(von(mueller).nummer.c_str()),
                                     q("DE89 3704 0044 0532 0130 00"), q("wird überwiesen")}));
    EXPECT_EQ(erste[1][0], q("Schulze"));
    // Schulze stays in the list with a dash and a reason but is not paid, which is why the sum
    // above speaks of one transfer for two rows.
    EXPECT_EQ(erste[1][3], q("–"));
    EXPECT_EQ(erste[1][4], q("keine IBAN"));
    ASSERT_EQ(boxen.size(), 2u);
    // The box keeps amounts together with non-breaking spaces.
    const QString bericht = QString(boxen[1].text).replace(QChar(0x00A0), u' ');
    EXPECT_TRUE(bericht.contains(q("Müller  ") + mueller_brutto)) << bericht.toStdString();
    EXPECT_TRUE(bericht.contains(q("Schulze: keine IBAN"))) << bericht.toStdString();
    // pfad_aus_utf8 keeps the "Ü" intact on Windows, where a narrow string would be read in the
    // system's code page.
    const fs::path datei = export_ordner / pfad_aus_utf8(DATEI + ".xml");
    ASSERT_TRUE(fs::exists(datei));
    EXPECT_TRUE(fs::exists(export_ordner / pfad_aus_utf8(DATEI + ".pdf")));
    std::string ausgabe;
    // The validator's output is collected so that a failure shows what it objected to.
    EXPECT_EQ(testhilfe::pruefen("--sepa", {datei}, &ausgabe), 0) << ausgabe;

    // Second run: only Schulze, who is not paid; nothing already paid is offered.
    std::vector<QStringList> zweite;
    mit_antworten([this] { app->befehl_ausfuehren("ueberweisungen"); }, {im<ZahlungDialog>([&](ZahlungDialog& d) {
                                                                             zweite = zeilen(d);
                                                                             QTest::keyClick(d.tabelle(), Qt::Key_Escape);
                                                                         })});
    ASSERT_EQ(zweite.size(), 1u);
    EXPECT_EQ(zweite[0][0], q("Schulze"));
    EXPECT_EQ(dateien_in(export_ordner).count(DATEI + " (2).xml"), 0u);

    // The list of documents: the states; Müller's paid Gutschrift included again only after the
    // question, which names the run.
    std::map<std::int64_t, QString> stand;
    std::map<std::int64_t, QString> danach;
    std::vector<QStringList> wieder;
    boxen = mit_antworten(
        [this] { app->befehl_ausfuehren("gutschriften"); },
        {im<GutschriftenDialog>([&](GutschriftenDialog& d) {
             // Maps each Gutschrift's id to its state, the text in the last column. Row r of the
             // model belongs to entry r of gezeigt(); keyed by id, the result does not depend on
             // the sorting.
             const auto lesen = [](GutschriftenDialog& l) {
                 std::map<std::int64_t, QString> s;
                 const QAbstractItemModel* m = l.tabelle()->model();
                 for (int r = 0; r < m->rowCount(); ++r)
                     s[l.gezeigt()[static_cast<std::size_t>(r)].id] = m->index(r, m->columnCount() - 1).data().toString();
                 return s;
             };
             stand = lesen(d);
             EXPECT_LE(d.sizeHint().width(), 1024);
             d.waehlen(von(mueller).id);
             // ueberweisen() opens further dialogs and comes back only when they are answered.
             // Posted through the timer, it starts after this answer has returned, so the next
             // answers can reach those dialogs. lesen is copied because its scope has ended by
             // then; danach belongs to the test and may be referenced.
             QTimer::singleShot(0, &d, [&d, &danach, lesen] {
                 d.ueberweisen();
                 danach = lesen(d);
                 // The list closes last, which lets the command "gutschriften" return.
                 d.abbrechen();
             });
         }),
         knopf_druecken("Erneut überweisen"), im<ZahlungDialog>([&](ZahlungDialog& d) {
             wieder = zeilen(d);
             QTest::keyClick(d.tabelle(), Qt::Key_Return);
         }),
         bestaetigen()});
    EXPECT_EQ(stand[von(mueller).id], q("zur Zahlung übergeben am ") + HEUTE.toString(QStringLiteral("dd.MM.yyyy")) +
                                          q(" („") + q(DATEI.c_str()) + q(".xml“)"));
    EXPECT_EQ(stand[von(schulze).id], q("offen"));
    ASSERT_GE(boxen.size(), 3u);
    EXPECT_TRUE(boxen[1].text.contains(q(("„" + DATEI + ".xml“").c_str()))) << boxen[1].text.toStdString();
    ASSERT_EQ(wieder.size(), 2u);
    EXPECT_TRUE(wieder[0][4].startsWith(q("wird überwiesen – erneut, schon am "))) << wieder[0][4].toStdString();
    // The state now names the newer run's file instead of the first one's.
    EXPECT_EQ(danach[von(mueller).id], q("zur Zahlung übergeben am ") + HEUTE.toString(QStringLiteral("dd.MM.yyyy")) +
                                           q(" („") + q(DATEI.c_str()) + q(" (2).xml“)"));
    EXPECT_EQ(dateien_in(export_ordner).count(DATEI + " (2).xml"), 1u);
}

// Answering the question with "Abbrechen" writes nothing.
TEST_F(ZahlungenFenster, ErneutOhneBestaetigungSchreibtNichts)
{
    vorbereiten();
    starten();
    // Return accepts the payment dialog with its proposed date, then closes the report.
    mit_antworten([this] { app->befehl_ausfuehren("ueberweisungen"); }, {bestaetigen(), bestaetigen()});
    const std::set<std::string> vorher = dateien_in(export_ordner);
    ASSERT_EQ(vorher.count(DATEI + ".xml"), 1u);
    const std::vector<Box> boxen = mit_antworten(
        [this] { app->befehl_ausfuehren("gutschriften"); },
        {im<GutschriftenDialog>([&](GutschriftenDialog& d) {
             d.waehlen(von(mueller).id);
             QTimer::singleShot(0, &d, [&d] {
                 d.ueberweisen();
                 d.abbrechen();
             });
         }),
         bestaetigen()});
    // Only the list and the question appeared: Return on the question took its default button, so
    // no payment dialog followed. The first test has to press "Erneut überweisen" explicitly.
    ASSERT_EQ(boxen.size(), 2u);
    EXPECT_TRUE(boxen[1].text.contains(q("zur Zahlung übergeben"))) << boxen[1].text.toStdString();
    EXPECT_EQ(dateien_in(export_ordner), vorher);
    // The database, too, still knows just the first run.
    EXPECT_EQ(app->sitzung().db().zahlungslaeufe().size(), 1u);
}

// The execution date as typed: a date of the form TT.MM.JJJJ not before today, else refused with
// the dialog left open.
TEST(ZahlungDialogDatum, NurGueltigeDatenAbHeute)
{
    QWidget fenster;
    fenster.show();
    OffenerBetrag o;
    o.haendler_id = 1;
    o.name = "Müller";
    o.betrag = 11900;
    // A fixed Sunday instead of HEUTE, so the proposed date is known: the next working day, Monday
    // 04.01.2027. Typing the Sunday itself is still accepted.
    const QDate heute(2027, 1, 3);
    // "31.02.2027" has the right form but is no calendar date; "2027-01-05" is a later day in the
    // wrong form.
    const std::vector<std::pair<QString, std::optional<QDate>>> faelle = {
        {q("04.01.2027"), QDate(2027, 1, 4)}, {q("03.01.2027"), QDate(2027, 1, 3)},
        {q("02.01.2027"), std::nullopt},      {q("31.02.2027"), std::nullopt},
        {q("2027-01-05"), std::nullopt},      {q(""), std::nullopt},
    };
    for (const auto& [text, erwartet] : faelle) {
        // A new dialog for each case, so no earlier choice can carry over.
        ZahlungDialog d(&fenster, {o}, q("Konto"), q("/tmp"), heute);
        EXPECT_EQ(d.ausfuehrung->text(), q("04.01.2027"));
        d.ausfuehrung->setText(text);
        // An accepted date must bring up no box; a refused one brings up one message, which the
        // single answer closes.
        const std::vector<Box> boxen =
            mit_antworten([&] { d.erstellen(); }, erwartet ? std::vector<Antwort>{} : std::vector<Antwort>{bestaetigen()});
        const std::optional<ZahlungWahl> wahl = d.wahl();
        EXPECT_EQ(wahl.has_value(), erwartet.has_value()) << text.toStdString();
        // Reading an empty optional is undefined, and a mismatch has already been reported above.
        if (wahl && erwartet) {
            EXPECT_EQ(wahl->ausfuehrung, *erwartet);
        }
        EXPECT_EQ(boxen.size(), erwartet ? 0u : 1u) << text.toStdString();
    }
    // Nobody to pay: refused whatever the date.
    o.betrag = -500;
    o.grund = "Betrag zu seinen Lasten";
    // The proposed date is left untouched and valid, so the refusal can come only from there being
    // nobody to pay.
    ZahlungDialog d(&fenster, {o}, q("Konto"), q("/tmp"), heute);
    const std::vector<Box> boxen = mit_antworten([&] { d.erstellen(); }, {bestaetigen()});
    EXPECT_FALSE(d.wahl());
    ASSERT_EQ(boxen.size(), 1u);
    EXPECT_TRUE(boxen[0].text.contains(q("Niemandem ist etwas zu überweisen"))) << boxen[0].text.toStdString();
}
