// The export, settings and about dialogs, driven through their buttons, keys and mouse clicks
// while their nested loops run.
#include "vardelo/config.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/einstellungen_dialog.hpp"
#include "vardelo/gui/dialogs/export_dialog.hpp"
#include "vardelo/gui/dialogs/info_dialog.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include "fensterhilfe.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
using namespace Qt::StringLiterals;

namespace {

// Collects the text of every QLabel below the dialog, at any depth, as findChildren searches
// recursively. Captions of buttons and check boxes and the contents of input fields are not in the
// list, so tests read those from the widgets themselves.
QStringList texte(QWidget* dialog)
{
    QStringList alle;
    for (auto* l : dialog->findChildren<QLabel*>())
        alle << l->text();
    return alle;
}

// A button press the dialog refuses with a warning: the warning's title and texts (answered
// with Return) and whether the dialog stayed open. Owned by the test, as the answer may run late.
struct Abweisung {
    // Title and label texts are copied while the warning is open; they stay empty if no warning
    // came, so the comparisons in the tests then fail.
    QString titel;
    QStringList texte;
    // Starts as false, so a test whose press never ran fails on this field instead of passing by
    // accident.
    bool noch_offen = false;
};

// Presses the button inside the dialog's loop and records the warning it brings.
void abweisen_lassen(Dialog& d, const QString& knopf, Abweisung& a)
{
    // The answer is queued before the press, because click() comes back only after the warning has
    // been closed, and nothing after it could close the warning. Dialog and record are captured by
    // reference and must still exist when the answer runs.
    danach([&d, &a] {
        Dialog* box = offener_dialog();
        // An ASSERT in a lambda leaves only the lambda, not the test; the record then stays empty
        // and the caller's checks on title and texts report the failure.
        ASSERT_TRUE(box);
        // Without a warning the open dialog found here would be the tested one itself, and the
        // Return below would go to it.
        ASSERT_NE(box, &d);
        a.titel = box->windowTitle();
        a.texte = texte(box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Runs the dialog's own handler; the warning's loop runs inside this call, so the next line
    // sees the state after the warning was answered.
    knopf_mit_text(&d, knopf)->click();
    // Both parts are needed: a dialog that was merely hidden, or one already torn down, does not
    // count as still open.
    a.noch_offen = d.isVisible() && !d.ist_zerstoert();
}

// Four dealers whose ids (7, 3, 12, 5) are neither sorted nor equal to their row numbers, so
// mixing up id and row shows: id 3 is row 1. The payouts are in cents, 591175 being 5.911,75 €,
// and include a small negative amount and zero.
const std::vector<ExportHaendler> VIER{
    {7, u"Handy-Eck Schröder"_s, 66, 591175},
    {3, u"Müller Mobilfunk"_s, 81, 720410},
    {12, u"Telefonladen Özdemir"_s, 1, -5},
    {5, u"Zentrale"_s, 0, 0},
};

// The tick column as one text, "x.x." for rows 1 and 3 ticked.
QString haken(const ExportDialog& d)
{
    QString s;
    // Asks the model and not the view, so the result does not depend on painting or on the
    // selection.
    for (int z = 0; z < d.modell()->rowCount(); ++z)
        s += d.modell()->angehakt(z) ? u'x' : u'.';
    return s;
}

// A folder chooser that records its calls and answers from a list.
struct Ordnerwahl {
    // Answers are used up from the front; once the list is empty the chooser returns an empty
    // string, which stands for a cancelled choice.
    QStringList antworten;
    std::vector<std::pair<QString, QString>> aufrufe; // (title, start)
    // The returned function holds a pointer to this object, so the object must outlive each call
    // of it. In return, a test can add answers after the dialog was built and they still count.
    ExportDialog::Ordnerwahl funktion()
    {
        return [this](QWidget*, const QString& titel, const QString& start) {
            // Recorded before the answer is picked, so cancelled calls are counted too.
            aufrufe.emplace_back(titel, start);
            return antworten.isEmpty() ? QString() : antworten.takeFirst();
        };
    }
};

// Fixture with a parent window of 900 × 700 and a set of settings. GoogleTest builds a new fixture
// for each test, so settings changed by one test do not reach the next.
struct Dialoge : FensterBasis {
    Dialoge() : FensterBasis({900, 700}) {}
    // The export dialog writes its remembered options into this object after a successful export;
    // the settings dialog only reads it. Tests compare it as a whole before and after.
    Einstellungen einstellungen = DEFAULTS();
};

} // namespace

// Checks what a newly built export dialog contains. None of these dialogs is shown, as model and
// fields are filled by the constructor.
TEST_F(Dialoge, ExportZeigtListeUndVorauswahl)
{
    // The preselection is a set of dealer ids; the expected ticks are given by row.
    struct Fall {
        std::set<std::int64_t> vorauswahl;
        QString soll;
    };
    // Id 3 ticks row 1, and the order of the ids does not matter. An id that is not in the list is
    // ignored: {99, 12} ticks row 2 alone.
    for (const Fall& f : {Fall{{3}, u".x.."_s}, Fall{{7, 3, 12, 5}, u"xxxx"_s}, Fall{{}, u"...."_s},
                          Fall{{99, 12}, u"..x."_s}}) {
        ExportDialog d(&fenster, VIER, f.vorauswahl, einstellungen, u"Oktober 2026"_s);
        EXPECT_EQ(haken(d), f.soll);
    }
    ExportDialog d(&fenster, VIER, {3}, einstellungen, u"Oktober 2026"_s);
    const QAbstractItemModel* m = d.liste()->model();
    // ASSERT and not EXPECT, since the loops below index four rows and four columns.
    ASSERT_EQ(m->rowCount(), 4);
    ASSERT_EQ(m->columnCount(), 4);
    const QStringList koepfe{u""_s, u"Händler"_s, u"Pos."_s, u"Auszahlung"_s};
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(m->headerData(s, Qt::Horizontal).toString(), koepfe[s]);
    // Rows in the given order; the payout in the money format.
    const std::vector<QStringList> zeilen{{u"[ ]"_s, u"Handy-Eck Schröder"_s, u"66"_s, u"5.911,75 €"_s},
                                          {u"[x]"_s, u"Müller Mobilfunk"_s, u"81"_s, u"7.204,10 €"_s},
                                          {u"[ ]"_s, u"Telefonladen Özdemir"_s, u"1"_s, u"-0,05 €"_s},
                                          {u"[ ]"_s, u"Zentrale"_s, u"0"_s, u"0,00 €"_s}};
    // The tick is ordinary cell text, "[x]" or "[ ]", so column 0 can be compared like the others.
    for (int z = 0; z < 4; ++z)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(m->index(z, s).data().toString(), zeilen[z][s]) << z << "," << s;
    EXPECT_EQ(d.liste()->header()->sectionSize(0), 30);
    EXPECT_EQ(d.liste()->header()->sectionSize(1), 220);
    EXPECT_EQ(d.titel_feld()->text(), u"Oktober 2026"_s);
    EXPECT_EQ(d.ordner_feld()->text(), u""_s); // export_ordner null
    // With untouched settings one workbook part per Anbieter, the sum and opening the folder are
    // on, the header line is off.
    EXPECT_TRUE(d.pro_anbieter_box()->isChecked());
    EXPECT_FALSE(d.kopfzeile_box()->isChecked());
    EXPECT_TRUE(d.summe_box()->isChecked());
    EXPECT_TRUE(d.oeffnen_box()->isChecked());
}

// Only the tick column reacts to a left click by flipping; a click on the name moves the selection
// and leaves the ticks alone.
TEST_F(Dialoge, ExportKlickInHakenspalteKipptKlickAufNamenWaehltNur)
{
    ExportDialog d(&fenster, VIER, {3}, einstellungen, u"T"_s);
    // Queued before zeigen(), which runs the dialog's loop and returns only when the dialog
    // closes; the clicks therefore meet a dialog that is laid out and visible.
    danach([&] {
        QTreeView* liste = d.liste();
        // Clicks the middle of a cell. visualRect() is in viewport coordinates, so the click has
        // to go to the viewport and not to the tree view.
        auto klick = [&](int zeile, int spalte, Qt::KeyboardModifiers mod = {}) {
            const QRect r = liste->visualRect(liste->model()->index(zeile, spalte));
            // A row or column without a place on screen gives an invalid rectangle, and the click
            // would land somewhere else.
            ASSERT_TRUE(r.isValid());
            QTest::mouseClick(liste->viewport(), Qt::LeftButton, mod, r.center());
        };
        klick(0, ExportHaendlerModell::Haendler);
        EXPECT_EQ(haken(d), u".x.."_s);
        EXPECT_TRUE(liste->selectionModel()->isRowSelected(0, {}));
        klick(2, ExportHaendlerModell::Haken);
        EXPECT_EQ(haken(d), u".xx."_s);
        // Ctrl normally changes the selection; in the tick column the click still flips the row,
        // here from ticked to unticked.
        klick(1, ExportHaendlerModell::Haken, Qt::ControlModifier);
        EXPECT_EQ(haken(d), u"..x."_s);
        // A right click flips nothing.
        const QRect r = liste->visualRect(liste->model()->index(3, 0));
        // Row 3 is unticked before and after; "..x." differs from the earlier ".xx." only by the
        // Ctrl click.
        QTest::mouseClick(liste->viewport(), Qt::RightButton, {}, r.center());
        EXPECT_EQ(haken(d), u"..x."_s);
        // Two quick clicks flip twice.
        QTest::mouseDClick(liste->viewport(), Qt::LeftButton, {}, r.center());
        // Row 3 goes from unticked to ticked and back, so the text is the same as before the
        // double click.
        EXPECT_EQ(haken(d), u"..x."_s);
        // Ends the loop; without it zeigen() below would not return.
        d.abbrechen();
    });
    // An invalid QVariant means the dialog was closed without a result, and wahl() is then empty
    // as well, despite the ticks changed meanwhile.
    EXPECT_FALSE(d.zeigen().isValid());
    EXPECT_FALSE(d.wahl().has_value());
}

// Space flips each selected row by its own state and does not set them all alike: with rows 0 to 2
// selected, "x.x." becomes ".x..", and row 3, not selected, stays as it is.
TEST_F(Dialoge, ExportLeertasteKipptJedeMarkierteZeileEinzeln)
{
    ExportDialog d(&fenster, VIER, {7, 12}, einstellungen, u"T"_s);
    danach([&] {
        QTreeView* liste = d.liste();
        QItemSelectionModel* auswahl = liste->selectionModel();
        // Select adds to the selection row by row, and the Rows flag extends the one index in
        // column 1 to the full row, as selectedRows() counts only fully selected rows.
        for (int z : {0, 1, 2})
            auswahl->select(liste->model()->index(z, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        liste->setFocus();
        EXPECT_EQ(haken(d), u"x.x."_s);
        // Rows 0 and 2 lose their tick and row 1 gains one.
        QTest::keyClick(liste, Qt::Key_Space);
        EXPECT_EQ(haken(d), u".x.."_s);
        // The selection stays as it was, and the next Space flips back.
        EXPECT_EQ(auswahl->selectedRows().size(), 3);
        QTest::keyClick(liste, Qt::Key_Space);
        EXPECT_EQ(haken(d), u"x.x."_s);
        // Nothing selected: Space changes nothing.
        auswahl->clearSelection();
        QTest::keyClick(liste, Qt::Key_Space);
        EXPECT_EQ(haken(d), u"x.x."_s);
        // Escape in the list cancels the dialog.
        QTest::keyClick(liste, Qt::Key_Escape);
    });
    // The Escape sent to the list reached the dialog: the loop ended with no result and the dialog
    // is gone.
    EXPECT_FALSE(d.zeigen().isValid());
    EXPECT_TRUE(d.ist_zerstoert());
}

// The two buttons set all rows whatever their state was; with no row ticked the export is refused
// and the dialog remains usable.
TEST_F(Dialoge, ExportAlleKeineUndWarnungOhneHaken)
{
    ExportDialog d(&fenster, VIER, {3}, einstellungen, u"T"_s, Ordnerwahl{}.funktion());
    // The folder is filled in, so the missing tick is the only reason to refuse and the chooser is
    // not needed.
    d.ordner_feld()->setText(u"/tmp/ziel"_s);
    Abweisung abgewiesen;
    danach([&] {
        knopf_mit_text(&d, u"Alle"_s)->click();
        EXPECT_EQ(haken(d), u"xxxx"_s);
        knopf_mit_text(&d, u"Keine"_s)->click();
        EXPECT_EQ(haken(d), u"...."_s);
        // Runs a third level of loops: the warning's loop inside the dialog's loop inside the
        // test. It returns after the warning is closed, so the cancel in the next line meets the
        // dialog itself.
        abweisen_lassen(d, u"Exportieren"_s, abgewiesen);
        d.abbrechen();
    });
    EXPECT_FALSE(d.zeigen().isValid());
    EXPECT_TRUE(abgewiesen.noch_offen);
    EXPECT_EQ(abgewiesen.titel, u"Export"_s);
    EXPECT_TRUE(abgewiesen.texte.contains(u"Bitte mindestens einen Händler anhaken."_s));
    // A refused export remembers nothing, not even the folder typed in above.
    EXPECT_EQ(einstellungen, DEFAULTS());
}

// With no folder given, exporting asks for one. A cancelled choice goes back to the open dialog; a
// chosen folder lets the same export go on without a second press.
TEST_F(Dialoge, ExportOhneOrdnerFragtUndBleibtBeiAbbruchOffen)
{
    Ordnerwahl wahl;
    ExportDialog d(&fenster, VIER, {3}, einstellungen, u"T"_s, wahl.funktion());
    // Blanks alone count as no folder; the chooser is then started with an empty path, not with
    // the three blanks.
    d.ordner_feld()->setText(u"   "_s);
    // A change from the default, which must not reach the settings after the cancelled choice but
    // must be in the result of the successful export.
    d.kopfzeile_box()->setChecked(true);
    bool nach_abbruch_offen = false;
    Einstellungen nach_abbruch;
    danach([&] {
        d.exportieren(); // the chooser answers nothing
        nach_abbruch_offen = d.isVisible() && !d.ist_zerstoert();
        // The settings are copied between the two attempts, because the second one succeeds and
        // stores the options.
        nach_abbruch = einstellungen;
        // The chooser function points at wahl, so the answer added now is what the next call
        // returns.
        wahl.antworten << u"/srv/export/Oktober"_s;
        d.exportieren();
    });
    const QVariant r = d.zeigen();
    EXPECT_TRUE(nach_abbruch_offen);
    EXPECT_EQ(nach_abbruch, DEFAULTS());
    // One question for each attempt: the cancelled one left the folder field blank, so the second
    // has to ask again.
    ASSERT_EQ(wahl.aufrufe.size(), 2u);
    EXPECT_EQ(wahl.aufrufe[0], std::pair(u"Zielordner wählen"_s, u""_s));
    ASSERT_TRUE(r.isValid());
    const std::optional<ExportWahl> w = d.wahl();
    ASSERT_TRUE(w);
    // The chosen path is put into the platform's form, so the expected value goes through the same
    // conversion and the test holds on Windows too.
    EXPECT_EQ(w->ordner, QDir::toNativeSeparators(u"/srv/export/Oktober"_s));
    EXPECT_TRUE(w->kopfzeile);
}

// The chooser is a plain function here, so the button can be pressed without running the dialog's
// loop.
TEST_F(Dialoge, DurchsuchenStartetImFeldUndErsetztNurBeiWahl)
{
    Ordnerwahl wahl;
    ExportDialog d(&fenster, VIER, {3}, einstellungen, u"T"_s, wahl.funktion());
    // The blanks show two things: the chooser gets the trimmed path as its start, and a cancelled
    // choice leaves the field exactly as typed.
    d.ordner_feld()->setText(u" /home/laden/Export "_s);
    knopf_mit_text(&d, u"Durchsuchen…"_s)->click(); // cancelled
    EXPECT_EQ(d.ordner_feld()->text(), u" /home/laden/Export "_s);
    wahl.antworten << u"/home/laden/Neu"_s;
    knopf_mit_text(&d, u"Durchsuchen…"_s)->click();
    EXPECT_EQ(d.ordner_feld()->text(), QDir::toNativeSeparators(u"/home/laden/Neu"_s));
    ASSERT_EQ(wahl.aufrufe.size(), 2u);
    // Both calls start in the same folder, as the first one was cancelled and did not touch the
    // field.
    EXPECT_EQ(wahl.aufrufe[0].second, u"/home/laden/Export"_s);
    EXPECT_EQ(wahl.aufrufe[1].second, u"/home/laden/Export"_s);
}

// Follows one export from the fields to the result, to the stored settings and to the next opening
// of the dialog.
TEST_F(Dialoge, ExportErgebnisUndGemerkteOptionen)
{
    einstellungen["tipp_nr"] = 4; // other keys stay as they are
    ExportDialog d(&fenster, VIER, {12, 7}, einstellungen, u"Oktober 2026"_s);
    danach([&] {
        // A title of blanks is accepted and handed back as an empty text.
        d.titel_feld()->setText(u"   "_s);
        d.ordner_feld()->setText(u"  /srv/Händler  "_s);
        // The check boxes from here on are each set to the opposite of their default, so a value
        // that was not read or not stored shows up as the default.
        d.pro_anbieter_box()->setChecked(false);
        d.kopfzeile_box()->setChecked(true);
        d.summe_box()->setChecked(false);
        d.oeffnen_box()->setChecked(false);
        d.excel_box()->setChecked(false);
        d.pdf_box()->setChecked(true);
        d.entwuerfe_box()->setChecked(true);
        QTest::keyClick(d.titel_feld(), Qt::Key_Return); // Return exports as the default button does
    });
    ASSERT_TRUE(d.zeigen().isValid());
    const std::optional<ExportWahl> w = d.wahl();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ids, (std::vector<std::int64_t>{7, 12})); // list order, not the order given
    EXPECT_EQ(w->ordner, u"/srv/Händler"_s);
    // Blanks are cut off the title as off the folder, which leaves nothing here.
    EXPECT_EQ(w->titel, u""_s);
    EXPECT_FALSE(w->pro_anbieter);
    EXPECT_TRUE(w->kopfzeile);
    EXPECT_FALSE(w->summe);
    EXPECT_FALSE(w->oeffnen);
    EXPECT_FALSE(w->excel);
    EXPECT_TRUE(w->pdf);
    EXPECT_TRUE(w->entwuerfe);

    // Built from the defaults plus the expected changes and compared as a whole, so a key stored
    // by mistake is noticed as well. The title and the choice to open the folder are not among the
    // stored keys.
    Einstellungen soll = DEFAULTS();
    soll["export_ordner"] = "/srv/Händler";
    soll["export_pro_anbieter"] = false;
    soll["export_kopfzeile"] = true;
    soll["export_summe"] = false;
    soll["tipp_nr"] = 4;
    soll["export_excel"] = false;
    soll["export_pdf"] = true;
    soll["export_entwuerfe"] = true;
    EXPECT_EQ(einstellungen, soll);

    // The next opening shows the remembered choices; opening the folder is offered again.
    ExportDialog wieder(&fenster, VIER, {}, einstellungen, u"November 2026"_s);
    EXPECT_EQ(wieder.ordner_feld()->text(), u"/srv/Händler"_s);
    EXPECT_FALSE(wieder.pro_anbieter_box()->isChecked());
    EXPECT_TRUE(wieder.kopfzeile_box()->isChecked());
    EXPECT_FALSE(wieder.summe_box()->isChecked());
    // Was unticked for the export above and is ticked again, because this choice is not
    // remembered.
    EXPECT_TRUE(wieder.oeffnen_box()->isChecked());
    EXPECT_FALSE(wieder.excel_box()->isChecked());
    EXPECT_TRUE(wieder.pdf_box()->isChecked());
    EXPECT_TRUE(wieder.entwuerfe_box()->isChecked());
}

// A first opening writes the workbook only; without any format the dialog warns and stays open.
TEST_F(Dialoge, OhneFormatWarntUndBleibtOffen)
{
    // One dealer is ticked and a folder is given below, so the missing format is the only thing
    // left to refuse.
    ExportDialog d(&fenster, VIER, {3}, einstellungen, u"T"_s, Ordnerwahl{}.funktion());
    EXPECT_TRUE(d.excel_box()->isChecked());
    EXPECT_FALSE(d.pdf_box()->isChecked());
    EXPECT_FALSE(d.entwuerfe_box()->isChecked());
    d.ordner_feld()->setText(u"/tmp/ziel"_s);
    Abweisung abgewiesen;
    danach([&] {
        // The workbook was the only format ticked at first, so removing it leaves none; the drafts
        // box is no format.
        d.excel_box()->setChecked(false);
        abweisen_lassen(d, u"Exportieren"_s, abgewiesen);
        d.abbrechen();
    });
    EXPECT_FALSE(d.zeigen().isValid());
    EXPECT_TRUE(abgewiesen.noch_offen);
    EXPECT_EQ(abgewiesen.titel, u"Export"_s);
    EXPECT_TRUE(abgewiesen.texte.contains(u"Bitte mindestens ein Format wählen: Excel-Arbeitsmappe oder PDF."_s))
        << abgewiesen.texte.join(u'|').toStdString();
    // The refused export did not store the unticked workbook or the folder.
    EXPECT_EQ(einstellungen, DEFAULTS());
}

// The three ways to leave without exporting behave alike: no result, and settings left untouched
// though fields were changed.
TEST_F(Dialoge, AbbrechenLaesstEinstellungenUnveraendert)
{
    // A stored folder that differs from the default, so both overwriting it and resetting it would
    // be noticed.
    einstellungen["export_ordner"] = "/srv/alt";
    const Einstellungen vorher = einstellungen;
    // The name is printed with a failed check, to tell the ways of closing apart.
    struct Fall {
        const char* name;
        std::function<void(ExportDialog&)> schliessen;
    };
    const std::vector<Fall> faelle{
        {"Abbrechen", [](ExportDialog& d) { knopf_mit_text(&d, u"Abbrechen"_s)->click(); }},
        {"Escape", [](ExportDialog& d) { QTest::keyClick(d.ordner_feld(), Qt::Key_Escape); }},
        {"Schließfeld", [](ExportDialog& d) { d.close(); }},
    };
    // Each case needs a dialog of its own, as closing ends it. The settings are shared by the
    // cases, so the check of the folder field at the start also shows that the case before left
    // them alone.
    for (const Fall& f : faelle) {
        ExportDialog d(&fenster, VIER, {3}, einstellungen, u"T"_s);
        EXPECT_EQ(d.ordner_feld()->text(), u"/srv/alt"_s);
        danach([&] {
            d.ordner_feld()->setText(u"/srv/neu"_s);
            d.pro_anbieter_box()->setChecked(false);
            d.kopfzeile_box()->setChecked(true);
            d.summe_box()->setChecked(false);
            // Comes after the edits, as the point is that edited fields are dropped.
            f.schliessen(d);
        });
        EXPECT_FALSE(d.zeigen().isValid()) << f.name;
        EXPECT_FALSE(d.wahl().has_value()) << f.name;
        EXPECT_EQ(einstellungen, vorher) << f.name;
    }
}

TEST_F(Dialoge, ExportLiestFremdeWerteAlsVorgabe)
{
    // A hand-edited settings file: wrong kinds fall back to the defaults.
    einstellungen["export_ordner"] = 17;
    // A text is not a yes or no, whatever it says; the box takes its default, ticked.
    einstellungen["export_pro_anbieter"] = "nein";
    // A number does not count as true either: the default for the header line is off, and the box
    // stays off.
    einstellungen["export_kopfzeile"] = 1;
    // A missing key is treated like one of the wrong kind; the sum is on by default.
    einstellungen.erase("export_summe");
    // The dealer list is empty too, which gives a model without rows and no failure.
    ExportDialog d(&fenster, {}, {}, einstellungen, u""_s);
    EXPECT_EQ(d.ordner_feld()->text(), u""_s);
    EXPECT_TRUE(d.pro_anbieter_box()->isChecked());
    EXPECT_FALSE(d.kopfzeile_box()->isChecked());
    EXPECT_TRUE(d.summe_box()->isChecked());
    EXPECT_EQ(d.modell()->rowCount(), 0);
}

// ---- Settings dialog ------------------------------------------------------------------------

TEST_F(Dialoge, EinstellungenTitelleisteVorgabe)
{
    // The stored value can itself be null, so an optional is needed to tell a missing key from a
    // null one.
    struct Fall {
        std::optional<Einstellungen> wert; // nullopt: key missing
        bool soll;
    };
    // Only a stored false switches the classic frame off; missing, null and true all give a ticked
    // box.
    for (const Fall& f : {Fall{std::nullopt, true}, Fall{Einstellungen(true), true}, Fall{Einstellungen(false), false},
                          Fall{Einstellungen(nullptr), true}}) {
        Einstellungen e = DEFAULTS();
        if (f.wert)
            e["klassischer_rahmen"] = *f.wert;
        // The path comes in as an argument of its own and not from the settings.
        EinstellungenDialog d(&fenster, e, u"/daten/provisionen.db"_s);
        EXPECT_EQ(d.klassisch_box()->isChecked(), f.soll) << (f.wert ? f.wert->dump() : "fehlt");
        EXPECT_EQ(d.pfad_feld()->text(), u"/daten/provisionen.db"_s);
    }
}

// Runs one action per case in the dialog's loop and compares the result. Empty path and cancel
// must stay distinct: the first is a valid result with empty text, the second is no result.
TEST_F(Dialoge, EinstellungenErgebnis)
{
    struct Fall {
        const char* name;
        // Acts on the open dialog and must end by closing it, or zeigen() would not return.
        std::function<void(EinstellungenDialog&)> tun;
        std::optional<QString> pfad; // nullopt: cancelled
        // Compared only if the case has a result; in the cancelled cases its value has no effect.
        bool klassisch;
    };
    const QString db = u"/daten/provisionen.db"_s;
    const std::vector<Fall> faelle{
        {"nur Titelleiste",
         [](EinstellungenDialog& d) {
             // The box starts ticked with the default settings, so unticking it is a real change;
             // the path is left as given.
             d.klassisch_box()->setChecked(false);
             knopf_mit_text(&d, u"OK"_s)->click();
         },
         db, false},
        {"Pfad geleert",
         [](EinstellungenDialog& d) {
             // Clearing the path is not refused: Return confirms the dialog, and the result
             // carries an empty path.
             d.pfad_feld()->clear();
             QTest::keyClick(d.pfad_feld(), Qt::Key_Return);
         },
         u""_s, true},
        {"Pfad mit Leerraum",
         [](EinstellungenDialog& d) {
             // The backslashes are doubled by C++ only; the field holds a network path starting
             // with two of them. The blanks in front and the blank and tab at the end are cut off,
             // the path itself stays as it is.
             d.pfad_feld()->setText(u"  \\\\server\\laden\\provisionen.db \t"_s);
             knopf_mit_text(&d, u"OK"_s)->click();
         },
         u"\\\\server\\laden\\provisionen.db"_s, true},
        {"Abbrechen nach Änderung",
         [](EinstellungenDialog& d) {
             d.klassisch_box()->setChecked(false);
             d.pfad_feld()->setText(u"/anders.db"_s);
             knopf_mit_text(&d, u"Abbrechen"_s)->click();
         },
         std::nullopt, true},
        {"Escape", [](EinstellungenDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, std::nullopt, true},
    };
    for (const Fall& f : faelle) {
        // Taken anew for each case, so the comparison at the end covers this one dialog.
        const Einstellungen vorher = einstellungen;
        EinstellungenDialog d(&fenster, einstellungen, db);
        danach([&] { f.tun(d); });
        const QVariant r = d.zeigen();
        EXPECT_EQ(r.isValid(), f.pfad.has_value()) << f.name;
        const std::optional<EinstellungenWahl> w = d.wahl();
        // Stops the test on a mismatch, as the lines below read both optionals.
        ASSERT_EQ(w.has_value(), f.pfad.has_value()) << f.name;
        if (w) {
            EXPECT_EQ(w->pfad, *f.pfad) << f.name;
            EXPECT_EQ(w->klassisch, f.klassisch) << f.name;
        }
        EXPECT_EQ(einstellungen, vorher) << f.name; // the dialog stores nothing
    }
}

// The path button asks the chooser passed to the constructor, and only a non-empty answer replaces
// the field.
TEST_F(Dialoge, EinstellungenAendernWaehltDatei)
{
    std::vector<std::pair<QString, QString>> aufrufe;
    // One answer for each press: first empty, which is a cancel, then a file. takeFirst() needs a
    // non-empty list, so a further press would need a further answer.
    QStringList antworten{u""_s, u"/mnt/netz/provisionen.db"_s};
    EinstellungenDialog d(&fenster, einstellungen, u"/daten/provisionen.db"_s,
                          [&](QWidget*, const QString& titel, const QString& start) {
                              aufrufe.emplace_back(titel, start);
                              return antworten.takeFirst();
                          });
    knopf_mit_text(&d, u"Ändern…"_s)->click(); // cancelled: the field stays
    EXPECT_EQ(d.pfad_feld()->text(), u"/daten/provisionen.db"_s);
    knopf_mit_text(&d, u"Ändern…"_s)->click();
    EXPECT_EQ(d.pfad_feld()->text(), QDir::toNativeSeparators(u"/mnt/netz/provisionen.db"_s));
    ASSERT_EQ(aufrufe.size(), 2u);
    // The chooser starts at the path standing in the field.
    EXPECT_EQ(aufrufe[0], std::pair(u"Datenbank wählen oder neu anlegen"_s, u"/daten/provisionen.db"_s));
}

TEST_F(Dialoge, EinstellungenAbsenderUndEntwurfstexte)
{
    // Without stored texts the drafts' defaults show; the shop's fields are empty.
    {
        // Closed off in a block of its own: the settings change below, and the fields are filled
        // when a dialog is built.
        EinstellungenDialog d(&fenster, einstellungen, u"/daten/provisionen.db"_s);
        EXPECT_EQ(d.firma_feld()->text(), u""_s);
        // Placeholders such as {Titel} are shown as they are stored; the dialog does not fill them
        // in.
        EXPECT_EQ(d.betreff_feld()->text(), u"Provisionsabrechnung {Titel}"_s);
        EXPECT_TRUE(d.text_feld()->toPlainText().startsWith(u"{Anrede}\n\nanbei erhalten Sie"_s));
    }
    einstellungen["absender_firma"] = "Handy-Eck";
    // The old form, one text with a line break: the first line becomes the street, and the second
    // is split into postcode and town.
    einstellungen["absender_anschrift"] = "Markt 1\n12345 Musterstadt";
    einstellungen["email_betreff"] = "Abrechnung {Titel}";
    const Einstellungen vorher = einstellungen;
    EinstellungenDialog d(&fenster, einstellungen, u"/daten/provisionen.db"_s);
    EXPECT_EQ(d.firma_feld()->text(), u"Handy-Eck"_s);
    // An address stored as one text, from before its parts, shows in its parts.
    EXPECT_EQ(d.strasse_feld()->text(), u"Markt 1"_s);
    EXPECT_EQ(d.plz_feld()->text(), u"12345"_s);
    EXPECT_EQ(d.ort_feld()->text(), u"Musterstadt"_s);
    EXPECT_EQ(d.betreff_feld()->text(), u"Abrechnung {Titel}"_s);

    // A shop address that is no e-mail address is refused and the dialog stays open; corrected,
    // every field comes back (trimmed), and the dialog itself stores nothing.
    Abweisung abgewiesen;
    danach([&] {
        d.telefon_feld()->setText(u" 0361 1234 "_s);
        // Has nothing after the @, so pressing OK is refused.
        d.email_feld()->setText(u"info@"_s);
        d.text_feld()->setPlainText(u"{Anrede}\nHier ist die Abrechnung."_s);
        abweisen_lassen(d, u"OK"_s, abgewiesen);
        // The same dialog goes on after the refusal, with the other edits still in place; the
        // blanks around the address are cut off and do not make it invalid.
        d.email_feld()->setText(u" info@handy-eck.de "_s);
        knopf_mit_text(&d, u"OK"_s)->click();
    });
    ASSERT_TRUE(d.zeigen().isValid());
    EXPECT_TRUE(abgewiesen.noch_offen);
    // The warning quotes the entry as typed.
    EXPECT_TRUE(abgewiesen.texte.contains(u"Die E-Mail-Adresse „info@“ ist ungültig.\nBitte in der Form name@beispiel.de "
                                          "eingeben oder das Feld leer lassen."_s))
        << abgewiesen.texte.join(u'|').toStdString();
    const std::optional<EinstellungenWahl> w = d.wahl();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->firma, u"Handy-Eck"_s);
    // The parts go back into the one-text form as well, which gives the stored text again.
    EXPECT_EQ(w->anschrift, u"Markt 1\n12345 Musterstadt"_s);
    EXPECT_EQ(w->telefon, u"0361 1234"_s);
    EXPECT_EQ(w->email, u"info@handy-eck.de"_s);
    EXPECT_EQ(w->betreff, u"Abrechnung {Titel}"_s);
    // The line break inside the text is kept.
    EXPECT_EQ(w->text, u"{Anrede}\nHier ist die Abrechnung."_s);
    EXPECT_EQ(einstellungen, vorher);
}

// The shop's data and what its Gutschriften need: shown from the settings and the database's
// number series, handed back in the form they are stored in.
TEST_F(Dialoge, EinstellungenFirmaUndGutschriften)
{
    // The expected numbers contain the current year, so they are worked out from the date and not
    // written down.
    const int jahr = QDate::currentDate().year();
    {
        // Nothing stored: Germany, 19 %, the default format from number 1.
        EinstellungenDialog d(&fenster, einstellungen, u"/daten/provisionen.db"_s);
        EXPECT_EQ(d.land_feld()->text(), u"DE"_s);
        EXPECT_EQ(d.satz_feld()->text(), u"19"_s);
        EXPECT_EQ(d.nummernformat_feld()->text(), u"GS-{JJJJ}-{NNNN}"_s);
        EXPECT_EQ(d.naechste_feld()->text(), u"1"_s);
        // {JJJJ} becomes the year and {NNNN} the number filled up to four digits, so 1 reads 0001.
        EXPECT_EQ(d.vorschau()->text(), u"→ GS-%1-0001"_s.arg(jahr));
        // The hint is only part of a label, so the texts are joined and searched.
        EXPECT_TRUE(texte(&d).join(u' ').contains(u"Die Provisionen der Anbieter sind Nettobeträge"_s));
    }
    einstellungen["absender_firma"] = "Handy-Eck";
    einstellungen["absender_strasse"] = "Marktplatz 3";
    einstellungen["absender_plz"] = "99084";
    einstellungen["absender_ort"] = "Erfurt";
    einstellungen["absender_steuernummer"] = "151/815/08156";
    einstellungen["ust_satz"] = 7;
    const Einstellungen vorher = einstellungen;
    // A series carried on into this year, and one whose year is over: that one starts at 1.
    EinstellungenDialog alt(&fenster, einstellungen, u"/daten/provisionen.db"_s, {},
                            Nummernkreis{"GS-{JJJJ}-{NNNN}", jahr - 1, 41});
    // The stored next number, 41, belongs to last year's series and is not carried over.
    EXPECT_EQ(alt.naechste_feld()->text(), u"1"_s);
    // Records the calls of the check passed to the dialog, to show when and with what values it is
    // asked.
    std::vector<std::pair<std::string, std::int64_t>> geprueft;
    EinstellungenDialog d(&fenster, einstellungen, u"/daten/provisionen.db"_s, {},
                          Nummernkreis{"GS-{JJJJ}-{NNNN}", jahr, 13},
                          [&](const std::string& format, std::int64_t naechste) { geprueft.emplace_back(format, naechste); });
    EXPECT_EQ(d.firma_feld()->text(), u"Handy-Eck"_s);
    EXPECT_EQ(d.strasse_feld()->text(), u"Marktplatz 3"_s);
    EXPECT_EQ(d.plz_feld()->text(), u"99084"_s);
    EXPECT_EQ(d.ort_feld()->text(), u"Erfurt"_s);
    EXPECT_EQ(d.steuernummer_feld()->text(), u"151/815/08156"_s);
    EXPECT_EQ(d.satz_feld()->text(), u"7"_s);
    EXPECT_EQ(d.naechste_feld()->text(), u"13"_s);
    // The series is this year's, so its next number 13 is used, shown as 0013.
    EXPECT_EQ(d.vorschau()->text(), u"→ GS-%1-0013"_s.arg(jahr));
    // The preview follows the fields.
    d.nummernformat_feld()->setText(u"G{JJ}-{NNNNNN}"_s);
    // {JJ} is the year's last two digits, filled up with a zero: 2026 gives 26 and 2105 would give
    // 05. Six N make 13 into 000013.
    EXPECT_EQ(d.vorschau()->text(), u"→ G%1-000013"_s.arg(QString::number(jahr % 100).rightJustified(2, u'0')));
    // Without a place for the number the format cannot be used; the preview says so at once, and
    // nothing is refused until OK.
    d.nummernformat_feld()->setText(u"G-{JJ}"_s);
    EXPECT_EQ(d.vorschau()->text(), u"→ (ungültig)"_s);

    danach([&] {
        // Each entry is typed loosely, in small letters, with blanks or a percent sign, and must
        // come back in its stored form: DE136695976, DE, 19 and 20.
        d.ust_idnr_feld()->setText(u" de136695976 "_s);
        d.land_feld()->setText(u"de"_s);
        d.satz_feld()->setText(u"19 %"_s);
        d.nummernformat_feld()->setText(u"GS{JJJJ}_{NNN}"_s);
        d.naechste_feld()->setText(u" 20 "_s);
        knopf_mit_text(&d, u"OK"_s)->click();
    });
    ASSERT_TRUE(d.zeigen().isValid());
    const std::optional<EinstellungenWahl> w = d.wahl();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->firma, u"Handy-Eck"_s);
    EXPECT_EQ(w->strasse, u"Marktplatz 3"_s);
    EXPECT_EQ(w->plz, u"99084"_s);
    EXPECT_EQ(w->ort, u"Erfurt"_s);
    EXPECT_EQ(w->land, u"DE"_s);
    // Put together from street, postcode and town, though no text of this form was stored here.
    EXPECT_EQ(w->anschrift, u"Marktplatz 3\n99084 Erfurt"_s);
    EXPECT_EQ(w->steuernummer, u"151/815/08156"_s);
    EXPECT_EQ(w->ust_idnr, u"DE136695976"_s);
    EXPECT_EQ(w->satz, 19.0);
    EXPECT_EQ(w->nummernformat, u"GS{JJJJ}_{NNN}"_s);
    EXPECT_EQ(w->naechste, 20);
    // Asked exactly once, at OK, with the final format and the parsed number; the format edits
    // made for the preview did not call the check.
    EXPECT_EQ(geprueft, (std::vector<std::pair<std::string, std::int64_t>>{{"GS{JJJJ}_{NNN}", 20}}));
    EXPECT_EQ(einstellungen, vorher);  // the dialog stores nothing
}

// Each bad entry is refused with a warning naming the field; the dialog stays open with the
// field focused.
TEST_F(Dialoge, EinstellungenFalscheAngabenWerdenMitDemFeldAbgelehnt)
{
    // The field is given as a pointer to the dialog's getter, because the dialog is built only
    // later, once for each case.
    struct Fall {
        QLineEdit* (EinstellungenDialog::*feld)() const;
        QString eingabe;
        // Only a part of the warning, enough to tell that it names the right field.
        QString nennt;
    };
    // Several entries look nearly right. DE123456789 has two letters and nine digits like the
    // number accepted in the test before, so its length is not the reason. The first IBAN differs
    // from a valid one in its last digit, the Austrian one has 19 characters where 20 are needed,
    // and COB1DEFF has a digit among its first four characters.
    const std::vector<Fall> faelle{
        {&EinstellungenDialog::plz_feld, u"9908"_s, u"Postleitzahl „9908“"_s},
        {&EinstellungenDialog::land_feld, u"D"_s, u"Land „D“"_s},
        {&EinstellungenDialog::telefon_feld, u"0361 HANDY"_s, u"Telefonnummer"_s},
        {&EinstellungenDialog::steuernummer_feld, u"151/815"_s, u"Steuernummer „151/815“"_s},
        {&EinstellungenDialog::ust_idnr_feld, u"DE123456789"_s, u"USt-IdNr. „DE123456789“"_s},
        {&EinstellungenDialog::satz_feld, u"120"_s, u"Umsatzsteuersatz „120“"_s},
        {&EinstellungenDialog::satz_feld, u"neunzehn"_s, u"Umsatzsteuersatz „neunzehn“"_s},
        {&EinstellungenDialog::nummernformat_feld, u"GS-{JJJJ}"_s, u"Nummernformat „GS-{JJJJ}“"_s},
        {&EinstellungenDialog::naechste_feld, u"0"_s, u"nächste Gutschriftnummer „0“"_s},
        {&EinstellungenDialog::naechste_feld, u"12a"_s, u"nächste Gutschriftnummer „12a“"_s},
        // The database's check: a number given already.
        {&EinstellungenDialog::naechste_feld, u"12"_s, u"Die Nummer GS-2027-0012 ist bereits vergeben"_s},
        {&EinstellungenDialog::iban_feld, u"DE89 3704 0044 0532 0130 01"_s,
         u"Die IBAN „DE89 3704 0044 0532 0130 01“ ist ungültig."_s},
        {&EinstellungenDialog::iban_feld, u"AT61 1904 3002 3457 320"_s, u"eine IBAN aus AT hat 20"_s},
        {&EinstellungenDialog::iban_feld, u"DE89"_s, u"Die IBAN „DE89“ hat 4 Stellen"_s},
        {&EinstellungenDialog::bic_feld, u"COBADEF"_s, u"Die BIC „COBADEF“ hat 7 Zeichen"_s},
        {&EinstellungenDialog::bic_feld, u"COB1DEFF"_s, u"Die BIC „COB1DEFF“ ist ungültig"_s},
    };
    for (const Fall& f : faelle) {
        EinstellungenDialog d(&fenster, einstellungen, u"/daten/provisionen.db"_s, {}, std::nullopt,
                              [](const std::string&, std::int64_t naechste) {
                                  // Plays the database: 12 is refused and 13 is the first number
                                  // that passes. The dialog has to turn the exception into a
                                  // warning with its message. The entries "0" and "12a" expect a
                                  // different text that quotes them, so they must be refused
                                  // before this check is asked.
                                  if (naechste <= 12)
                                      throw UngueltigerWert("Die Nummer GS-2027-0012 ist bereits vergeben; die "
                                                            "nächste Gutschriftnummer muss mindestens 13 sein.");
                              });
        // Calls the getter of this case on this dialog.
        QLineEdit* feld = (d.*f.feld)();
        Abweisung abgewiesen;
        danach([&] {
            // Without a number series the field starts at 1, which the check above refuses.
            // Setting 13 leaves the tested entry as the only bad one, except where this field is
            // the tested one.
            if (feld != d.naechste_feld())
                d.naechste_feld()->setText(u"13"_s);
            feld->setText(f.eingabe);
            abweisen_lassen(d, u"OK"_s, abgewiesen);
            // Checked before the dialog is cancelled. focusWidget() gives the field that holds the
            // focus within this dialog, so the user can correct the entry directly.
            EXPECT_EQ(d.focusWidget(), feld) << f.eingabe.toStdString();
            knopf_mit_text(&d, u"Abbrechen"_s)->click();
        });
        EXPECT_FALSE(d.zeigen().isValid());
        EXPECT_TRUE(abgewiesen.noch_offen) << f.eingabe.toStdString();
        EXPECT_EQ(abgewiesen.titel, u"Einstellungen"_s);
        // Joined because the expected text is only part of a label; the full texts are printed if
        // it is not found.
        EXPECT_TRUE(abgewiesen.texte.join(u'|').contains(f.nennt)) << abgewiesen.texte.join(u'|').toStdString();
    }
}

// The shop's bank account: shown from the settings (the IBAN in groups of four), handed back in
// the form it is stored in; the holder is empty while it is the shop's name, which the field
// shows greyed and follows; batch booking is on until switched off.
TEST_F(Dialoge, EinstellungenBankverbindung)
{
    {
        // Only the shop's name is stored yet, so the block shows the defaults of the bank fields.
        einstellungen["absender_firma"] = "Handy-Eck";
        EinstellungenDialog d(&fenster, einstellungen, u"/daten/provisionen.db"_s);
        EXPECT_EQ(d.kontoinhaber_feld()->text(), u""_s);
        EXPECT_EQ(d.kontoinhaber_feld()->placeholderText(), u"Handy-Eck"_s);
        // The greyed name follows the shop's field while typing, before anything is confirmed, and
        // the holder's own text stays empty.
        d.firma_feld()->setText(u"Handy-Eck GmbH"_s);
        EXPECT_EQ(d.kontoinhaber_feld()->placeholderText(), u"Handy-Eck GmbH"_s);
        EXPECT_EQ(d.iban_feld()->text(), u""_s);
        EXPECT_EQ(d.bic_feld()->text(), u""_s);
        EXPECT_TRUE(d.sammelbuchung_box()->isChecked());
        const QStringList alle = texte(&d);
        for (const QString& text : {u"Kontoinhaber:"_s, u"IBAN:"_s, u"BIC:"_s})
            EXPECT_TRUE(alle.contains(text)) << text.toStdString();
        // A check box caption is not a QLabel and so is missing from the collected texts.
        EXPECT_EQ(d.sammelbuchung_box()->text(),
                  u"Sammelbuchung: alle Überweisungen einer Datei als ein Betrag auf dem Kontoauszug"_s);
        // Expects the group box to be the direct parent of the field; another widget in between
        // would make the cast give null.
        auto* gruppe = qobject_cast<QGroupBox*>(d.iban_feld()->parentWidget());
        ASSERT_TRUE(gruppe);
        EXPECT_EQ(gruppe->title(), u"Bankverbindung (Überweisungen an die Händler)"_s);
    }
    einstellungen["bank_inhaber"] = "Erika Muster";
    // Stored without blanks; the field shows its 22 characters as five groups of four and a last
    // one of two.
    einstellungen["bank_iban"] = "DE89370400440532013000";
    einstellungen["bank_bic"] = "COBADEFFXXX";
    einstellungen["sammelbuchung"] = false;
    const Einstellungen vorher = einstellungen;
    EinstellungenDialog d(&fenster, einstellungen, u"/daten/provisionen.db"_s);
    EXPECT_EQ(d.kontoinhaber_feld()->text(), u"Erika Muster"_s);
    EXPECT_EQ(d.iban_feld()->text(), u"DE89 3704 0044 0532 0130 00"_s);
    EXPECT_EQ(d.bic_feld()->text(), u"COBADEFFXXX"_s);
    EXPECT_FALSE(d.sammelbuchung_box()->isChecked());
    danach([&] {
        d.kontoinhaber_feld()->setText(u"  Erika Muster-Weiß "_s);
        // Blanks go and small letters become capitals, which leaves the 20 characters an Austrian
        // IBAN needs.
        d.iban_feld()->setText(u" at61 1904 3002 3457 3201 "_s);
        // Blanks inside the code are dropped as well, giving the eight characters BKAUATWW.
        d.bic_feld()->setText(u"bkau at ww"_s);
        d.sammelbuchung_box()->setChecked(true);
        knopf_mit_text(&d, u"OK"_s)->click();
    });
    ASSERT_TRUE(d.zeigen().isValid());
    const std::optional<EinstellungenWahl> w = d.wahl();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->kontoinhaber, u"Erika Muster-Weiß"_s);
    EXPECT_EQ(w->iban, u"AT611904300234573201"_s);
    EXPECT_EQ(w->bic, u"BKAUATWW"_s);
    EXPECT_TRUE(w->sammelbuchung);
    EXPECT_EQ(einstellungen, vorher);  // the dialog stores nothing

    // Emptied, IBAN and BIC are "none".
    EinstellungenDialog leer(&fenster, einstellungen, u"/daten/provisionen.db"_s);
    danach([&] {
        leer.kontoinhaber_feld()->clear();
        // The stored bank data is still there, as the dialog before wrote nothing; blanks alone
        // count as empty and are not refused as a bad IBAN.
        leer.iban_feld()->setText(u"   "_s);
        leer.bic_feld()->clear();
        knopf_mit_text(&leer, u"OK"_s)->click();
    });
    ASSERT_TRUE(leer.zeigen().isValid());
    EXPECT_EQ(leer.wahl()->kontoinhaber, u""_s);
    EXPECT_EQ(leer.wahl()->iban, u""_s);
    EXPECT_EQ(leer.wahl()->bic, u""_s);
    // Not touched in this dialog, so the stored false comes back and not the default.
    EXPECT_FALSE(leer.wahl()->sammelbuchung);
}

// On a screen smaller than its two columns (the offscreen screen is 800 × 600 pixels) the
// settings fit: their content scrolls, "OK" and "Abbrechen" stay in reach, and a field that gets
// the focus is scrolled into view.
TEST_F(Dialoge, EinstellungenPassenAufEinenKleinenBildschirm)
{
    EinstellungenDialog d(&fenster, einstellungen, u"/daten/provisionen.db"_s);
    // Shown without zeigen(), so no nested loop runs and the test processes events itself where it
    // needs them.
    d.show();
    // Focus changes take effect only in the active window, and the scrolling checked below depends
    // on them.
    QApplication::setActiveWindow(&d);
    QApplication::processEvents();
    const QRect frei = d.screen()->availableGeometry();
    // On a wider screen nothing would have to scroll, and the checks below would prove nothing.
    ASSERT_LT(frei.width(), 900) << "the test needs a screen narrower than the dialog's two columns";
    // The frame counts too: the whole window must fit, not just its content.
    EXPECT_LE(d.frameGeometry().width(), frei.width());
    EXPECT_LE(d.frameGeometry().height(), frei.height());
    for (const QString& text : {u"OK"_s, u"Abbrechen"_s}) {
        QPushButton* knopf = knopf_mit_text(&d, text);
        ASSERT_TRUE(knopf) << text.toStdString();
        EXPECT_TRUE(knopf->isVisible());
        // The button's rectangle is mapped into the dialog's coordinates, so being merely visible
        // is not enough; it must lie fully inside.
        EXPECT_TRUE(d.rect().contains(QRect(knopf->mapTo(&d, QPoint(0, 0)), knopf->size()))) << text.toStdString();
    }
    auto* rollbar = d.findChild<QScrollArea*>();
    ASSERT_TRUE(rollbar);
    // There is something to scroll sideways, so the columns were not simply squeezed to fit.
    EXPECT_GT(rollbar->horizontalScrollBar()->maximum(), 0);
    // The fields at the far right and at the bottom come into view when they get the focus: at
    // least their start, where the cursor stands.
    for (QWidget* feld : std::initializer_list<QWidget*>{d.naechste_feld(), d.iban_feld(), d.firma_feld()}) {
        feld->setFocus();
        // Lets the pending events run before the position is measured.
        QApplication::processEvents();
        const QRect sichtbar(QPoint(0, 0), rollbar->viewport()->size());
        // Mapped into the viewport, a field scrolled out of view has a position outside its
        // rectangle. Full height but only 20 pixels of width are asked for, as a wide field may
        // run past the edge.
        EXPECT_TRUE(sichtbar.contains(QRect(feld->mapTo(rollbar->viewport(), QPoint(0, 0)), QSize(20, feld->height()))))
            << (feld == d.naechste_feld() ? "naechste" : feld == d.iban_feld() ? "iban" : "firma");
    }
    d.abbrechen();
}

// ---- About box ------------------------------------------------------------------------------

TEST_F(Dialoge, InfoZeigtVersionUndSchliesstOhneErgebnis)
{
    struct Fall {
        const char* name;
        std::function<void(Dialog*)> schliessen;
    };
    const std::vector<Fall> faelle{
        {"OK", [](Dialog* d) { knopf_mit_text(d, u"OK"_s)->click(); }},
        {"Return", [](Dialog* d) { QTest::keyClick(d, Qt::Key_Return); }},
        {"Escape", [](Dialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"Schließfeld", [](Dialog* d) { d->close(); }},
    };
    for (const Fall& f : faelle) {
        InfoDialog d(&fenster);
        EXPECT_EQ(d.windowTitle(), u"Info über Vardelo"_s);
        // Set from inside the loop; it shows that the box was really open when it was closed.
        bool offen = false;
        danach([&] {
            offen = d.isVisible();
            f.schliessen(&d);
        });
        EXPECT_FALSE(d.zeigen().isValid()) << f.name;
        EXPECT_TRUE(offen) << f.name;
        EXPECT_TRUE(d.ist_zerstoert()) << f.name;
    }
    // A further box for its contents, as those above are gone; it need not be shown for labels and
    // picture to be read.
    InfoDialog d(&fenster);
    const QStringList t = texte(&d);
    EXPECT_TRUE(t.contains(u"Vardelo"_s));
    // The expected version comes from the build's macro, so the test need not change with a new
    // version.
    EXPECT_TRUE(t.contains(u"Version "_s + QString::fromLatin1(VARDELO_VERSION)));
    EXPECT_TRUE(t.contains(u"Arbeitsspeicher für Provisionen: reichlich"_s));
    // The picture: teal inside a sunken border, the phone icon at scale 6 centred at (57, 57).
    QImage bild;
    // The picture's label has no name to look for and is found by its width of 110; labels without
    // a picture report a width of 0.
    for (auto* l : d.findChildren<QLabel*>())
        if (l->pixmap().width() == 110)
            bild = l->pixmap().toImage();
    // Reading pixels needs an image, so the test stops here if no label matched.
    ASSERT_FALSE(bild.isNull());
    EXPECT_EQ(bild.size(), QSize(110, 110));
    // The sunken border is two pixels deep at the top left, SHADOW outside and DARK inside, with
    // HILITE at the bottom right corner; the teal begins at (2, 2).
    EXPECT_EQ(QColor(bild.pixel(0, 0)), SHADOW);
    EXPECT_EQ(QColor(bild.pixel(1, 1)), DARK);
    EXPECT_EQ(QColor(bild.pixel(109, 109)), HILITE);
    EXPECT_EQ(QColor(bild.pixel(2, 2)), TEAL);
    const QImage icon = make_icon(u"app"_s, 6);
    // The cut-out is 96 pixels wide and starts at 9, so its middle is 9 + 48 = 57. Both images are
    // brought to the same format, as QImage treats images of different formats as unequal.
    EXPECT_EQ(bild.copy(9, 9, 96, 96).convertToFormat(QImage::Format_RGB32),
              [&] {
                  QImage soll(96, 96, QImage::Format_RGB32);
                  // The icon is drawn over teal as in the box, so pixels it leaves open compare
                  // equal.
                  soll.fill(TEAL);
                  // The painter is a temporary and ends with this statement, so the drawing is
                  // finished before the image is returned.
                  QPainter(&soll).drawImage(0, 0, icon);
                  return soll;
              }());
}
