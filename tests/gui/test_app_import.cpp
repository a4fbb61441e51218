// The settlement and import commands of the main window on a real database file: a new
// settlement, opening one from the list, the imported files, the import with its questions,
// report, progress window and cancel, the command-line import and files dropped on the window.
#include "vardelo/gui/abrechnungstitel.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/dateiwahl.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/abrechnungen_dialog.hpp"
#include "vardelo/gui/dialogs/dateien_dialog.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/gui/dialogs/kennung_zuordnen.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/pfad.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
namespace fs = std::filesystem;

namespace {

// The rows of a table as "cell|cell|…".
QStringList zeilen_von(QAbstractItemView* t)
{
    // A null table gives an empty list, so a comparison in a test fails with a readable difference
    // instead of a crash.
    QStringList zeilen;
    if (!t)
        return zeilen;
    const QAbstractItemModel* m = t->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        // The cells come from the model, not the view, so the header is not part of the rows and a
        // cut-off text in the window still arrives whole. Only top-level rows are read.
        QStringList felder;
        for (int c = 0; c < m->columnCount(); ++c)
            felder << m->index(r, c).data().toString();
        // An empty cell still leaves its separator: a skipped file has no amount, so its row reads
        // "liste.csv|freenet|0||übersprungen …" with two bars in a row.
        zeilen << felder.join(u'|');
    }
    return zeilen;
}

// A freenet list of n rows; `marke` makes the content (and so the digest) of each file its own,
// and its rows other contract lines (contract number and IMEI).
std::string freenet_liste(int n, const std::string& marke, const std::string& kennung = "111")
{
    // The header has 17 columns and each row below fills the same 17, the date in "Deaktiv"
    // staying empty. `kennung` goes into the column "Unterhaendler", which decides the dealer a
    // row belongs to.
    std::string text = "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;"
                       "Rufnummer;Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;"
                       "Prozent;Betrag\r\n";
    // Row i of the list with mark "A" carries "A0", "A1" and so on as contract number and as IMEI.
    // Each row is worth 1,00, so n rows add up to n euros: 30000 rows show as "30.000,00 €" in the
    // report.
    for (int i = 0; i < n; ++i)
        text += "2024-03;Aktivierung;1;" + kennung + ";" + marke + std::to_string(i) +
                ";05.03.2024;;015112345678;8949;" + marke + std::to_string(i) +
                ";Phone;Anna;Meier;FN;Allnet Flat;100;1,00\r\n";
    return text;
}

// Acts on whatever modal window is open, every 10 ms, while a command waits in a nested loop.
// The handler gets the window; it closes it (or leaves it to a later round). A timer does not
// fire again while its handler runs: what opens a further window is started by a timer of its
// own.
struct Aufsicht {
    // The timer belongs to the struct, so its end also ends the calls. Handlers mostly capture
    // locals of the test by reference, so the object has to be declared after those locals in
    // order to go before them.
    QTimer uhr;
    // Called on every tick as long as the same window stays open, not once per window. A handler
    // that starts something and leaves the window open needs a flag of its own against doing it
    // again 10 ms later.
    std::function<void(QWidget*)> handeln;
    QStringList titel; // every window met, once each
    // Only the last window is compared. A list that comes to the front again after a question box
    // is therefore entered a second time: list, box, list gives three titles. As a QPointer it
    // turns null when the window is destroyed, so a new window at the same address still counts as
    // new.
    QPointer<QWidget> zuletzt;

    explicit Aufsicht(std::function<void(QWidget*)> h) : handeln(std::move(h))
    {
        QObject::connect(&uhr, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // The timer also fires before the command has shown its window and between two
            // windows; those rounds do nothing.
            if (!w || !w->isVisible())
                return;
            // The title is noted before the handler runs, since the handler may close the window,
            // and nothing touches the window after that call.
            if (w != zuletzt) {
                titel << w->windowTitle();
                zuletzt = w;
            }
            handeln(w);
        });
        // Runs from construction on, so the object has to exist before the command that blocks:
        // the ticks are then delivered by the event loop of the modal window.
        uhr.start(10);
    }
};

// What the import report showed.
struct Bericht {
    // The rows of the file table, one per file handed to the import, as zeilen_von() writes them:
    // file, provider, number of positions, amount, note.
    QStringList dateien;
    // The rows of the table of unassigned identifiers: provider, identifier, number of positions,
    // amount.
    QStringList kennungen;
    // True only if the report had an assign button and it was enabled; a missing button counts as
    // off.
    bool knopf_an = false;
};

struct ImportTest : AppBasis {
    testhilfe::TempOrdner ordner;
    // One entry per report closed by bericht_lesen(), in order of appearance. It keeps growing
    // over several imports in one test, so a test either counts on that or clears it.
    std::vector<Bericht> berichte;

    // A fixture copied under a name of its own into the test's folder.
    QString kopie(const std::string& fixture, const std::string& name)
    {
        // copy_file() without options fails if the target exists, so a name can be used once per
        // folder.
        fs::copy_file(testhilfe::testdaten(fixture), ordner / name);
        return q(ordner / name);
    }
    QString datei(const std::string& name, const std::string& inhalt)
    {
        testhilfe::schreibe_datei(ordner / name, inhalt);
        return q(ordner / name);
    }

    // Reads the report and closes it with "OK".
    bool bericht_lesen(QWidget* w)
    {
        auto* b = qobject_cast<ImportBericht*>(w);
        // False tells the calling handler that this is some other window, such as a question or
        // the progress window, which it then has to answer itself. That is why the handlers call
        // this first.
        if (!b)
            return false;
        // Everything is copied out before ok(), because afterwards the window and its tables can
        // no longer be relied on.
        berichte.push_back({zeilen_von(b->dateien_tabelle()), zeilen_von(b->kennungen_tabelle()),
                            b->zuordnen_knopf() && b->zuordnen_knopf()->isEnabled()});
        b->ok();
        return true;
    }

    std::vector<DateiZeile> gespeicherte_dateien()
    {
        // Needs an open settlement, since the id is dereferenced unchecked. The rows come from the
        // database, not from what the window shows.
        return app->sitzung().db().dateien(*app->sitzung().aid());
    }

    // The import command with the files handed over, as a later start or the wizard hands them;
    // without files the menu's command, which asks for them.
    void importieren(std::optional<QStringList> dateien = std::nullopt)
    {
        // No value and an empty list are two different ways in: the first runs the menu's command,
        // the second goes through "start_import" with nothing to read. Both have to end in the
        // file dialog.
        if (!dateien) {
            app->befehl_ausfuehren("importieren");
            return;
        }
        app->start_dateien = std::move(*dateien);
        // Comes back after the report has been closed, as the modal windows run inside this call.
        // Tests can therefore check titles, reports and database directly afterwards.
        app->befehl_ausfuehren("start_import");
    }

    // Where the import's file dialog starts now (the folder it remembers); the dialog is
    // cancelled.
    QString dateiwahl_beginnt_in()
    {
        QString start;
        // An ASSERT in a handler leaves only the handler, not the test, and it needs a handler
        // that returns nothing.
        Aufsicht w([&](QWidget* d) {
            auto* wahl = qobject_cast<QFileDialog*>(d);
            ASSERT_TRUE(wahl);
            start = wahl->directory().absolutePath();
            // Cancelling leaves the remembered folder as it is, so asking for it here does not
            // disturb what the test checks next.
            wahl->reject();
        });
        app->befehl_ausfuehren("importieren");
        // Exactly one window may appear, so this also checks that no other question comes before
        // the file dialog.
        EXPECT_EQ(w.titel, QStringList{q("Provisionsabrechnungen importieren")});
        return start;
    }
};

} // namespace

// ---- Title proposal and new settlement ----------------------------------------------------------

TEST(Vorschlag, VormonatAuchUeberDenJahreswechsel)
{
    // The edges are the first and last days of a month and January, where the year goes back as
    // well: 1 January 2027 gives "Dezember 2026". 31 March has no counterpart in February and must
    // still give "Februar 2026".
    const struct {
        QDate heute;
        const char* titel;
    } faelle[] = {
        {QDate(2026, 11, 1), "Oktober 2026"},
        {QDate(2026, 11, 30), "Oktober 2026"},
        {QDate(2027, 1, 1), "Dezember 2026"},
        {QDate(2027, 1, 31), "Dezember 2026"},
        {QDate(2026, 3, 31), "Februar 2026"},
        {QDate(2026, 4, 15), "März 2026"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(vorschlag_titel(f.heute), q(f.titel)) << f.heute.toString(Qt::ISODate).toStdString();
}

TEST_F(ImportTest, NeueAbrechnungNurMitTitel)
{
    starten();
    // nullopt: the box is cancelled.
    const struct {
        std::optional<const char*> eingabe;
        std::optional<const char*> gespeichert;
    } faelle[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   \t ", std::nullopt},
        {"  März 2026  ", "März 2026"},
    };
    // All cases run in the same window on the same database, so each compares with the number of
    // settlements just before it rather than with a fixed count.
    for (const auto& f : faelle) {
        Aufsicht w([&](QWidget* d) {
            auto* feld = d->findChild<QLineEdit*>();
            ASSERT_TRUE(feld);
            // An empty text is confirmed with Return and is thus a different case from cancelling,
            // although neither may store anything. setText() replaces the proposed title, which
            // would otherwise be accepted.
            if (f.eingabe) {
                feld->setText(q(*f.eingabe));
                QTest::keyClick(feld, Qt::Key_Return);
            } else {
                QTest::keyClick(feld, Qt::Key_Escape);
            }
        });
        const auto vorher = app->sitzung().db().abrechnungen().size();
        app->befehl_ausfuehren("neu");
        const auto liste = app->sitzung().db().abrechnungen();
        EXPECT_EQ(liste.size() > vorher, f.gespeichert.has_value());
        // The spaces around the title are removed before it is stored: "  März 2026  " becomes
        // "März 2026". The new settlement stands first in the list and is the one open afterwards.
        if (f.gespeichert) {
            ASSERT_EQ(liste.size(), vorher + 1);
            EXPECT_EQ(liste.front().titel, *f.gespeichert);
            EXPECT_EQ(app->sitzung().aid(), liste.front().id);
        } else {
            EXPECT_EQ(liste.size(), vorher);
        }
        // One window in every case: a blank title brings neither a message nor a second request.
        EXPECT_EQ(w.titel, QStringList{q("Neue Abrechnung")});
    }
}

TEST_F(ImportTest, GleicherTitelNurNachRueckfrage)
{
    {
        // The block closes this connection before the window opens the same file. The later tests
        // prepare their data in the same way.
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("Mai 2025");
    }
    starten();
    // The title typed, then the question answered: first "Nein" (the default, Return), then "Ja".
    for (const bool ja : {false, true}) {
        QString frage;
        Aufsicht w([&](QWidget* d) {
            // The input field tells the two windows apart: the title box has one, the question
            // does not.
            if (auto* feld = d->findChild<QLineEdit*>()) {
                feld->setText(q("Mai 2025"));
                QTest::keyClick(feld, Qt::Key_Return);
                return;
            }
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text().startsWith(q("Es gibt")))
                    frage = l->text();
            if (ja) {
                for (QPushButton* k : d->findChildren<QPushButton*>())
                    if (k->text() == q("Ja"))
                        k->click();
            } else {
                // Return goes to the window itself and so presses the default button, which shows
                // that "Nein" is the default.
                QTest::keyClick(d, Qt::Key_Return);
            }
        });
        const auto vorher = app->sitzung().db().abrechnungen().size();
        app->befehl_ausfuehren("neu");
        EXPECT_EQ(app->sitzung().db().abrechnungen().size() > vorher, ja);
        EXPECT_EQ(app->sitzung().db().abrechnungen().size(), vorher + (ja ? 1 : 0));
        // The comparison stops before the date, which depends on the day the test runs. The
        // settlement named is the empty one from the preparation, hence "0 Positionen".
        EXPECT_TRUE(frage.startsWith(q("Es gibt bereits eine Abrechnung „Mai 2025“ (0 Positionen, angelegt am ")))
            << frage.toStdString();
    }
}

TEST_F(ImportTest, ImportOhneAbrechnungFragtErstNachDemTitel)
{
    starten();
    const QString liste = kopie("csv/freenet_utf8.csv", "liste.csv");
    // Cancelled: nothing imported, no report; the folder is remembered all the same.
    {
        Aufsicht w([](QWidget* d) { QTest::keyClick(d->findChild<QLineEdit*>(), Qt::Key_Escape); });
        // There is no settlement yet, so the title is asked for before the file is read. Escape
        // there gives up the whole import.
        importieren(QStringList{liste});
        EXPECT_EQ(w.titel, QStringList{q("Neue Abrechnung")});
    }
    EXPECT_TRUE(app->sitzung().db().abrechnungen().empty());
    // The folder comes from the file handed over, though nothing was read from it. No settlement
    // is open here either, and the helper accepts just one window: the file dialog comes before
    // the question for a title.
    EXPECT_EQ(dateiwahl_beginnt_in(), q(ordner.pfad()));
    // Confirmed: the new settlement takes the file.
    {
        // The title box is confirmed without typing, so the proposed title is the one that gets
        // stored.
        Aufsicht w([this](QWidget* d) {
            if (!bericht_lesen(d))
                QTest::keyClick(d->findChild<QLineEdit*>(), Qt::Key_Return);
        });
        importieren(QStringList{liste});
        EXPECT_EQ(w.titel, (QStringList{q("Neue Abrechnung"), q("Import abgeschlossen")}));
    }
    // Has to be fatal, as the next checks dereference the id.
    ASSERT_TRUE(app->sitzung().aid());
    // The title proposed is the month the file names, not the month before today.
    EXPECT_EQ(app->sitzung().db().abrechnung(*app->sitzung().aid())->titel, "März 2024");
    EXPECT_EQ(app->sitzung().positionen().size(), 3U);
    // Null means that every wait cursor set during the import was taken back. One left over would
    // stay on the whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- Import ---------------------------------------------------------------------------------------

TEST_F(ImportTest, DieselbeDateiZweimalMitNein)
{
    {
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("März 2024");
    }
    starten();
    const QString liste = kopie("csv/freenet_utf8.csv", "liste.csv");
    QString frage;
    Aufsicht w([&](QWidget* d) {
        if (bericht_lesen(d))
            return;
        frage = dialogtext(d);
        // "Nein" is the default answer.
        QTest::keyClick(d, Qt::Key_Return);
    });
    // The same path twice in one import: the question can only come up because the first file is
    // already stored when the second is checked.
    importieren(QStringList{liste, liste});
    EXPECT_EQ(w.titel, (QStringList{q("Bereits importiert"), q("Import abgeschlossen")}));
    EXPECT_EQ(frage, q("„liste.csv“ wurde bereits importiert (in: März 2024).\n\nTrotzdem noch einmal importieren? "
                       "Die Positionen wären dann doppelt."));
    ASSERT_EQ(berichte.size(), 1U);
    // A skipped file keeps its row in the report, with its provider, no positions and an empty
    // amount.
    EXPECT_EQ(berichte[0].dateien,
              (QStringList{q("liste.csv|freenet|3|1.239,06 €|OK"),
                           q("liste.csv|freenet|0||übersprungen (bereits importiert)")}));
    // Neither the file nor its positions were stored a second time.
    EXPECT_EQ(gespeicherte_dateien().size(), 1U);
    EXPECT_EQ(app->sitzung().positionen().size(), 3U);
}

TEST_F(ImportTest, FrageNenntBeideAbrechnungenUndJaImportiertNochmal)
{
    const QString liste = kopie("csv/freenet_cp1252.csv", "woche.csv");
    {
        Datenbank db(home / "provisionen.db");
        const ImportErgebnis e = lies_datei(pfad_aus_utf8(liste.toStdString()));
        // One reading stored in two settlements, so that the question has two titles to name.
        db.importieren(db.abrechnung_neu("Februar 2024"), e);
        db.importieren(db.abrechnung_neu("März 2024"), e);
    }
    starten(); // opens "März 2024", changed last
    QString frage;
    Aufsicht w([&](QWidget* d) {
        if (bericht_lesen(d))
            return;
        frage = dialogtext(d);
        QPushButton* ja = nullptr;
        for (QPushButton* k : d->findChildren<QPushButton*>())
            if (k->text() == q("Ja"))
                ja = k;
        QTest::mouseClick(ja, Qt::LeftButton);
    });
    importieren(QStringList{liste});
    EXPECT_TRUE(frage.startsWith(q("„woche.csv“ wurde bereits importiert (in: ")));
    // Either order of the two titles is accepted; only that both are named in one bracket is
    // checked.
    EXPECT_TRUE(frage.contains(q("(in: Februar 2024, März 2024)")) || frage.contains(q("(in: März 2024, Februar 2024)")))
        << frage.toStdString();
    ASSERT_EQ(berichte.size(), 1U);
    EXPECT_EQ(berichte[0].dateien, QStringList{q("woche.csv|freenet|3|1.259,56 €|OK")});
    // Three positions from the preparation and three from the repeated import. Those in "Februar
    // 2024" do not count, since the session holds only the open settlement.
    EXPECT_EQ(app->sitzung().positionen().size(), 6U);
}

TEST_F(ImportTest, FehlerhafteDateienZwischenGuten)
{
    {
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("März 2024");
    }
    starten();
    // A good file stands first and another last, with five kinds of outcome in between, so that a
    // failure which ended the import would show as a missing last file.
    const QStringList dateien = {
        kopie("csv/freenet_cp1252.csv", "erste.csv"),
        kopie("csv/keine_liste.csv", "keine.csv"),
        datei("notiz.pdf", "%PDF-1.4"),
        datei("kaputt.xlsx", "kein Zip"),
        q(ordner / "weg.csv"), // chosen, then gone before it is read
        kopie("xlsx/xlsxwriter_vodafone.xlsx", "vodafone.xlsx"),
    };
    Aufsicht w([this](QWidget* d) { bericht_lesen(d); });
    importieren(dateien);
    ASSERT_EQ(berichte.size(), 1U);
    const QStringList& z = berichte[0].dateien;
    // Every file handed over gets a row, read or not, and the rows keep the order of the files.
    // The size is checked fatally because the rows are then taken by index.
    ASSERT_EQ(z.size(), 6);
    EXPECT_EQ(z[0], q("erste.csv|freenet|3|1.259,56 €|OK"));
    EXPECT_EQ(z[1], q("keine.csv|–|0||In „keine.csv“ wurde keine bekannte Provisionsliste gefunden."));
    EXPECT_EQ(z[2], q("notiz.pdf|–|0||Dateityp .pdf wird nicht unterstützt."));
    // Only the start is compared: what follows describes the broken container and is not laid down
    // here. A file that was not recognised has "–" as its provider.
    EXPECT_TRUE(z[3].startsWith(q("kaputt.xlsx|–|0||Fehler: "))) << z[3].toStdString();
    EXPECT_EQ(z[4], q("weg.csv|–|0||Fehler: Die Datei „weg.csv“ wurde nicht gefunden."));
    EXPECT_TRUE(z[5].startsWith(q("vodafone.xlsx|vodafone|"))) << z[5].toStdString();
    const auto gespeichert = gespeicherte_dateien();
    // Two of the six files are stored. The failed ones leave no entry behind, so they can be
    // imported later without the question about a repeated file.
    ASSERT_EQ(gespeichert.size(), 2U);
    EXPECT_EQ(gespeichert[0].dateiname, "erste.csv");
    EXPECT_EQ(gespeichert[1].dateiname, "vodafone.xlsx");
}

TEST_F(ImportTest, BerichtNenntDieGanzeMeldungUndObEtwasEingelesenWurde)
{
    {
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("März 2024");
    }
    starten();
    std::string liste = freenet_liste(3, "K");
    liste.replace(liste.rfind("1,00"), 4, "12,3x4");
    const QString kaputt = datei("kaputt.csv", liste);
    const QString leer = datei("leer.csv", "");
    // Lines made up of spaces and line ends only count as empty, just like a file of zero bytes.
    const QString zeilen = datei("nur_zeilen.txt", "\r\n \r\n");
    const QString meldung = q("Fehler: Ungültiger Betrag: '12,3x4' – in „kaputt.csv“, Zeile 4, Spalte „Betrag“.");

    // What is taken from each report before it is closed. bericht_lesen() is not enough here, as
    // it reads neither the tooltip nor the copied text.
    struct Gesehen {
        QString titel;
        QStringList dateien;
        QString tipp;
        QString ablage;
    };
    std::vector<Gesehen> gesehen;
    Aufsicht w([&](QWidget* d) {
        auto* b = qobject_cast<ImportBericht*>(d);
        if (!b)
            return;
        // Column 4 is the last one, the note; row 0 is the first file handed over.
        const QModelIndex hinweis = b->dateien_tabelle()->model()->index(0, 4);
        // Cleared first, so that text from an earlier copy cannot pass for the result of this one.
        QApplication::clipboard()->clear();
        for (QPushButton* k : b->findChildren<QPushButton*>())
            if (k->text() == q("Kopieren"))
                k->click();
        gesehen.push_back({b->windowTitle(), zeilen_von(b->dateien_tabelle()),
                           hinweis.data(Qt::ToolTipRole).toString(), QApplication::clipboard()->text()});
        b->ok();
    });

    // Nothing read: the report says so, and names every reason whole.
    importieren(QStringList{kaputt, leer, zeilen});
    ASSERT_EQ(gesehen.size(), 1U);
    EXPECT_EQ(gesehen[0].titel, q("Import fehlgeschlagen"));
    EXPECT_EQ(gesehen[0].dateien, (QStringList{q("kaputt.csv|–|0||") + meldung, q("leer.csv|–|0||Die Datei ist leer."),
                                               q("nur_zeilen.txt|–|0||Die Datei ist leer.")}));
    // The tooltip repeats the message in full, so it can be read even where the column is too
    // narrow for it.
    EXPECT_EQ(gesehen[0].tipp, meldung);
    EXPECT_TRUE(gesehen[0].ablage.startsWith(q("Import fehlgeschlagen\nEs wurde keine Datei eingelesen:\n")));
    // The copied text separates the cells with tabs; the empty amount shows as two tabs in a row
    // before the message.
    EXPECT_TRUE(gesehen[0].ablage.contains(q("kaputt.csv\t–\t0\t\t") + meldung + u'\n')) << gesehen[0].ablage.toStdString();
    EXPECT_TRUE(gespeicherte_dateien().empty());

    // One file read among them: the import is done.
    importieren(QStringList{leer, datei("gut.csv", freenet_liste(2, "G"))});
    // The list grows with each report, so the second import is entry 1. A single file that was
    // read is enough to change the heading, even with a failed one before it.
    ASSERT_EQ(gesehen.size(), 2U);
    EXPECT_EQ(gesehen[1].titel, q("Import abgeschlossen"));
    EXPECT_TRUE(gesehen[1].ablage.startsWith(q("Import abgeschlossen\nFolgende Dateien wurden eingelesen:\n")));
    EXPECT_EQ(gesehen[1].dateien[0], q("leer.csv|–|0||Die Datei ist leer."));
    EXPECT_TRUE(gesehen[1].dateien[1].startsWith(q("gut.csv|freenet|2|"))) << gesehen[1].dateien[1].toStdString();
}

TEST_F(ImportTest, BerichtNenntAuchFruehereUnzugeordneteUndLeereKennung)
{
    {
        Datenbank db(home / "provisionen.db");
        // Müller owns the freenet identifier 111, so positions under 111 count as assigned and may
        // not appear among the identifiers of the report.
        db.haendler_speichern(Haendler{0, "Müller", "", "", "", 80, true}, {{"freenet", "111"}});
        const std::int64_t aid = db.abrechnung_neu("März 2024");
        db.importieren(aid, lies_datei(testhilfe::testdaten("csv/drei_ohne_kennung.csv")));
    }
    starten();
    const QString liste = kopie("csv/freenet_utf8.csv", "liste.csv");

    // Without the follow-up command the assign button is off.
    app->befehl_ersetzen("kennung_aus_bericht", nullptr);
    {
        // The block ends this supervisor before the next one starts. Two running at once would
        // both act on the same window.
        Aufsicht w([this](QWidget* d) { bericht_lesen(d); });
        importieren(QStringList{liste});
    }
    ASSERT_EQ(berichte.size(), 1U);
    // Earlier positions without identifier and this file's, grouped and in character order.
    EXPECT_EQ(berichte[0].kennungen,
              (QStringList{q("freenet|(leer)|3|3,00 €"), q("freenet|222|1|1.234,56 €"), q("freenet|7|1|-8,00 €")}));
    EXPECT_FALSE(berichte[0].knopf_an);

    // With it (a window of its own): the chosen empty identifier goes on to the assignment after
    // the report.
    QStringList gerufen;
    // Starts as true, so the check at the end holds only if the assignment window really opened
    // and found the report gone.
    bool bericht_offen = true;
    // Ends the first window, whose follow-up command was switched off. starten() then builds a new
    // one, with its commands as they normally are, on the same database.
    delete root.data();
    starten();
    Aufsicht w([&](QWidget* d) {
        if (auto* b = qobject_cast<ImportBericht*>(d)) {
            EXPECT_TRUE(b->zuordnen_knopf()->isEnabled());
            // Row 0 is "(leer)". The repeated file is skipped this time, but the report also lists
            // what was imported earlier, so the row is still there.
            b->kennungen_tabelle()->zeile_waehlen(0);
            b->zuordnen();
        } else if (auto* zuordnen = qobject_cast<KennungZuordnen*>(d)) {
            // The assignment of the identifier chosen in the report.
            bericht_offen = root->findChild<ImportBericht*>() != nullptr;
            gerufen.push_back(zuordnen->v_text->text());
            zuordnen->abbrechen();
        } else {
            QTest::keyClick(d, Qt::Key_Return); // "Nein" to the second import
        }
    });
    importieren(QStringList{liste});
    // The empty freenet identifier.
    EXPECT_EQ(gerufen, QStringList{q("freenet-Kennung  zuordnen zu:")});
    EXPECT_FALSE(bericht_offen);
}

TEST_F(ImportTest, OhneDateienOeffnetSichDieDateiwahl)
{
    {
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("März 2024");
    }
    const QString liste = kopie("csv/freenet_utf8.csv", "liste.csv");
    testhilfe::TempOrdner anderer;
    // Without a folder: the user's Documents (else the home folder), never the working folder.
    struct Fall {
        // A JSON value, because the stored setting can be a path, an empty text or null, and the
        // cancelled cases compare it unchanged with what is saved afterwards.
        nlohmann::json ordner;
        std::optional<QStringList> dateien;
        bool waehlen;
    };
    const Fall faelle[] = {
        {anderer.pfad().string(), std::nullopt, false},
        {"", QStringList{}, false},
        {nullptr, std::nullopt, true},
    };
    // Each round starts and ends a window of its own on the same home folder. The database carries
    // over, but only the last round imports anything.
    for (const Fall& f : faelle) {
        // Only the first case has a usable folder. Empty text and null both fall back to the
        // standard start folder.
        const QString erwartet_start = f.ordner.is_string() && !f.ordner.get<std::string>().empty()
                                           ? q(anderer.pfad())
                                           : QDir(vardelo::gui::startordner({})).absolutePath();
        EXPECT_NE(erwartet_start, QDir::currentPath());
        // The folder as an earlier run left it.
        einstellungen(nlohmann::json{{"assistent_erledigt", true}, {"tipps_beim_start", false}, {"import_ordner", f.ordner}}
                          .dump());
        starten();
        QString titel;
        QStringList filter;
        QString start;
        Aufsicht w([&](QWidget* d) {
            if (bericht_lesen(d))
                return;
            auto* wahl = qobject_cast<QFileDialog*>(d);
            ASSERT_TRUE(wahl);
            titel = wahl->windowTitle();
            filter = wahl->nameFilters();
            start = wahl->directory().absolutePath();
            // Several existing files can be chosen at once, but no names of files that are not
            // there.
            EXPECT_EQ(wahl->fileMode(), QFileDialog::ExistingFiles);
            if (f.waehlen) {
                // Typed as the user would: the folder list loads in the background.
                auto* name = wahl->findChild<QLineEdit*>(q("fileNameEdit"));
                ASSERT_TRUE(name);
                name->setText(q(ordner / "liste.csv"));
                // QFileDialog::accept() is protected, while the one in QDialog is public. As it is
                // virtual, the call through the base class still reaches the file dialog's own
                // version.
                static_cast<QDialog*>(wahl)->accept(); // the dialog's own accept checks the choice
            } else {
                wahl->reject();
            }
        });
        importieren(f.dateien);
        EXPECT_EQ(titel, q("Provisionsabrechnungen importieren"));
        EXPECT_EQ(filter, (QStringList{q("Abrechnungen (CSV, Excel) (*.csv *.xlsx *.xlsm *.xls *.txt)"),
                                       q("CSV-Dateien (*.csv)"), q("Excel-Dateien (*.xlsx *.xlsm *.xls)"),
                                       q("Alle Dateien (*.*)")}));
        EXPECT_EQ(start, erwartet_start);
        if (f.waehlen)
            EXPECT_EQ(w.titel.last(), q("Import abgeschlossen"));
        else
            EXPECT_EQ(w.titel.size(), 1);
        // What the settings keep of it, as the window saves them at its end.
        app->beenden();
        ASSERT_TRUE(warten_bis([this] { return root.isNull(); }));
        if (f.waehlen) {
            // The remembered folder is now that of the chosen file, not the one in which the
            // dialog began.
            EXPECT_EQ(gespeichert()["import_ordner"], ordner.pfad().string());
        } else {
            // Cancelled: nothing imported, the folder stays as it was.
            EXPECT_EQ(gespeichert()["import_ordner"], f.ordner);
        }
    }
    starten();
    // Over all three rounds only the chosen file was stored.
    EXPECT_EQ(gespeicherte_dateien().size(), 1U);
}

TEST_F(ImportTest, AbbruchMittenImDritteilLauf)
{
    {
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("März 2024");
    }
    starten();
    // Every report shows, so the rows of the first file are seen however fast it is read.
    app->hooks().import_fortschritt_ms = 0;
    app->hooks().import_takt_ms = 0;
    // The marks differ, so neither the question about a file already imported nor the one about
    // repeated positions gets in the way of the three readings.
    const QStringList dateien = {datei("a.csv", freenet_liste(30000, "A")), datei("b.csv", freenet_liste(30000, "B")),
                                 datei("c.csv", freenet_liste(30000, "C"))};
    QStringList gesehen;
    Aufsicht w([&](QWidget* d) {
        if (bericht_lesen(d))
            return;
        auto* f = qobject_cast<FortschrittFenster*>(d);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->windowTitle(), q("Dateien importieren"));
        gesehen << f->text_zeile->text() + u'|' + f->detail_zeile->text();
        // Cancels as soon as the second file is named. The check of abgebrochen() keeps the later
        // ticks from clicking again while the window is still open.
        if (f->text_zeile->text() == q("Datei 2 von 3: b.csv") && !f->abgebrochen())
            QTest::mouseClick(f->abbrechen_knopf, Qt::LeftButton);
    });
    importieren(dateien);
    ASSERT_EQ(berichte.size(), 1U);
    // The file being read when cancelled is still stored whole; the rest is not touched.
    EXPECT_EQ(berichte[0].dateien, (QStringList{q("a.csv|freenet|30000|30.000,00 €|OK"), q("b.csv|freenet|30000|30.000,00 €|OK"),
                                                q("c.csv|–|0||abgebrochen")}));
    EXPECT_EQ(gespeicherte_dateien().size(), 2U);
    // Twice 30000: the cancelled file is complete and not cut off at the row where the click came.
    EXPECT_EQ(app->sitzung().positionen().size(), 60000U);
    // The row counter is written with dots for the thousands, hence digits and dots in the
    // pattern.
    EXPECT_TRUE(gesehen.filter(QRegularExpression(q("^Datei 1 von 3: a\\.csv\\|[0-9.]+ Zeilen gelesen$"))).size() > 0)
        << gesehen.join(u'\n').toStdString();
    EXPECT_FALSE(gesehen.filter(q("Datei 3 von 3")).size() > 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The progress window must be gone as well, since a modal one left behind would block the main
    // window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ImportTest, SpeicherfehlerGehtAnDenFehlerHandlerOhneHalbeDatei)
{
    {
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("März 2024");
    }
    {
        // The preparation above has to come first, because the trigger needs the table "position".
        // It is stored in the database file and so also acts on the connection the window opens
        // later.
        SQLite::Database roh((home / "provisionen.db").string(), SQLite::OPEN_READWRITE);
        // Any insert of a Vodafone position fails with this text, while freenet rows pass. That
        // makes the second of the three files fail in the middle of storing.
        roh.exec("CREATE TRIGGER voll BEFORE INSERT ON position WHEN NEW.anbieter = 'vodafone' "
                 "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    starten();
    const QStringList dateien = {kopie("csv/freenet_utf8.csv", "erste.csv"),
                                 kopie("xlsx/xlsxwriter_vodafone.xlsx", "zweite.xlsx"),
                                 kopie("csv/freenet_cp1252.csv", "dritte.csv")};
    QStringList boxen;
    Aufsicht w([&](QWidget* d) {
        if (bericht_lesen(d))
            return;
        boxen << d->windowTitle() + u'|' + dialogtext(d);
        QTest::keyClick(d, Qt::Key_Return);
    });
    app->start_dateien = dateien;
    // Started from the event loop, as in the running program. From a direct call an escaping
    // exception would reach the test instead of the program's error handler.
    QTimer::singleShot(0, app, [this] { app->befehl_ausfuehren("start_import"); });
    ASSERT_TRUE(warten_bis([&] { return !boxen.isEmpty(); }));
    // Gives a second box or a late report time to appear before the checks say that there is none.
    QTest::qWait(50);
    EXPECT_TRUE(berichte.empty()) << "no report after a failed store";
    ASSERT_EQ(boxen.size(), 1);
    EXPECT_TRUE(boxen[0].startsWith(q("Allgemeine Schutzverletzung|Im Programm ist ein Fehler aufgetreten:\n\n"
                                      "database or disk is full")))
        << boxen[0].toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The first file whole, nothing of the second, the third never tried.
    const auto gespeichert = gespeicherte_dateien();
    // The failed file has no entry, and the three positions below all belong to the first one:
    // each file is stored as a whole or not at all.
    ASSERT_EQ(gespeichert.size(), 1U);
    EXPECT_EQ(gespeichert[0].dateiname, "erste.csv");
    EXPECT_EQ(app->sitzung().db().positionen(*app->sitzung().aid()).size(), 3U);
    EXPECT_EQ(app->sitzung().positionen().size(), 3U) << "the window shows what was stored";
    // The list is emptied even though the import failed, so the next "start_import" does not try
    // the same files again.
    EXPECT_TRUE(app->start_dateien.isEmpty());
    const std::string log = testhilfe::lies_datei(home / "fehler.log");
    EXPECT_NE(log.find("database or disk is full"), std::string::npos);
}

// ---- Drag and drop ----------------------------------------------------------------------------------

TEST_F(ImportTest, AbgelegteDateienInIhrerReihenfolge)
{
    {
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("März 2024");
    }
    starten();
    const QString b = kopie("csv/freenet_cp1252.csv", "b.csv");
    const QString a = kopie("csv/vodafone.csv", "a.csv");
    const QString notiz = datei("notiz.txt", "nur Text");
    const QPointF mitte = QPointF(root->rect().center());

    // What the window takes: files among which a statement, as a copy.
    const struct {
        QList<QUrl> urls;
        QString text;
        Qt::DropActions erlaubt;
        bool angenommen;
    } faelle[] = {
        {{}, q("nur Text"), Qt::CopyAction, false},
        {{QUrl(q("https://example.org/liste.csv"))}, {}, Qt::CopyAction, false},
        {{QUrl::fromLocalFile(q(ordner.pfad()))}, {}, Qt::CopyAction, false},
        {{QUrl::fromLocalFile(b)}, {}, Qt::MoveAction, false},
        {{QUrl::fromLocalFile(b)}, {}, Qt::CopyAction | Qt::MoveAction, true},
    };
    for (const auto& f : faelle) {
        QMimeData daten;
        if (!f.urls.isEmpty())
            daten.setUrls(f.urls);
        if (!f.text.isEmpty())
            daten.setText(f.text);
        QDragEnterEvent betreten(mitte.toPoint(), f.erlaubt, &daten, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(root, &betreten);
        EXPECT_EQ(betreten.isAccepted(), f.angenommen);
        if (f.angenommen) {
            // The window insists on copying even where moving is allowed as well, because after a
            // move the source may delete its file.
            EXPECT_EQ(betreten.dropAction(), Qt::CopyAction);
        }
    }

    Aufsicht w([this](QWidget* d) { bericht_lesen(d); });
    QMimeData daten;
    // Given as b, notiz, a, so that sorting by name would show in the report. The text file has a
    // type that can be read but holds no list, and must not stop the one after it.
    daten.setUrls({QUrl::fromLocalFile(b), QUrl::fromLocalFile(notiz), QUrl::fromLocalFile(a)});
    QDropEvent ablage(mitte, Qt::CopyAction | Qt::MoveAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(root, &ablage);
    EXPECT_TRUE(ablage.isAccepted());
    EXPECT_EQ(ablage.dropAction(), Qt::CopyAction);
    // Waits in the event loop, since the import need not have run by the time the drop event
    // returns.
    ASSERT_TRUE(warten_bis([this] { return !berichte.empty(); }));
    EXPECT_EQ(berichte[0].dateien,
              (QStringList{q("b.csv|freenet|3|1.259,56 €|OK"),
                           q("notiz.txt|–|0||In „notiz.txt“ wurde keine bekannte Provisionsliste gefunden."),
                           q("a.csv|vodafone|1|25,50 €|OK")}));
    EXPECT_EQ(gespeicherte_dateien().size(), 2U);

    // A drop of text only does nothing.
    QMimeData text;
    text.setText(q("Hallo"));
    QDropEvent nichts(mitte, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(root, &nichts);
    EXPECT_FALSE(nichts.isAccepted());
    // Allows time for an import that would start late; the number of reports must still be one.
    QTest::qWait(50);
    EXPECT_EQ(berichte.size(), 1U);
}

// ---- Command line ---------------------------------------------------------------------------------

TEST_F(ImportTest, StartdateienNurDieVorhandenen)
{
    {
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("März 2024");
    }
    const QString da = kopie("csv/freenet_utf8.csv", "da.csv");
    // The real program as a process of its own, since this is about its command line. It gets the
    // test's home folder and therefore the database prepared above.
    QProcess programm;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(q("VARDELO_HOME"), q(home));
    // Lets the program run without a display.
    umgebung.insert(q("QT_QPA_PLATFORM"), q("offscreen"));
    programm.setProcessEnvironment(umgebung);
    // The missing file stands first, so it must be passed over without stopping the one that
    // exists.
    programm.start(q(testhilfe::vardelo_programm()), {q(ordner / "fehlt.csv"), da});
    ASSERT_TRUE(programm.waitForStarted());
    // The report waits for the user: the settlement already holds the file.
    std::vector<std::string> namen;
    const bool importiert = warten_bis(
        [&] {
            // The file is read while the other process may be writing to it. A locked database
            // counts as "not yet", and the next round tries again.
            try {
                SQLite::Database roh((home / "provisionen.db").string(), SQLite::OPEN_READONLY);
                SQLite::Statement abfrage(roh, "SELECT dateiname FROM abrechnung_datei ORDER BY id");
                // Each round starts from nothing; otherwise names from an earlier round would
                // stand there twice.
                namen.clear();
                while (abfrage.executeStep())
                    namen.push_back(abfrage.getColumn(0).getString());
            } catch (const SQLite::Exception&) {
                namen.clear();
            }
            return !namen.empty();
        },
        10000);
    // An ordered shutdown, which also saves the import folder.
    programm.terminate();
    ASSERT_TRUE(programm.waitForFinished(10000));
    // Checked only after the program has ended, so that a failed import does not leave it running.
    ASSERT_TRUE(importiert);
    EXPECT_EQ(namen, std::vector<std::string>{"da.csv"});
    // This file is written when the program shuts down, so it is read after the process has
    // finished.
    const auto s = nlohmann::json::parse(testhilfe::lies_datei(home / "einstellungen.json"));
    EXPECT_EQ(s.at("import_ordner"), ordner.pfad().string());
}

TEST_F(ImportTest, StartImportNimmtDieDateienEinmal)
{
    {
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("März 2024");
    }
    starten();
    app->start_dateien = {kopie("csv/freenet_utf8.csv", "liste.csv")};
    {
        Aufsicht w([this](QWidget* d) { bericht_lesen(d); });
        // Called directly, not through importieren(), because that would set the list of files
        // anew.
        app->befehl_ausfuehren("start_import");
    }
    EXPECT_TRUE(app->start_dateien.isEmpty());
    EXPECT_EQ(gespeicherte_dateien().size(), 1U);
    // With no files left it asks for them, as the import without files does.
    Aufsicht w([](QWidget* d) {
        ASSERT_TRUE(qobject_cast<QFileDialog*>(d));
        // The plain cast is enough, as the line before has already checked the type.
        static_cast<QFileDialog*>(d)->reject();
    });
    app->befehl_ausfuehren("start_import");
    EXPECT_EQ(w.titel, QStringList{q("Provisionsabrechnungen importieren")});
}

TEST_F(ImportTest, BefehleWartenBisDerImportEndet)
{
    {
        Datenbank db(home / "provisionen.db");
        db.abrechnung_neu("März 2024");
    }
    starten();
    std::vector<bool> waehrend;
    // Replaces the command with one that records whether an import is still running when it is
    // carried out. An entry of true would mean it ran too early.
    app->befehl_ersetzen("tipp_des_tages", [&] { waehrend.push_back(!nimmt_dateien_an(*app)); });
    // The command is to be given once only, so every later tick does nothing.
    bool einmal = false;
    Aufsicht w([&](QWidget* d) {
        if (einmal)
            return;
        einmal = true;
        if (qobject_cast<ImportBericht*>(d)) {
            // A timer fires while the report is open: the tip waits.
            app->befehl_ausfuehren("tipp_des_tages");
            // Keeps the event loop running with the report still open. If the command were carried
            // out at once, or at the next chance, the list would no longer be empty.
            QTest::qWait(150);
            EXPECT_TRUE(waehrend.empty());
        }
        bericht_lesen(d);
    });
    importieren(QStringList{kopie("csv/freenet_utf8.csv", "liste.csv")});
    ASSERT_TRUE(warten_bis([&] { return !waehrend.empty(); }));
    // Exactly one entry: the waiting command was neither lost nor run twice, and the window took
    // files again by then.
    EXPECT_EQ(waehrend, std::vector<bool>{false});
}

// ---- Opening a settlement and the imported files ----------------------------------------------------

TEST_F(ImportTest, AbrechnungOeffnen)
{
    starten();
    // Nothing stored: a message, no list.
    {
        QString text;
        Aufsicht w([&](QWidget* d) {
            text = dialogtext(d);
            QTest::keyClick(d, Qt::Key_Return);
        });
        app->befehl_ausfuehren("abrechnung_waehlen");
        EXPECT_EQ(w.titel, QStringList{q("Abrechnung öffnen")});
        EXPECT_EQ(text, q("Es gibt noch keine gespeicherten Abrechnungen."));
    }
    const std::int64_t alt = app->sitzung().db().abrechnung_neu("September 2026");
    app->sitzung().db().haendler_speichern(Haendler{0, "Müller", "", "", "", 80, true}, {{"freenet", "111"}});
    app->sitzung().db().importieren(alt, lies_datei(testhilfe::testdaten("csv/freenet_utf8.csv")));
    const std::int64_t neu = app->sitzung().db().abrechnung_neu("Oktober 2026");
    // The settlements were created directly in the database, so the window has to be told to open
    // one.
    abrechnung_oeffnen(*app, neu);
    const auto mueller = app->sitzung().db().haendler_liste().front().id;

    // Opening the other one from a dealer's view: all positions in view.
    ansicht(mueller);
    {
        Aufsicht w([&](QWidget* d) {
            auto* liste = qobject_cast<AbrechnungenDialog*>(d);
            ASSERT_TRUE(liste);
            // The list starts on the settlement that is open, so another row has to be chosen
            // before opening.
            EXPECT_EQ(liste->gewaehlte_id(), neu);
            id_waehlen(liste->tabelle(), alt);
            liste->oeffnen();
        });
        app->befehl_ausfuehren("abrechnung_waehlen");
    }
    EXPECT_EQ(app->sitzung().aid(), alt);
    EXPECT_EQ(ansicht_von(*app), ALLE);
    EXPECT_EQ(root->windowTitle(), q("Vardelo - [September 2026]"));

    // Renaming shows in the window; deleting the open one leaves none open.
    {
        bool begonnen = false;
        Aufsicht w([&](QWidget* d) {
            if (auto* liste = qobject_cast<AbrechnungenDialog*>(d)) {
                // An action of this kind is set once the renaming has been carried out. Until then
                // the list is left open, and afterwards it is closed with cancel.
                if (liste->aktion() && liste->aktion()->art == AbrechnungenDialog::Art::geaendert) {
                    liste->abbrechen();
                } else if (!begonnen) {
                    begonnen = true;
                    // umbenennen() opens a box and waits for it. Called here it would hold up this
                    // very tick and nobody would answer the box; from a timer of its own the
                    // supervisor goes on. With `liste` as context the call is dropped if the list
                    // is gone.
                    QTimer::singleShot(0, liste, [liste] { liste->umbenennen(); });
                }
            } else if (auto* feld = d->findChild<QLineEdit*>()) {
                feld->setText(q("September 2026 (alt)"));
                QTest::keyClick(feld, Qt::Key_Return);
            }
        });
        app->befehl_ausfuehren("abrechnung_waehlen");
    }
    // The list was left with cancel, and the new title shows all the same: renaming takes effect
    // at once, not on closing.
    EXPECT_EQ(root->windowTitle(), q("Vardelo - [September 2026 (alt)]"));
    {
        bool begonnen = false;
        Aufsicht w([&](QWidget* d) {
            if (auto* liste = qobject_cast<AbrechnungenDialog*>(d)) {
                if (liste->aktion() && liste->aktion()->art == AbrechnungenDialog::Art::geloescht) {
                    liste->abbrechen();
                } else if (!begonnen) {
                    begonnen = true;
                    // Chosen explicitly, because the deletion acts on the selected row.
                    id_waehlen(liste->tabelle(), alt);
                    ASSERT_EQ(liste->gewaehlte_id(), alt);
                    QTimer::singleShot(0, liste, [liste] { liste->loeschen(); });
                }
            } else {
                for (QPushButton* k : d->findChildren<QPushButton*>())
                    if (k->text() == q("Ja"))
                        QTest::mouseClick(k, Qt::LeftButton);
            }
        });
        app->befehl_ausfuehren("abrechnung_waehlen");
    }
    EXPECT_FALSE(app->sitzung().aid());
    // The positions in memory have to go together with the id, or the window would show rows of a
    // deleted settlement.
    EXPECT_TRUE(app->sitzung().positionen().empty());
    EXPECT_EQ(root->windowTitle(), q("Vardelo"));
}

TEST_F(ImportTest, GeloeschteOffeneAbrechnungLaesstDasFensterOhneAbrechnung)
{
    starten();
    const auto mueller = app->sitzung().db().haendler_speichern(Haendler{0, "Müller", "", "", "", 80, true}, {{"freenet", "111"}});
    const std::int64_t andere = app->sitzung().db().abrechnung_neu("September 2026");
    const std::int64_t offen = app->sitzung().db().abrechnung_neu("Oktober 2026");
    app->sitzung().db().importieren(offen, lies_datei(testhilfe::testdaten("csv/freenet_utf8.csv")));
    {
        // A step to take back, so that "Rückgängig" is on before.
        SchrittAufnahme schritt(app->sitzung().db(), offen, SchrittArt::Betrag, "Betrag");
        // A changed amount between the start and the end of the recording gives the undo list one
        // step for this settlement.
        app->sitzung().db().betrag_setzen(app->sitzung().db().positionen(offen).front().id, 1);
        schritt.abschliessen();
    }
    abrechnung_oeffnen(*app, offen);
    ansicht(mueller);
    app->neu_einlesen();
    // These checks make sure that there is something to lose: without them the later findings of
    // an empty window and a disabled menu item would prove nothing.
    ASSERT_EQ(root->windowTitle(), q("Vardelo - [Oktober 2026]"));
    ASSERT_FALSE(app->sitzung().positionen().empty());
    ASSERT_TRUE(menuepunkt(*app, "rueckgaengig")->isEnabled());

    // The window as a start without a settlement shows it.
    const auto ohne_abrechnung = [&](const char* wann) {
        SCOPED_TRACE(wann);
        EXPECT_FALSE(app->sitzung().aid());
        EXPECT_TRUE(app->sitzung().positionen().empty());
        EXPECT_EQ(tabelle(*app)->model()->rowCount(), 0);
        EXPECT_EQ(root->windowTitle(), q("Vardelo"));
        EXPECT_EQ(statusleiste(*app)->feld(q("info"))->text(),
                  q(" Keine Abrechnung geöffnet – Datei ▸ Neue Abrechnung oder Import"));
        EXPECT_EQ(ansicht_von(*app), ALLE);
        EXPECT_EQ(positionsfenster(*app)->titel(), q("Positionen – Alle Positionen"));
        EXPECT_FALSE(menuepunkt(*app, "rueckgaengig")->isEnabled());
        EXPECT_FALSE(menuepunkt(*app, "wiederholen")->isEnabled());
        const auto& haendler = static_cast<const HaendlerModell*>(haendlerliste(*app)->model())->zeilen();
        // The two rows are the one for all positions and Müller.
        ASSERT_EQ(haendler.size(), 2U); // no "(Nicht zugeordnet)"
        EXPECT_EQ(haendler[0].anzahl, q("0"));
        EXPECT_EQ(haendler[1].stil, HaendlerModell::Stil::Grau);
    };

    // Already while the list stays open after the deletion.
    bool begonnen = false;
    bool waehrenddessen = false;
    Aufsicht w([&](QWidget* d) {
        if (auto* liste = qobject_cast<AbrechnungenDialog*>(d)) {
            if (liste->aktion() && liste->aktion()->art == AbrechnungenDialog::Art::geloescht) {
                // The state is checked on the first tick after the deletion only. The list is then
                // closed, which ends the rounds.
                if (!waehrenddessen) {
                    waehrenddessen = true;
                    ohne_abrechnung("Liste noch offen");
                    // The selection has moved on to the settlement that remains, though that does
                    // not open it.
                    EXPECT_EQ(liste->gewaehlte_id(), andere);
                }
                liste->abbrechen();
            } else if (!begonnen) {
                begonnen = true;
                ASSERT_EQ(liste->gewaehlte_id(), offen);
                QTimer::singleShot(0, liste, [liste] { liste->loeschen(); });
            }
        } else {
            for (QPushButton* k : d->findChildren<QPushButton*>())
                if (k->text() == q("Ja"))
                    QTest::mouseClick(k, Qt::LeftButton);
        }
    });
    app->befehl_ausfuehren("abrechnung_waehlen");
    // The checks inside the handler count only if they ran at all, which this makes sure of.
    EXPECT_TRUE(waehrenddessen);
    ohne_abrechnung("Liste geschlossen");
    EXPECT_TRUE(app->sitzung().db().abrechnung(andere)); // the other one stays, not opened

    // The commands behave as without any settlement: the files list does not open, the
    // export has nothing to write.
    Aufsicht danach([&](QWidget* d) {
        if (d->windowTitle() == q("Export"))
            QTest::keyClick(d, Qt::Key_Return);
        else
            d->close();
    });
    app->befehl_ausfuehren("dateien");
    app->befehl_ausfuehren("exportieren");
    EXPECT_EQ(danach.titel, QStringList{q("Export")});
}

TEST_F(ImportTest, ImportierteDateien)
{
    starten();
    // No settlement open: nothing at all.
    {
        Aufsicht w([](QWidget* d) { d->close(); });
        app->befehl_ausfuehren("dateien");
        // About three ticks of the supervisor, enough to meet a window that opened after the
        // command returned.
        QTest::qWait(30);
        EXPECT_TRUE(w.titel.isEmpty());
    }
    const std::int64_t aid = app->sitzung().db().abrechnung_neu("Oktober 2026");
    app->sitzung().db().importieren(aid, lies_datei(testhilfe::testdaten("csv/freenet_utf8.csv")));
    app->sitzung().db().importieren(aid, lies_datei(testhilfe::testdaten("csv/vodafone.csv")));
    abrechnung_oeffnen(*app, aid);
    // Three positions from the freenet file and one from the Vodafone file.
    ASSERT_EQ(app->sitzung().positionen().size(), 4U);
    bool begonnen = false;
    Aufsicht w([&](QWidget* d) {
        if (auto* liste = qobject_cast<DateienDialog*>(d)) {
            if (liste->entfernt()) {
                liste->abbrechen();
            } else if (!begonnen) {
                begonnen = true;
                // Row 0 is the freenet file, imported first; the position left at the end confirms
                // it.
                liste->tabelle()->zeile_waehlen(0);
                QTimer::singleShot(0, liste, [liste] { liste->entfernen(); });
            }
        } else {
            for (QPushButton* k : d->findChildren<QPushButton*>())
                if (k->text() == q("Ja"))
                    QTest::mouseClick(k, Qt::LeftButton);
        }
    });
    app->befehl_ausfuehren("dateien");
    // At least two, because the list is noted again when it returns to the front after the
    // question.
    ASSERT_GE(w.titel.size(), 2);
    EXPECT_EQ(w.titel[0], q("Importierte Dateien"));
    EXPECT_EQ(w.titel[1], q("Datei entfernen"));
    // Four less the three of the removed file: its positions go with it, and the window already
    // shows the remaining one.
    ASSERT_EQ(app->sitzung().positionen().size(), 1U);
    EXPECT_EQ(app->sitzung().positionen()[0].anbieter, "vodafone");
}

// The monthly list over a weekly list through the window: one question naming the rows and where
// they stand, with its three answers; Escape skips the file, Return takes the default "Nur neue
// übernehmen", and the report says what became of the repeated rows.  The week's contracts are
// paid once.
TEST_F(ImportTest, MonatslisteUeberWochenlisteFragtEinmal)
{
    // The contract number is "V" and the given number, which is also used as the phone number.
    // Apart from the period, a contract has the same row in both lists, and each is worth 100,00.
    const auto liste = [](const char* zeitraum, std::initializer_list<const char*> nummern) {
        std::string text = "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;"
                           "Rufnummer;Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;"
                           "Prozent;Betrag\r\n";
        for (const char* n : nummern)
            text += std::string(zeitraum) + ";Aktivierung;1;111;V" + n + ";01.12.2026;;" + n +
                    ";8949;35;Phone;Anna;Meier;FN;Allnet Flat;100;100,00\r\n";
        return text;
    };
    // Two of the three contracts of the month are also in the week. Names and periods differ, so
    // it is the rows and not the files that are recognised as repeated.
    const QString woche = datei("freenet_KW49_2026.csv", liste("2026.11.30-2026.12.06", {"0151001", "0151002"}));
    const QString monat =
        datei("freenet_Monatsliste_12-2026.csv", liste("2026.12.01-2026.12.31", {"0151001", "0151002", "0151003"}));
    {
        Datenbank db(home / "provisionen.db");
        db.importieren(db.abrechnung_neu("Dezember 2026"), lies_datei(pfad_aus_utf8(woche.toStdString())));
    }
    starten();
    const QString orte = q("„Dezember 2026“ (aus „freenet_KW49_2026.csv“)");
    struct Fall {
        const char* name;
        Qt::Key taste;
        std::size_t positionen;  // of the settlement afterwards
        QString zeile;           // of the report
    };
    // The order counts: Escape stores nothing, so the second round meets the same two positions
    // and the same question. After Return the monthly file would itself be an imported one.
    const Fall faelle[] = {
        {"Escape überspringt", Qt::Key_Escape, 2,
         q("freenet_Monatsliste_12-2026.csv|freenet|0||übersprungen: 2 von 3 Positionen stehen schon in ") + orte},
        {"Return: nur neue", Qt::Key_Return, 3,
         q("freenet_Monatsliste_12-2026.csv|freenet|1|100,00 €|2 Positionen standen schon in ") + orte +
             q(" und wurden nicht übernommen")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Both rounds report into the same list, so it is emptied to find this round's report at
        // index 0.
        berichte.clear();
        QString frage;
        QStringList knoepfe;
        QString standard;
        Aufsicht w([&](QWidget* d) {
            if (bericht_lesen(d))
                return;
            frage = dialogtext(d);
            for (QPushButton* k : d->findChildren<QPushButton*>()) {
                knoepfe << k->text();
                // The default button is noted by its text, so the Return of the second case can be
                // tied to the answer it gives.
                if (k->isDefault())
                    standard = k->text();
            }
            QTest::keyClick(d, f.taste);
        });
        importieren(QStringList{monat});
        EXPECT_EQ(w.titel, (QStringList{q("Positionen schon vorhanden"), q("Import abgeschlossen")}));
        EXPECT_EQ(frage, q("2 von 3 Positionen aus „freenet_Monatsliste_12-2026.csv“ stehen schon in ") + orte +
                             q("\n\nDoppelt übernommen würden sie zweimal ausgezahlt."));
        EXPECT_EQ(knoepfe, (QStringList{q("Nur neue übernehmen"), q("Alle übernehmen"), q("Datei überspringen")}));
        EXPECT_EQ(standard, q("Nur neue übernehmen"));
        ASSERT_EQ(berichte.size(), 1U);
        // "Nur neue" stores one of the three rows, so the report shows one position with 100,00 €,
        // while skipping shows none and no amount.
        EXPECT_EQ(berichte[0].dateien, QStringList{f.zeile});
        EXPECT_EQ(app->sitzung().positionen().size(), f.positionen);
    }
    // Each contract once: the December total is the three contracts' payouts.
    Cent summe = 0;
    for (const PositionsZeile& p : app->sitzung().positionen())
        summe += p.betrag_orig;
    // In cents: three contracts at 100,00 € are 30000. With the two repeated rows stored again it
    // would be 50000.
    EXPECT_EQ(summe, 30000);
    // The note about the rows left out is stored with the file, so it can still be read after the
    // report has been closed. The last entry is the monthly list, since the skipped round stored
    // none.
    EXPECT_EQ(gespeicherte_dateien().back().wiederholung,
              "Nur neue übernommen: 2 von 3 Positionen standen schon in „Dezember 2026“ (aus „freenet_KW49_2026.csv“)");
}
