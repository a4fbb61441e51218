// A statement file lands in the settlement of its month, through the real window on a real
// database file: a file of another month given at start, handed over by a later start and
// chosen in the import command's file dialog asks where it goes, and each answer does what it
// says; the report names the settlement; an import without an open settlement proposes the
// files' month; the start opens the settlement that was open at the last end.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/importer/lesen.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
namespace fs = std::filesystem;

namespace {

// A freenet list of three rows whose period column holds `zeitraum`; the name makes the rows
// (their customer names) and so the content and digest of each file its own.
std::string freenet_liste(const std::string& zeitraum, const std::string& marke)
{
    std::string text = "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;"
                       "Rufnummer;Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;"
                       "Prozent;Betrag\r\n";
    for (int i = 0; i < 3; ++i)
        text += zeitraum + ";Aktivierung;1;111;" + marke + std::to_string(i) +
                ";05.12.2026;;015112345678;8949;354000000000001;Phone;Anna;" + marke + std::to_string(i) +
                ";FN;Allnet Flat;100;1,00\r\n";
    return text;
}

// The names of the files a settlement holds, in import order.
std::vector<std::string> dateien_von(Datenbank& db, std::int64_t aid)
{
    std::vector<std::string> namen;
    for (const DateiZeile& d : db.dateien(aid))
        namen.push_back(d.dateiname);
    return namen;
}

// The settlement of that title, 0 when there is none.
std::int64_t id_von(Datenbank& db, const std::string& titel)
{
    for (const AbrechnungUebersicht& a : db.abrechnungen())
        if (a.titel == titel)
            return a.id;
    return 0;
}

// What an import report showed: its text as "Kopieren" gives it, and its lines.
struct Gelesen {
    QString text;
    QStringList zeilen;
};

// Reads the report and closes it with "OK".
Antwort bericht_lesen(Gelesen& ziel)
{
    return [&ziel](Dialog* d) {
        auto* b = qobject_cast<ImportBericht*>(d);
        ASSERT_TRUE(b) << d->windowTitle().toStdString();
        ziel.text = b->als_text();
        const QAbstractItemModel* m = b->dateien_tabelle()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList felder;
            for (int c = 0; c < m->columnCount(); ++c)
                felder << m->index(r, c).data().toString();
            ziel.zeilen << felder.join(u'|');
        }
        b->ok();
    };
}

Antwort escape()
{
    return [](Dialog* d) { QTest::keyClick(d, Qt::Key_Escape); };
}

struct MonatTest : AppBasis {
    std::int64_t november = 0;
    std::int64_t dezember = 0;

    // "November 2026" with a November list, changed last (as after one Strg+Z); "Dezember 2026"
    // with nothing yet, when asked for.
    void zwei_monate(bool mit_dezember)
    {
        Datenbank db(home / "provisionen.db");
        if (mit_dezember)
            dezember = db.abrechnung_neu("Dezember 2026");
        november = db.abrechnung_neu("November 2026");
        testhilfe::schreibe_datei(home / "nov.csv", freenet_liste("2026-11", "N"));
        db.importieren(november, lies_datei(home / "nov.csv"));
        SQLite::Database roh((home / "provisionen.db").string(), SQLite::OPEN_READWRITE);
        roh.exec("UPDATE abrechnung SET geaendert = '2027-01-02 10:00:00' WHERE titel = 'Dezember 2026'");
        roh.exec("UPDATE abrechnung SET geaendert = '2027-01-03 09:00:00' WHERE titel = 'November 2026'");
    }
    QString datei(const char* name, const std::string& zeitraum)
    {
        testhilfe::schreibe_datei(home / name, freenet_liste(zeitraum, name));
        return q(home / name);
    }
    // The files as the program's start hands them to the window (App::start_dateien).
    std::vector<Box> beim_start(const QStringList& dateien, std::vector<Antwort> antworten)
    {
        app->start_dateien = dateien;
        return mit_antworten([this] { app->befehl_ausfuehren("start_import"); }, std::move(antworten));
    }
    // A fresh application folder for the next case of a table.
    void neues_home(testhilfe::TempOrdner& ordner)
    {
        delete root.data();
        QApplication::processEvents();
        home = ordner.pfad();
        qputenv("VARDELO_HOME", QByteArray::fromStdString(home.string()));
        einstellungen(R"({"assistent_erledigt": true, "tipps_beim_start": false})");
    }
};

} // namespace

// The fault: a December file given at start while November was changed last. The question
// names both months; each answer puts the file where it says, the window shows that
// settlement and the report names it.
TEST_F(MonatTest, StartdateiEinesAnderenMonatsJeAntwort)
{
    const struct Fall {
        const char* name;
        bool mit_dezember;
        Antwort antwort;
        const char* ziel;  // nullptr: skipped
        const char* knopf; // the first button, the default
    } faelle[] = {
        {"Return: in die des Monats", true, bestaetigen(), "Dezember 2026", "In „Dezember 2026“"},
        {"Return: eine neue", false, bestaetigen(), "Dezember 2026", "Neue Abrechnung „Dezember 2026“"},
        {"trotzdem in die offene", true, knopf_druecken("Trotzdem in „November 2026“"), "November 2026",
         "In „Dezember 2026“"},
        {"Escape", true, escape(), nullptr, "In „Dezember 2026“"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        testhilfe::TempOrdner ordner;
        neues_home(ordner);
        zwei_monate(f.mit_dezember);
        starten();
        ASSERT_EQ(app->sitzung().aid(), november);
        const QString dez = datei("freenet_Dezember.csv", "2026.12.07-2026.12.13");
        QString erster_knopf;
        Gelesen bericht;
        const std::vector<Box> boxen = beim_start({dez}, {[&](Dialog* d) {
                                                              if (QPushButton* k = d->findChild<QPushButton*>())
                                                                  erster_knopf = k->text();
                                                              f.antwort(d);
                                                          },
                                                          bericht_lesen(bericht)});
        ASSERT_EQ(boxen.size(), 2U);
        EXPECT_EQ(boxen[0].titel, q("Anderer Abrechnungsmonat"));
        const QString frage = boxen[0].text;
        EXPECT_TRUE(frage.startsWith(q("„freenet_Dezember.csv“ gehört nach seinem Zeitraum zu Dezember 2026.\n"
                                       "Geöffnet ist die Abrechnung „November 2026“.")))
            << frage.toStdString();
        EXPECT_EQ(frage.contains(q("Für Dezember 2026 gibt es die Abrechnung „Dezember 2026“.")), f.mit_dezember);
        EXPECT_EQ(erster_knopf, q(f.knopf));

        Datenbank& db = app->sitzung().db();
        const std::int64_t ziel = f.ziel ? id_von(db, f.ziel) : 0;
        if (f.ziel) {
            ASSERT_NE(ziel, 0);
            EXPECT_EQ(app->sitzung().aid(), ziel);
            EXPECT_EQ(root->windowTitle(), q("Vardelo - [") + q(f.ziel) + u']');
            const std::vector<std::string> erwartet = ziel == november
                                                          ? std::vector<std::string>{"nov.csv", "freenet_Dezember.csv"}
                                                          : std::vector<std::string>{"freenet_Dezember.csv"};
            EXPECT_EQ(dateien_von(db, ziel), erwartet);
            EXPECT_EQ(app->sitzung().positionen().size(), ziel == november ? 6U : 3U);
            EXPECT_TRUE(bericht.text.contains(q("\nImportiert in die Abrechnung „") + q(f.ziel) + q("“.\n")))
                << bericht.text.toStdString();
        } else {
            // Nothing stored anywhere, November still open; the report says why.
            EXPECT_EQ(app->sitzung().aid(), november);
            EXPECT_EQ(dateien_von(db, november), std::vector<std::string>{"nov.csv"});
            EXPECT_TRUE(dateien_von(db, dezember).empty());
            EXPECT_EQ(bericht.zeilen,
                      QStringList{q("freenet_Dezember.csv|freenet|0||übersprungen (Zeitraum Dezember 2026)")});
            EXPECT_FALSE(bericht.text.contains(q("Importiert in")));
        }
        EXPECT_EQ(db.abrechnungen().size(), 2U);
    }
}

// A later start hands over a December file: the same question, the answer is followed.
TEST_F(MonatTest, ZweiterStartFolgtDemMonat)
{
    zwei_monate(true);
    starten();
    const QString dez = datei("kw50.csv", "2026.12.07-2026.12.13");
    Gelesen bericht;
    Waechter w;
    w.uebergehen = [](Dialog* d) { return qobject_cast<FortschrittFenster*>(d) != nullptr; };
    w.dann(bestaetigen());
    w.dann(bericht_lesen(bericht));
    app->fremdstart({dez});
    ASSERT_TRUE(warten_bis([&] { return w.fertig() && !QApplication::activeModalWidget(); }, 20000));
    ASSERT_EQ(w.boxen.size(), 2U);
    EXPECT_EQ(w.boxen[0].titel, q("Anderer Abrechnungsmonat"));
    EXPECT_EQ(app->sitzung().aid(), dezember);
    EXPECT_EQ(dateien_von(app->sitzung().db(), dezember), std::vector<std::string>{"kw50.csv"});
    EXPECT_TRUE(bericht.text.contains(q("Importiert in die Abrechnung „Dezember 2026“.")));
}

// Chosen in the import command's file dialog: asked likewise; a file of the open month is not.
TEST_F(MonatTest, ImportbefehlFragtNurBeiAnderemMonat)
{
    zwei_monate(true);
    starten();
    const QString nov = datei("nov2.csv", "2026-11");
    const QString dez = datei("dez.csv", "2026-12");
    for (const QString& pfad : {nov, dez}) {
        QStringList titel;
        QTimer uhr;
        QObject::connect(&uhr, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || qobject_cast<FortschrittFenster*>(w))
                return;
            titel << w->windowTitle();
            if (auto* wahl = qobject_cast<QFileDialog*>(w)) {
                auto* name = wahl->findChild<QLineEdit*>(q("fileNameEdit"));
                ASSERT_TRUE(name);
                name->setText(pfad);
                static_cast<QDialog*>(wahl)->accept();
            } else if (auto* b = qobject_cast<ImportBericht*>(w)) {
                b->ok();
            } else {
                QTest::keyClick(w, Qt::Key_Return);
            }
        });
        uhr.start(10);
        app->befehl_ausfuehren("importieren");
        if (pfad == nov)
            EXPECT_EQ(titel, (QStringList{q("Provisionsabrechnungen importieren"), q("Import abgeschlossen")}));
        else
            EXPECT_EQ(titel, (QStringList{q("Provisionsabrechnungen importieren"), q("Anderer Abrechnungsmonat"),
                                          q("Import abgeschlossen")}));
    }
    Datenbank& db = app->sitzung().db();
    EXPECT_EQ(dateien_von(db, november), (std::vector<std::string>{"nov.csv", "nov2.csv"}));
    EXPECT_EQ(dateien_von(db, dezember), std::vector<std::string>{"dez.csv"});
    EXPECT_EQ(app->sitzung().aid(), dezember);
}

// Files of two months in one run: the report names the settlement per file, in a column; the
// unasked November file stays in November, the December ones go to the new December.
TEST_F(MonatTest, BerichtNenntDieAbrechnungJeDatei)
{
    zwei_monate(false);
    starten();
    const QStringList dateien = {datei("nov2.csv", "2026-11"), datei("kw49.csv", "2026.11.30-2026.12.06"),
                                 datei("kw50.csv", "2026.12.07-2026.12.13")};
    Gelesen bericht;
    const std::vector<Box> boxen = beim_start(dateien, {bestaetigen(), bericht_lesen(bericht)});
    ASSERT_EQ(boxen.size(), 2U);
    EXPECT_TRUE(boxen[0].text.startsWith(q("„kw49.csv“ gehört"))) << boxen[0].text.toStdString();
    EXPECT_TRUE(bericht.text.contains(q("Datei\tFormat\tPos.\tSumme\tHinweis\tAbrechnung\n"))) << bericht.text.toStdString();
    ASSERT_EQ(bericht.zeilen.size(), 3);
    EXPECT_TRUE(bericht.zeilen[0].startsWith(q("nov2.csv|freenet|3|"))) << bericht.zeilen[0].toStdString();
    EXPECT_TRUE(bericht.zeilen[0].endsWith(q("|OK|November 2026")));
    EXPECT_TRUE(bericht.zeilen[1].endsWith(q("|OK|Dezember 2026")));
    EXPECT_TRUE(bericht.zeilen[2].endsWith(q("|OK|Dezember 2026")));
    EXPECT_FALSE(bericht.text.contains(q("Importiert in")));
    Datenbank& db = app->sitzung().db();
    EXPECT_EQ(dateien_von(db, november), (std::vector<std::string>{"nov.csv", "nov2.csv"}));
    EXPECT_EQ(dateien_von(db, id_von(db, "Dezember 2026")), (std::vector<std::string>{"kw49.csv", "kw50.csv"}));
}

// Without an open settlement: the new one is proposed under the files' month; when that
// month's settlement exists, the import offers it first.
TEST_F(MonatTest, OhneOffeneAbrechnungDerMonatDerDateien)
{
    starten();
    ASSERT_FALSE(app->sitzung().aid());
    const QString dez = datei("dez.csv", "2026-12");
    QString vorgeschlagen;
    beim_start({dez}, {[&](Dialog* d) {
                           auto* feld = d->findChild<QLineEdit*>();
                           ASSERT_TRUE(feld);
                           vorgeschlagen = feld->text();
                           QTest::keyClick(feld, Qt::Key_Return);
                       },
                       bestaetigen()});
    EXPECT_EQ(vorgeschlagen, q("Dezember 2026"));
    ASSERT_TRUE(app->sitzung().abrechnung());
    EXPECT_EQ(app->sitzung().abrechnung()->titel, "Dezember 2026");
    const std::int64_t dezember_id = *app->sitzung().aid();

    // The open one deleted: December exists, none is open. Escape imports nothing, shows no
    // report; Return puts the file into December.
    Datenbank& db = app->sitzung().db();
    const std::int64_t januar = db.abrechnung_neu("Januar 2027");
    app->sitzung().oeffnen(januar);
    db.abrechnung_loeschen(januar);
    app->neu_einlesen();
    ASSERT_FALSE(app->sitzung().aid());
    const QString dez2 = datei("dez2.csv", "2026-12");
    std::vector<Box> boxen = beim_start({dez2}, {escape()});
    ASSERT_EQ(boxen.size(), 1U);
    EXPECT_EQ(boxen[0].titel, q("Dateien importieren"));
    EXPECT_TRUE(boxen[0].text.startsWith(q("Es ist keine Abrechnung geöffnet. Die Dateien gehören nach ihrem Zeitraum "
                                           "zu Dezember 2026, dafür gibt es die Abrechnung „Dezember 2026“.")))
        << boxen[0].text.toStdString();
    EXPECT_FALSE(app->sitzung().aid());
    EXPECT_EQ(dateien_von(db, dezember_id), std::vector<std::string>{"dez.csv"});
    boxen = beim_start({dez2}, {bestaetigen(), bestaetigen()});
    ASSERT_EQ(boxen.size(), 2U);
    EXPECT_EQ(boxen[1].titel, q("Import abgeschlossen"));
    EXPECT_EQ(app->sitzung().aid(), dezember_id);
    EXPECT_EQ(dateien_von(db, dezember_id), (std::vector<std::string>{"dez.csv", "dez2.csv"}));
}

// The start opens the settlement open at the last end; without one, or when it is gone or was
// in another database file, the one changed last.
TEST_F(MonatTest, StartOeffnetDieZuletztOffeneAbrechnung)
{
    zwei_monate(true);
    const auto neu_starten = [this] {
        app->beenden();
        ASSERT_TRUE(warten_bis([this] { return root.isNull(); }));
        starten();
    };
    starten();
    EXPECT_EQ(app->sitzung().aid(), november) << "nothing remembered: the one changed last";
    abrechnung_oeffnen(*app, dezember);
    ASSERT_EQ(app->sitzung().aid(), dezember);
    neu_starten();
    const nlohmann::json gemerkt = gespeichert()["letzte_abrechnung"];
    EXPECT_EQ(gemerkt["id"], dezember);
    EXPECT_EQ(gemerkt["datenbank"], (home / "provisionen.db").string());
    EXPECT_EQ(app->sitzung().aid(), dezember);
    EXPECT_EQ(root->windowTitle(), q("Vardelo - [Dezember 2026]"));

    // Remembered for another database file: not this one's.
    app->beenden();
    ASSERT_TRUE(warten_bis([this] { return root.isNull(); }));
    nlohmann::json s = gespeichert();
    s["letzte_abrechnung"]["datenbank"] = (home / "andere.db").string();
    einstellungen(s.dump());
    starten();
    EXPECT_EQ(app->sitzung().aid(), november);

    // Deleted meanwhile.
    abrechnung_oeffnen(*app, dezember);
    app->beenden();
    ASSERT_TRUE(warten_bis([this] { return root.isNull(); }));
    EXPECT_EQ(gespeichert()["letzte_abrechnung"]["id"], dezember);
    Datenbank(home / "provisionen.db").abrechnung_loeschen(dezember);
    starten();
    EXPECT_EQ(app->sitzung().aid(), november);
}
