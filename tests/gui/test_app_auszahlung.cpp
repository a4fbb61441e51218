// The payout and assignment commands of the main window on a real database file: the inline
// amount editor driven by real key events, the input box, percent with its proposal and rule,
// back to the rule, zero payout, recompute, fixed and automatic assignment, dealer and
// identifier follow-ups, the table's double click and context menu.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/export_dialog.hpp"
#include "vardelo/gui/dialogs/haendler_dialog.hpp"
#include "vardelo/gui/dialogs/haendler_waehlen.hpp"
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/gui/dialogs/kennung_zuordnen.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/prozent_dialog.hpp"
#include "vardelo/gui/dialogs/verlauf_dialog.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/importer/position.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;

namespace {

// A double click as the window system delivers it: press, release, double click, release.
void doppelklick(QWidget* ziel, QPoint ort)
{
    QTest::mousePress(ziel, Qt::LeftButton, {}, ort);
    QTest::mouseRelease(ziel, Qt::LeftButton, {}, ort);
    QTest::mouseDClick(ziel, Qt::LeftButton, {}, ort);
    QTest::mouseRelease(ziel, Qt::LeftButton, {}, ort);
}

// Answers the percent dialog: the percentage, the rule box (when offered) and the overwrite box.
Waechter::Schritt prozent_antwort(const char* prozent, bool als_regel, bool ueberschreiben = false)
{
    return [=](Dialog* d) {
        auto* dialog = qobject_cast<ProzentDialog*>(d);
        ASSERT_TRUE(dialog);
        if (dialog->v_regel)
            dialog->v_regel->setChecked(als_regel);
        dialog->v_ueberschreiben->setChecked(ueberschreiben);
        dialog->v_prozent->setText(QString::fromUtf8(prozent));
        dialog->ok();
    };
}

// Chooses the dealer in the fixed assignment's dealer choice or in the identifier assignment.
Waechter::Schritt haendler_antwort(const char* name)
{
    return [=](Dialog* d) {
        if (auto* wahl = qobject_cast<HaendlerWaehlen*>(d)) {
            wahl->v_haendler->setCurrentIndex(wahl->v_haendler->findText(QString::fromUtf8(name)));
            wahl->ok();
        } else if (auto* kennung = qobject_cast<KennungZuordnen*>(d)) {
            kennung->v_haendler->setCurrentIndex(kennung->v_haendler->findText(QString::fromUtf8(name)));
            kennung->ok();
        } else {
            ADD_FAILURE() << "kein Dialog mit Händlerwahl: " << d->windowTitle().toStdString();
            d->abbrechen();
        }
    };
}

struct AuszahlungTest : AppBasis {
    void SetUp() override
    {
        AppBasis::SetUp();
        // The modern frame throughout.
        einstellungen(R"({"assistent_erledigt": true, "tipps_beim_start": false, "klassischer_rahmen": false})");
    }

    void starten() { ASSERT_TRUE(starten_aktiv()); }

    // The stored record, read afresh from the file.
    PositionsZeile gespeichert(std::int64_t id) const
    {
        for (const PositionsZeile& p : app->sitzung().db().positionen(aid, false))
            if (p.id == id)
                return p;
        throw std::runtime_error("keine Position " + std::to_string(id));
    }
    // The window's records carry exactly the payouts the file holds.
    void wie_gespeichert() const
    {
        const std::vector<PositionsZeile> datei = app->sitzung().db().positionen(aid, false);
        ASSERT_EQ(app->sitzung().positionen().size(), datei.size());
        for (std::size_t i = 0; i < datei.size(); ++i) {
            const PositionsZeile& a = app->sitzung().positionen()[i];
            const PositionsZeile& b = datei[i];
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.betrag, b.betrag) << a.vorname;
            EXPECT_EQ(a.prozent, b.prozent) << a.vorname;
            EXPECT_EQ(a.manuell, b.manuell) << a.vorname;
            EXPECT_EQ(a.haendler_id, b.haendler_id) << a.vorname;
        }
    }
    std::int64_t pid(const char* vorname) const
    {
        for (const PositionsZeile& p : app->sitzung().positionen())
            if (p.vorname == vorname)
                return p.id;
        throw std::runtime_error(std::string("keine Position ") + vorname);
    }
    QModelIndex gruppe(const char* label) const { return gruppen_index(label); }
    QModelIndex zeile(const char* vorname) const
    {
        return static_cast<PositionenModell*>(tabelle(*app)->model())->positions_index(pid(vorname));
    }
    void waehlen(const QModelIndex& index, QItemSelectionModel::SelectionFlags art = QItemSelectionModel::ClearAndSelect)
    {
        tabelle(*app)->selectionModel()->select(index, art | QItemSelectionModel::Rows);
    }
    QString kennung_text(const char* vorname) const
    {
        return zeile(vorname).siblingAtColumn(PositionenModell::Kennung).data().toString();
    }

    // F2 with exactly this row selected while the table's cell is not on show: the input box
    // instead of the inline editor.
    void eingabefeld_fuer(const char* vorname)
    {
        waehlen(zeile(vorname));
        const QPointer<QWidget> zellen = tabelle(*app)->viewport();
        zellen->hide();
        app->befehl_ausfuehren("betrag_bearbeiten");
        if (zellen)
            zellen->show();
    }

    // A double click on the dealer's row of the dealer list (which makes him the view).
    void haendler_doppelklick(std::int64_t id)
    {
        ansicht(id);
        QTreeView* liste = haendlerliste(*app);
        const QRect ort = liste->visualRect(liste->model()->index(haendler_modell(*app).zeile_von(id), 0));
        doppelklick(liste->viewport(), ort.center());
    }

    // The right mouse button at a point of the table.
    void rechtsklick(const QPoint& ort)
    {
        QContextMenuEvent rechts(QContextMenuEvent::Mouse, ort, tabelle(*app)->viewport()->mapToGlobal(ort));
        QApplication::sendEvent(tabelle(*app)->viewport(), &rechts);
    }

    // F2 on the table with exactly this row selected: the editor opens over its payout cell.
    QLineEdit* editor_auf(const char* vorname)
    {
        waehlen(zeile(vorname));
        // A closed dialog leaves no active window behind on the offscreen platform.
        QApplication::setActiveWindow(root);
        tabelle(*app)->setFocus();
        QTest::keyClick(tabelle(*app), Qt::Key_F2);
        return betrag_editor(*app);
    }
};

} // namespace

// ---- The inline editor --------------------------------------------------------------------------

TEST_F(AuszahlungTest, EditorUndEingabefeldLesenGeldbetraege)
{
    beispiel();
    starten();
    const struct {
        const char* text;
        Cent cent;
    } faelle[] = {
        {"", 0}, {"12,5", 1250}, {"1.234,56", 123456}, {"-8", -800}, {"8-", -800}, {"0,01", 1},
        // German habits: a point before three digits groups thousands, before one or two it is
        // the decimal point.
        {"1.250", 125000}, {"12.500.000", 1250000000}, {"12.5", 1250}, {"12.50", 1250},
    };
    for (const auto& f : faelle) {
        // Through the inline editor, typed and confirmed with Return.
        QLineEdit* editor = editor_auf("Max");
        ASSERT_TRUE(editor) << f.text;
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_EQ(editor->selectedText(), editor->text()) << "all of the text is selected";
        EXPECT_EQ(editor->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, QString::fromLatin1(f.text));
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_FALSE(betrag_editor(*app));
        const PositionsZeile p = gespeichert(pid("Max"));
        EXPECT_EQ(p.betrag, f.cent) << f.text;
        EXPECT_TRUE(p.von_hand()) << f.text;
        EXPECT_FALSE(p.prozent) << f.text;
        EXPECT_TRUE(tabelle(*app)->hasFocus()) << "the focus goes back to the table";
        wie_gespeichert();
        app->sitzung().db().prozent_anwenden({pid("Max")}, 80);
        app->neu_einlesen();

        // Through the input box.
        Waechter w;
        w.dann(eingeben(QString::fromLatin1(f.text)));
        eingabefeld_fuer("Anna");
        EXPECT_TRUE(w.fertig());
        EXPECT_EQ(gespeichert(pid("Anna")).betrag, f.cent) << f.text;
        EXPECT_TRUE(gespeichert(pid("Anna")).von_hand()) << f.text;
        wie_gespeichert();
        app->sitzung().db().prozent_anwenden({pid("Anna")}, 80);
        app->neu_einlesen();
    }
}

TEST_F(AuszahlungTest, UnveraenderterBetragSpeichertNichts)
{
    beispiel();
    starten();
    QSignalSpy neu_gefuellt(tabelle(*app)->model(), &QAbstractItemModel::modelReset);
    // Return on the proposal, and the same amount typed differently.
    for (const char* text : std::initializer_list<const char*>{nullptr, "40", "40,00 €"}) {
        QLineEdit* editor = editor_auf("Max");
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->text(), q("40,00"));
        if (text)
            editor->setText(q(text));
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_FALSE(betrag_editor(*app));
    }
    EXPECT_EQ(neu_gefuellt.count(), 0);
    const PositionsZeile p = gespeichert(pid("Max"));
    EXPECT_FALSE(p.von_hand());
    EXPECT_EQ(p.prozent, 80.0);

    // The input box likewise.
    Waechter w;
    w.dann(bestaetigen());
    eingabefeld_fuer("Max");
    EXPECT_FALSE(gespeichert(pid("Max")).von_hand());
    EXPECT_EQ(neu_gefuellt.count(), 0);
}

TEST_F(AuszahlungTest, EditorTastenInnerhalbDerGruppe)
{
    beispiel();
    starten();
    // "Müller · Aktivierung" holds Anna, then Max.
    QLineEdit* editor = editor_auf("Anna");
    ASSERT_TRUE(editor);
    const QRect zelle = tabelle(*app)->visualRect(zeile("Anna").siblingAtColumn(PositionenModell::Auszahlung));
    EXPECT_EQ(editor->geometry(), zelle);
    EXPECT_EQ(editor->text(), q("80,00"));

    // Tab: save, then on to the next row with a new editor.
    QTest::keyClicks(editor, QStringLiteral("70"));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 7000);
    ASSERT_TRUE(betrag_editor(*app));
    EXPECT_NE(betrag_editor(*app), editor);
    EXPECT_EQ(betrag_editor(*app)->text(), q("40,00"));
    EXPECT_EQ(ausgewaehlte_pids(*app), std::vector<std::int64_t>{pid("Max")});

    // Down on the last row of the group: saved, closed, the row stays selected.
    editor = betrag_editor(*app);
    QTest::keyClicks(editor, QStringLiteral("30"));
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_FALSE(betrag_editor(*app));
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 3000);
    EXPECT_EQ(ausgewaehlte_pids(*app), std::vector<std::int64_t>{pid("Max")});
    EXPECT_TRUE(tabelle(*app)->hasFocus());
    wie_gespeichert();

    // Up from Max goes back to Anna; Up on the first row closes.
    editor = editor_auf("Max");
    QTest::keyClick(editor, Qt::Key_Up);
    ASSERT_TRUE(betrag_editor(*app));
    EXPECT_EQ(ausgewaehlte_pids(*app), std::vector<std::int64_t>{pid("Anna")});
    QTest::keyClick(betrag_editor(*app), Qt::Key_Up);
    EXPECT_FALSE(betrag_editor(*app));
    EXPECT_EQ(ausgewaehlte_pids(*app), std::vector<std::int64_t>{pid("Anna")});

    // Escape: nothing stored, focus back to the table.
    editor = editor_auf("Anna");
    QTest::keyClicks(editor, QStringLiteral("1"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(betrag_editor(*app));
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 7000);
    EXPECT_TRUE(tabelle(*app)->hasFocus());
    // The keys stay in the editor: Return did not reach the table and open it again.
    QTest::qWait(20);
    EXPECT_FALSE(betrag_editor(*app));
}

TEST_F(AuszahlungTest, UngueltigerBetragFaerbtRotUndBleibtOffen)
{
    beispiel();
    starten();
    QLineEdit* editor = editor_auf("Anna");
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->styleSheet().contains(q("#ffc0c0")));
    QTest::keyClicks(editor, QStringLiteral("zwoelf"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(betrag_editor(*app), editor);
    EXPECT_TRUE(editor->styleSheet().contains(q("#ffc0c0")));
    // Moving the focus away leaves it red, open and unsaved.
    suchfeld(*app)->setFocus();
    EXPECT_EQ(betrag_editor(*app), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(gespeichert(pid("Anna")).von_hand());
    // Opening another editor drops it unsaved: at most one exists.
    QLineEdit* zweiter = editor_auf("Max");
    ASSERT_TRUE(zweiter);
    EXPECT_NE(zweiter, editor);
    EXPECT_FALSE(editor->isVisible());
    QTest::keyClick(zweiter, Qt::Key_Escape);
    EXPECT_FALSE(gespeichert(pid("Anna")).von_hand());
}

TEST_F(AuszahlungTest, FokusverlustSpeichertGenauEinmal)
{
    beispiel();
    starten();
    QSignalSpy neu_gefuellt(tabelle(*app)->model(), &QAbstractItemModel::modelReset);
    QLineEdit* editor = editor_auf("Anna");
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("55"));
    suchfeld(*app)->setFocus();
    EXPECT_FALSE(betrag_editor(*app));
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 5500);
    EXPECT_EQ(neu_gefuellt.count(), 1) << "one save, one refresh";
    EXPECT_TRUE(suchfeld(*app)->hasFocus()) << "the focus stays where the user put it";
}

TEST_F(AuszahlungTest, NeufuellungEntferntEditorOhneSpeichern)
{
    beispiel();
    starten();
    // A refill while the editor has the focus: its focus loss must not save.
    for (const auto& neu_fuellen : std::vector<std::function<void()>>{
             [this] { suchfeld(*app)->setText(q("max")); }, // a search that leaves the row out
             [this] { app->neu_einlesen(); },
             [this] { suchfeld(*app)->setText(q("anna")); }, // every keystroke refills
         }) {
        QLineEdit* editor = editor_auf("Anna");
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->hasFocus());
        QTest::keyClicks(editor, QStringLiteral("12"));
        const QPointer<QLineEdit> weg(editor);
        neu_fuellen();
        EXPECT_FALSE(betrag_editor(*app));
        QTest::qWait(10);
        EXPECT_TRUE(weg.isNull()) << "the entry is deleted";
        EXPECT_FALSE(gespeichert(pid("Anna")).von_hand());
        EXPECT_EQ(gespeichert(pid("Anna")).betrag, 8000);
        suchfeld(*app)->clear();
    }
}

TEST_F(AuszahlungTest, DoppelklickOeffnetEditorAufDerPosition)
{
    beispiel();
    starten();
    const QRect zelle = tabelle(*app)->visualRect(zeile("Max").siblingAtColumn(PositionenModell::Kunde));
    doppelklick(tabelle(*app)->viewport(), zelle.center());
    ASSERT_TRUE(betrag_editor(*app));
    EXPECT_TRUE(betrag_editor(*app)->hasFocus());
    EXPECT_EQ(betrag_editor(*app)->text(), q("40,00"));
    EXPECT_EQ(ausgewaehlte_pids(*app), std::vector<std::int64_t>{pid("Max")});
    QTest::keyClick(betrag_editor(*app), Qt::Key_Escape);
}

// ---- Keys and which command they reach ------------------------------------------------------------

TEST_F(AuszahlungTest, TastenNurMitFokusInDerTabelle)
{
    beispiel();
    starten();
    const QString prozent_titel = q("Auszahlung festlegen");
    struct Fall {
        const char* name;
        std::function<void()> auswahl;
        Qt::Key taste;
        const char* erwartet; // dialog title, "editor" or "" for nothing
    };
    const Fall faelle[] = {
        {"F2 auf Gruppe", [this] { waehlen(gruppe("Müller · Aktivierung")); }, Qt::Key_F2, "Auszahlung festlegen"},
        {"F2 ohne Auswahl", [this] { tabelle(*app)->selectionModel()->clearSelection(); }, Qt::Key_F2, "Betrag ändern"},
        {"F2 zwei Positionen", [this] { waehlen(zeile("Anna")); waehlen(zeile("Max"), QItemSelectionModel::Select); },
         Qt::Key_F2, "Auszahlung festlegen"},
        {"F2 Gruppe und Position",
         [this] { waehlen(gruppe("Schulze · Neuvertrag")); waehlen(zeile("Max"), QItemSelectionModel::Select); },
         Qt::Key_F2, "editor"},
        {"Return auf Position", [this] { waehlen(zeile("Max")); }, Qt::Key_Return, "editor"},
        {"Enter auf Position", [this] { waehlen(zeile("Max")); }, Qt::Key_Enter, "editor"},
        {"F4 auf Position", [this] { waehlen(zeile("Max")); }, Qt::Key_F4, "Auszahlung festlegen"},
        {"F4 ohne Auswahl", [this] { tabelle(*app)->selectionModel()->clearSelection(); }, Qt::Key_F4, "Auszahlung"},
    };
    for (const Fall& f : faelle) {
        f.auswahl();
        // Anywhere else the keys do nothing.
        suchfeld(*app)->setFocus();
        {
            Waechter w;
            for (Qt::Key k : {Qt::Key_F2, Qt::Key_F4, Qt::Key_Return})
                QTest::keyClick(suchfeld(*app), k);
            EXPECT_TRUE(w.gesehen().isEmpty()) << f.name;
            EXPECT_FALSE(betrag_editor(*app)) << f.name;
        }
        tabelle(*app)->setFocus();
        Waechter w;
        QTest::keyClick(tabelle(*app), f.taste, f.taste == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        if (q(f.erwartet) == q("editor")) {
            EXPECT_TRUE(w.gesehen().isEmpty()) << f.name;
            ASSERT_TRUE(betrag_editor(*app)) << f.name;
            EXPECT_EQ(betrag_editor(*app)->text(), q("40,00")) << f.name;
            QTest::keyClick(betrag_editor(*app), Qt::Key_Escape);
        } else {
            ASSERT_EQ(w.gesehen().size(), 1) << f.name;
            EXPECT_TRUE(w.gesehen()[0].startsWith(q(f.erwartet) + q(" | "))) << f.name << " " << w.gesehen()[0].toStdString();
            EXPECT_FALSE(betrag_editor(*app)) << f.name;
        }
    }
    Q_UNUSED(prozent_titel);
}

TEST_F(AuszahlungTest, MeldungenBeiLeererAuswahl)
{
    beispiel();
    starten();
    const struct {
        const char* befehl;
        const char* erwartet;
    } faelle[] = {
        {"betrag_bearbeiten", "Betrag ändern | Bitte eine einzelne Position auswählen."},
        {"prozent",
         "Auszahlung | Bitte zuerst eine Provisionsart (Gruppe) oder einzelne Positionen in der Liste auswählen."},
        {"haendler_zuweisen", "Händler zuweisen | Bitte zuerst Positionen oder eine Gruppe auswählen."},
        {"haendler_zuweisen_auto", "Händler zuweisen | Bitte zuerst Positionen oder eine Gruppe auswählen."},
        {"kennung_zuordnen_auswahl", "Kennung zuordnen | Bitte zuerst eine Position oder Gruppe auswählen."},
        {"zuruecksetzen", ""},
        {"_null", ""},
    };
    const QString vorher = feld("ausz");
    for (const auto& f : faelle) {
        tabelle(*app)->selectionModel()->clearSelection();
        Waechter w;
        app->befehl_ausfuehren(f.befehl);
        if (*f.erwartet)
            EXPECT_EQ(w.gesehen(), QStringList{q(f.erwartet)}) << f.befehl;
        else
            EXPECT_TRUE(w.gesehen().isEmpty()) << f.befehl;
    }
    EXPECT_EQ(feld("ausz"), vorher);
}

// ---- Percent ------------------------------------------------------------------------------------

TEST_F(AuszahlungTest, ProzentDialogJeAuswahl)
{
    beispiel();
    starten();
    {
        // Max set by hand: he carries no percentage and does not count for the proposal.
        app->sitzung().db().betrag_setzen(pid("Max"), 1234);
        app->neu_einlesen();
    }
    struct Fall {
        const char* name;
        std::function<void()> auswahl;
        const char* text;
        bool regel;
        const char* vorschlag;
    };
    const Fall faelle[] = {
        {"eine Gruppe", [this] { waehlen(gruppe("Müller · Aktivierung")); },
         "Händler: Müller\nProvisionsart „Aktivierung“\nProvision laut Abrechnung: 150,00 €", true, "80"},
        {"eine Position", [this] { waehlen(zeile("Anna")); },
         "Händler: Müller\n1 ausgewählte Position(en)\nProvision laut Abrechnung: 100,00 €", false, "80"},
        {"nur von Hand", [this] { waehlen(zeile("Max")); },
         "Händler: Müller\n1 ausgewählte Position(en)\nProvision laut Abrechnung: 50,00 €", false, "100"},
        {"drei einzelne", [this] {
             waehlen(zeile("Anna"));
             waehlen(gruppe("Müller · (ohne)").model()->index(0, 0, gruppe("Müller · (ohne)")), QItemSelectionModel::Select);
             waehlen(gruppe("Schulze · Neuvertrag").model()->index(0, 0, gruppe("Schulze · Neuvertrag")),
                     QItemSelectionModel::Select);
         },
         "Händler: (mehrere)\n3 ausgewählte Position(en)\nProvision laut Abrechnung: 150,00 €", false, "100"},
        {"zwei Händler, eine Art",
         [this] {
             waehlen(zeile("Anna"));
             waehlen(zeile("Jürgen"), QItemSelectionModel::Select);
         },
         "Händler: (mehrere)\nProvisionsart „Aktivierung“\nProvision laut Abrechnung: 93,00 €", false, "100"},
        {"nicht zugeordnet", [this] { waehlen(gruppe("(Nicht zugeordnet) · Aktivierung")); },
         "Händler: (Nicht zugeordnet)\nProvisionsart „Aktivierung“\nProvision laut Abrechnung: -7,00 €", false, "100"},
    };
    for (const Fall& f : faelle) {
        f.auswahl();
        Waechter w;
        QString text;
        QString vorschlag;
        bool regel_da = false;
        bool regel_an = false;
        w.dann([&](Dialog* d) {
            auto* dialog = qobject_cast<ProzentDialog*>(d);
            ASSERT_TRUE(dialog);
            text = dialog->v_text->text();
            vorschlag = dialog->v_prozent->text();
            regel_da = dialog->v_regel != nullptr;
            regel_an = regel_da && dialog->v_regel->isChecked();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        const auto vorher = app->sitzung().db().positionen(aid, false);
        app->befehl_ausfuehren("prozent");
        EXPECT_TRUE(w.fertig()) << f.name;
        EXPECT_EQ(text, q(f.text)) << f.name;
        EXPECT_EQ(vorschlag, q(f.vorschlag)) << f.name;
        EXPECT_EQ(regel_da, f.regel) << f.name;
        EXPECT_EQ(regel_an, f.regel) << f.name;
        const auto nachher = app->sitzung().db().positionen(aid, false);
        for (std::size_t i = 0; i < vorher.size(); ++i)
            EXPECT_EQ(nachher[i].betrag, vorher[i].betrag) << f.name << ": cancelled changes nothing";
    }
}

TEST_F(AuszahlungTest, ProzentMitRegel)
{
    beispiel();
    starten();
    app->sitzung().db().betrag_setzen(pid("Max"), 1234);
    app->neu_einlesen();
    tabelle(*app)->collapse(gruppe("Schulze · Neuvertrag"));
    waehlen(gruppe("Müller · Aktivierung"));
    const QString gruppen_id = gruppe("Müller · Aktivierung").data(PositionenModell::KennungRolle).toString();

    Waechter w;
    w.dann([](Dialog* d) {
        auto* dialog = qobject_cast<ProzentDialog*>(d);
        ASSERT_TRUE(dialog);
        dialog->v_prozent->setText(q("72,5"));
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    app->befehl_ausfuehren("prozent");
    EXPECT_TRUE(w.fertig());
    // Anna at 72.5 %, Max keeps his hand-set amount, the rule is stored.
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 7250);
    EXPECT_EQ(gespeichert(pid("Anna")).prozent, 72.5);
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 1234);
    EXPECT_TRUE(gespeichert(pid("Max")).von_hand());
    EXPECT_EQ(app->sitzung().db().regeln(mueller), (std::map<std::string, double>{{"Aktivierung", 72.5}}));
    wie_gespeichert();
    EXPECT_EQ(gruppe("Müller · Aktivierung").siblingAtColumn(PositionenModell::Auszahlung).data().toString(),
              q("84,84 €"));
    // Max's amount is his own: said so, or the user would take him for changed.
    EXPECT_EQ(feld("info"), q(" 1 von Hand festgelegte Position(en) behalten"));
    // Remembered as the rule, Anna follows the rule from now on.
    EXPECT_EQ(gespeichert(pid("Anna")).manuell, Manuell::Nein);
    // The selection is back, the collapsed group stays collapsed.
    const auto gewaehlt = tabelle(*app)->selectionModel()->selectedRows();
    ASSERT_EQ(gewaehlt.size(), 1);
    EXPECT_EQ(gewaehlt[0].data(PositionenModell::KennungRolle).toString(), gruppen_id);
    EXPECT_FALSE(tabelle(*app)->isExpanded(gruppe("Schulze · Neuvertrag")));
    EXPECT_EQ(feld("pos"), q(" 2 ausgewählt"));
    // That a later import follows the rule: the session's test.
}

TEST_F(AuszahlungTest, ProzentUeberschreibtVonHandNurAufWunsch)
{
    beispiel();
    starten();
    app->sitzung().db().betrag_setzen(pid("Max"), 1234);
    app->neu_einlesen();
    // Two single positions, a hand-set one among them; overwrite ticked, the rule unticked.
    waehlen(zeile("Anna"));
    waehlen(zeile("Max"), QItemSelectionModel::Select);
    Waechter w;
    w.dann([](Dialog* d) {
        auto* dialog = qobject_cast<ProzentDialog*>(d);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->v_regel);
        dialog->v_regel->setChecked(false);
        dialog->v_prozent->setText(q("50"));
        dialog->v_ueberschreiben->setChecked(true);
        dialog->ok();
    });
    app->befehl_ausfuehren("prozent");
    // Not remembered as a rule: the 50 % are the user's decision for these two, the typed
    // amount overwritten by it.
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 5000);
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 2500);
    EXPECT_EQ(gespeichert(pid("Anna")).manuell, Manuell::Prozent);
    EXPECT_EQ(gespeichert(pid("Max")).manuell, Manuell::Prozent);
    EXPECT_TRUE(app->sitzung().db().regeln(mueller).empty());
    wie_gespeichert();
    // Both rows selected again.
    EXPECT_EQ(ausgewaehlte_pids(*app), (std::vector<std::int64_t>{pid("Anna"), pid("Max")}));
}

TEST_F(AuszahlungTest, DoppelklickAufGruppe)
{
    beispiel();
    starten();
    const QModelIndex g = gruppe("Müller · Aktivierung");
    ASSERT_TRUE(tabelle(*app)->isExpanded(g));
    // Over "%" and "Auszahlung": the percent dialog, the group stays open.
    for (int spalte : {PositionenModell::Prozent, PositionenModell::Auszahlung}) {
        Waechter w;
        const QRect zelle = tabelle(*app)->visualRect(g.siblingAtColumn(spalte));
        doppelklick(tabelle(*app)->viewport(), zelle.center());
        ASSERT_EQ(w.gesehen().size(), 1) << spalte;
        EXPECT_TRUE(w.gesehen()[0].startsWith(q("Auszahlung festlegen | Händler: Müller\nProvisionsart „Aktivierung“")));
        EXPECT_TRUE(tabelle(*app)->isExpanded(gruppe("Müller · Aktivierung"))) << spalte;
    }
    // Elsewhere the group closes and opens: on its label as on its empty cells.
    Waechter w;
    for (int spalte : {PositionenModell::Kunde, PositionenModell::Rufnummer, PositionenModell::Provision}) {
        const QRect zelle = tabelle(*app)->visualRect(gruppe("Müller · Aktivierung").siblingAtColumn(spalte));
        doppelklick(tabelle(*app)->viewport(), zelle.center());
        EXPECT_FALSE(tabelle(*app)->isExpanded(gruppe("Müller · Aktivierung"))) << spalte;
        doppelklick(tabelle(*app)->viewport(), zelle.center());
        EXPECT_TRUE(tabelle(*app)->isExpanded(gruppe("Müller · Aktivierung"))) << spalte;
    }
    EXPECT_TRUE(w.gesehen().isEmpty());
    EXPECT_EQ(tabelle(*app)->selectionModel()->selectedRows(), QModelIndexList{gruppe("Müller · Aktivierung")});
}

// ---- Back to the rule, zero, recompute -------------------------------------------------------------

TEST_F(AuszahlungTest, ZuruecksetzenUndNullAuchFuerVonHand)
{
    beispiel();
    starten();
    app->sitzung().db().regel_setzen(mueller, "Aktivierung", 60);
    app->sitzung().db().betrag_setzen(pid("Anna"), 1234);
    app->sitzung().db().betrag_setzen(pid("Jürgen"), 99);
    app->neu_einlesen();
    const QModelIndex anna = zeile("Anna");
    EXPECT_EQ(anna.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0xc0));

    // Anna by the rule (60 %), Jürgen (no dealer) by 100 %; hand-set marks gone.
    waehlen(zeile("Anna"));
    waehlen(zeile("Jürgen"), QItemSelectionModel::Select);
    app->befehl_ausfuehren("zuruecksetzen");
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 6000);
    EXPECT_EQ(gespeichert(pid("Anna")).prozent, 60.0);
    EXPECT_FALSE(gespeichert(pid("Anna")).von_hand());
    EXPECT_EQ(gespeichert(pid("Jürgen")).betrag, -700);
    EXPECT_FALSE(gespeichert(pid("Jürgen")).von_hand());
    EXPECT_NE(zeile("Anna").data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0xc0));
    EXPECT_EQ(ausgewaehlte_pids(*app), (std::vector<std::int64_t>{pid("Jürgen"), pid("Anna")}));
    // Max was not selected and keeps his 80 %.
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 4000);
    wie_gespeichert();

    // Zero for the group, a hand-set position included: the user's decision, shown blue with
    // its percentage.
    app->sitzung().db().betrag_setzen(pid("Max"), 4444);
    app->neu_einlesen();
    waehlen(gruppe("Müller · Aktivierung"));
    app->befehl_ausfuehren("_null");
    for (const char* wer : {"Anna", "Max"}) {
        EXPECT_EQ(gespeichert(pid(wer)).betrag, 0) << wer;
        EXPECT_EQ(gespeichert(pid(wer)).prozent, 0.0) << wer;
        EXPECT_EQ(gespeichert(pid(wer)).manuell, Manuell::Prozent) << wer;
    }
    EXPECT_EQ(zeile("Anna").siblingAtColumn(PositionenModell::Auszahlung).data().toString(), q("0,00 €"));
    EXPECT_EQ(zeile("Anna").siblingAtColumn(PositionenModell::Prozent).data().toString(), q("0 %"));
    EXPECT_EQ(zeile("Anna").data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0xc0));
    EXPECT_EQ(tabelle(*app)->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(feld("pos"), q(" 2 ausgewählt"));
    wie_gespeichert();
}

TEST_F(AuszahlungTest, FensterFolgtDerDateiWennEsVonIhrAbweicht)
{
    beispiel();
    starten();
    // Anna set by hand behind the window's back: the window still thinks she follows 80 %.
    {
        Datenbank anderer(home / "provisionen.db");
        anderer.betrag_setzen(pid("Anna"), 1111);
    }
    waehlen(gruppe("Müller · Aktivierung"));
    // The command does not act on what the window showed: the window reads the file again first,
    // says so, and the command waits for the user to look.
    {
        Waechter nichts;
        app->befehl_ausfuehren("prozent");
        EXPECT_TRUE(nichts.boxen.empty());
        EXPECT_EQ(feld("info"), q(" Inzwischen an einem anderen PC oder von einem anderen Programm geändert – neu "
                                  "eingelesen: bitte prüfen und den Befehl wiederholen"));
        EXPECT_EQ(zeile("Anna").siblingAtColumn(PositionenModell::Prozent).data().toString(), q("manuell"));
        EXPECT_EQ(gespeichert(pid("Max")).betrag, 4000);
    }
    waehlen(gruppe("Müller · Aktivierung"));
    Waechter w;
    w.dann([](Dialog* d) {
        auto* dialog = qobject_cast<ProzentDialog*>(d);
        ASSERT_TRUE(dialog);
        dialog->v_regel->setChecked(false);
        dialog->v_prozent->setText(q("50"));
        dialog->ok();
    });
    app->befehl_ausfuehren("prozent");
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 1111);
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 2500);
    wie_gespeichert();
    EXPECT_EQ(zeile("Anna").siblingAtColumn(PositionenModell::Prozent).data().toString(), q("manuell"));
    EXPECT_EQ(feld("pos"), q(" 2 ausgewählt"));
}

TEST_F(AuszahlungTest, NeuBerechnenFragtNurBeiVonHand)
{
    beispiel();
    starten();
    const std::string geaendert_vorher = app->sitzung().db().abrechnung(aid)->geaendert;
    // Nothing set by hand: no question, the count (0) is reported.
    {
        Waechter w;
        w.dann(bestaetigen());
        app->befehl_ausfuehren("neu_berechnen");
        EXPECT_EQ(w.gesehen(), QStringList{q("Neu berechnen | 0 Position(en) wurden neu berechnet.")});
    }
    // A new rule behind the window's back, and two hand-set amounts.
    app->sitzung().db().regel_setzen(mueller, "Aktivierung", 50);
    app->sitzung().db().betrag_setzen(pid("Max"), 1);
    app->sitzung().db().betrag_setzen(pid("Jürgen"), 2);
    app->neu_einlesen();
    const QString frage_text = q("Neu berechnen | 2 Position(en) wurden von Hand geändert.\n\n"
                                 "Sollen diese ebenfalls nach den Händler-Regeln neu berechnet werden?");
    {
        // Return is "Nein, behalten": the hand-set ones stay.
        Waechter w;
        w.dann(bestaetigen());
        w.dann(bestaetigen());
        app->befehl_ausfuehren("neu_berechnen");
        EXPECT_EQ(w.gesehen(), (QStringList{frage_text, q("Neu berechnen | 1 Position(en) wurden neu berechnet.")}));
        EXPECT_EQ(gespeichert(pid("Anna")).betrag, 5000);
        EXPECT_EQ(gespeichert(pid("Max")).betrag, 1);
    }
    {
        Waechter w;
        w.dann([](Dialog* d) {
            QPushButton* ja = nullptr;
            for (QPushButton* k : d->findChildren<QPushButton*>())
                if (k->text() == q("Ja, alle"))
                    ja = k;
            ASSERT_TRUE(ja);
            ja->click();
        });
        w.dann(bestaetigen());
        app->befehl_ausfuehren("neu_berechnen");
        EXPECT_EQ(w.gesehen(), (QStringList{frage_text, q("Neu berechnen | 2 Position(en) wurden neu berechnet.")}));
        EXPECT_EQ(gespeichert(pid("Max")).betrag, 2500);
        EXPECT_EQ(gespeichert(pid("Jürgen")).betrag, -700);
        EXPECT_FALSE(gespeichert(pid("Jürgen")).von_hand());
    }
    // Recomputing is no change of the settlement.
    EXPECT_EQ(app->sitzung().db().abrechnung(aid)->geaendert, geaendert_vorher);
}

// ---- Fixed and automatic assignment ---------------------------------------------------------------

TEST_F(AuszahlungTest, FestZuweisenUndAutomatisch)
{
    beispiel();
    starten();
    // No dealer: the positions move to "(Nicht zugeordnet)" with " (fest)".
    waehlen(gruppe("Müller · Aktivierung"));
    {
        Waechter w;
        w.dann([](Dialog* d) {
            auto* dialog = qobject_cast<HaendlerWaehlen*>(d);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialogtext(d).left(34), q("2 Position(en) fest zuweisen an:Di"));
            dialog->v_haendler->setCurrentIndex(dialog->v_haendler->count() - 1);
            EXPECT_EQ(dialog->v_haendler->currentText(), q("(keinem Händler – nicht auszahlen)"));
            dialog->ok();
        });
        app->befehl_ausfuehren("haendler_zuweisen");
        EXPECT_TRUE(w.fertig());
    }
    EXPECT_FALSE(gruppe("Müller · Aktivierung").isValid());
    EXPECT_EQ(static_cast<PositionenModell*>(tabelle(*app)->model())->gruppe(zeile("Anna")),
              gruppe("(Nicht zugeordnet) · Aktivierung").row());
    EXPECT_EQ(kennung_text("Anna"), q("111 (fest)"));
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 10000) << "no dealer: paid at 100 %, never exported";
    EXPECT_EQ(*gespeichert(pid("Anna")).haendler_fest, UNZUGEORDNET);
    EXPECT_TRUE(tabelle(*app)->selectionModel()->selectedRows().isEmpty()) << "the selection is not restored";

    // Fixed to Schulze (100 %), from the unassigned group.
    waehlen(zeile("Anna"));
    {
        Waechter w;
        w.dann(haendler_antwort("Schulze"));
        app->befehl_ausfuehren("haendler_zuweisen");
    }
    EXPECT_EQ(gespeichert(pid("Anna")).haendler_id, schulze);
    EXPECT_EQ(kennung_text("Anna"), q("111 (fest)"));

    // Cancelled: nothing changes.
    waehlen(zeile("Anna"));
    {
        Waechter w;
        w.dann([](Dialog* d) { d->abbrechen(); });
        app->befehl_ausfuehren("haendler_zuweisen");
    }
    EXPECT_EQ(gespeichert(pid("Anna")).haendler_id, schulze);

    // Automatic: back to the identifier (Müller, 80 %), the suffix gone.
    waehlen(zeile("Anna"));
    waehlen(zeile("Max"), QItemSelectionModel::Select);
    {
        Waechter w;
        app->befehl_ausfuehren("haendler_zuweisen_auto");
        EXPECT_TRUE(w.gesehen().isEmpty());
    }
    EXPECT_EQ(gespeichert(pid("Anna")).haendler_id, mueller);
    EXPECT_FALSE(gespeichert(pid("Anna")).haendler_fest);
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 8000);
    EXPECT_EQ(kennung_text("Anna"), q("111"));
    EXPECT_EQ(kennung_text("Max"), q("111"));
}

// ---- Dealers and identifiers ---------------------------------------------------------------------

TEST_F(AuszahlungTest, KennungAusBerichtEinemBestehendenHaendler)
{
    beispiel();
    starten();
    const std::string geaendert_vorher = app->sitzung().db().abrechnung(aid)->geaendert;
    Waechter w;
    w.dann(im_bericht_zuordnen("freenet", "999"));
    w.dann([](Dialog* d) {
        auto* dialog = qobject_cast<KennungZuordnen*>(d);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->v_text->text(), q("freenet-Kennung 999 zuordnen zu:"));
        dialog->v_haendler->setCurrentIndex(dialog->v_haendler->findText(q("Müller")));
        dialog->ok();
    });
    leer_importieren(*app, home);
    EXPECT_TRUE(w.fertig());
    EXPECT_EQ(gespeichert(pid("Jürgen")).haendler_id, mueller);
    EXPECT_EQ(gespeichert(pid("Jürgen")).betrag, -560);
    EXPECT_EQ(feld("info"), q(" 1 Position(en) nach neuen Händler-Regeln berechnet"));
    EXPECT_EQ(app->sitzung().db().abrechnung(aid)->geaendert, geaendert_vorher);

    // Taken once: without an identifier waiting, the command does nothing.
    Waechter leer;
    app->befehl_ausfuehren("kennung_aus_bericht");
    EXPECT_TRUE(leer.gesehen().isEmpty());
}

TEST_F(AuszahlungTest, KennungDerAuswahlFuerNeuenHaendler)
{
    beispiel();
    starten();
    // Assigned already: whatever made it so.
    waehlen(zeile("Anna"));
    {
        Waechter w;
        app->befehl_ausfuehren("kennung_zuordnen_auswahl");
        EXPECT_EQ(w.gesehen(), QStringList{q("Kennung zuordnen | Die Kennung 111 gehört bereits zu „Müller“.")});
    }
    // No identifier to give.
    waehlen(zeile("Lena"));
    {
        Waechter w;
        app->befehl_ausfuehren("kennung_zuordnen_auswahl");
        ASSERT_EQ(w.gesehen().size(), 1);
        EXPECT_TRUE(w.gesehen()[0].startsWith(q("Kennung zuordnen | Diese Position hat keine Kennung")));
    }
    // A new dealer: the dealer management opens with the identifier; saving recomputes.
    waehlen(gruppe("(Nicht zugeordnet) · Aktivierung"));
    Waechter w;
    w.dann([](Dialog* d) {
        auto* dialog = qobject_cast<KennungZuordnen*>(d);
        ASSERT_TRUE(dialog);
        dialog->ok();
    });
    w.dann([](Dialog* d) {
        auto* dialog = qobject_cast<HaendlerDialog*>(d);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->kennungen(), (std::vector<Kennung>{{"freenet", "999"}}));
        dialog->v_name->setText(q("Weiß GmbH"));
        dialog->v_prozent->setText(q("50"));
        dialog->speichern();
        dialog->abbrechen();
    });
    app->befehl_ausfuehren("kennung_zuordnen_auswahl");
    EXPECT_TRUE(w.fertig());
    const PositionsZeile j = gespeichert(pid("Jürgen"));
    EXPECT_NE(j.haendler_id, UNZUGEORDNET);
    EXPECT_EQ(j.betrag, -350);
    EXPECT_EQ(feld("info"), q(" 1 Position(en) nach neuen Händler-Regeln berechnet"));
}

TEST_F(AuszahlungTest, HaendlerlisteDoppelklickOeffnetVerwaltung)
{
    beispiel();
    starten();
    ansicht(schulze);
    Waechter w;
    std::optional<std::int64_t> gewaehlt;
    w.dann([&](Dialog* d) {
        auto* dialog = qobject_cast<HaendlerDialog*>(d);
        ASSERT_TRUE(dialog);
        if (dialog->aktueller())
            gewaehlt = dialog->aktueller()->id;
        dialog->abbrechen();
    });
    haendler_doppelklick(schulze);
    EXPECT_TRUE(w.fertig());
    EXPECT_EQ(gewaehlt, schulze);
    // Nothing changed: no recompute, the info field as the refresh left it.
    EXPECT_EQ(feld("info"), q(" Abrechnung: Oktober 2026"));
}

// ---- Context menu -------------------------------------------------------------------------------

TEST_F(AuszahlungTest, KontextmenueJeZeileUndAnsicht)
{
    beispiel();
    starten();
    struct Fall {
        const char* name;
        std::int64_t ansicht;
        bool gruppe;
        QStringList eintraege;
    };
    const QStringList mitte = {q("Auszahlung in Prozent…"), q("Auf Regel zurücksetzen"), QString(),
                               q("Auszahlung 0 € (nicht auszahlen)"), QString(), q("Händler zuweisen…"),
                               q("Automatisch zuordnen")};
    const Fall faelle[] = {
        {"Position, alle", ALLE, false,
         QStringList{q("Betrag ändern…"), q("Verlauf…")} + mitte + QStringList{q("Kennung einem Händler zuordnen…")}},
        {"Gruppe, alle", ALLE, true, mitte + QStringList{q("Kennung einem Händler zuordnen…")}},
        {"Gruppe, nicht zugeordnet", UNZUGEORDNET, true, mitte + QStringList{q("Kennung einem Händler zuordnen…")}},
        {"Position, ein Händler", mueller, false, QStringList{q("Betrag ändern…"), q("Verlauf…")} + mitte},
    };
    for (const Fall& f : faelle) {
        ansicht(f.ansicht);
        const QModelIndex g = tabelle(*app)->model()->index(0, 0);
        const QModelIndex z = f.gruppe ? g : tabelle(*app)->model()->index(0, 0, g);
        QStringList gesehen;
        QTimer::singleShot(50, app, [&gesehen] {
            auto* menue = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menue);
            for (QAction* a : menue->actions())
                gesehen << (a->isSeparator() ? QString() : a->text());
            menue->close();
        });
        rechtsklick(tabelle(*app)->visualRect(z).center());
        EXPECT_EQ(gesehen, f.eintraege) << f.name;
        EXPECT_EQ(tabelle(*app)->selectionModel()->selectedRows(), QModelIndexList{z}) << f.name;
    }
}

TEST_F(AuszahlungTest, KontextmenueLaesstAuswahlStehenUndWirktAufAlle)
{
    beispiel();
    starten();
    waehlen(zeile("Anna"));
    waehlen(zeile("Max"), QItemSelectionModel::Select);
    // The right button over a selected row keeps both; "0 €" acts on both.
    QTimer::singleShot(50, app, [] {
        auto* menue = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menue);
        for (QAction* a : menue->actions())
            if (a->text() == q("Auszahlung 0 € (nicht auszahlen)"))
                menue->setActiveAction(a);
        QTest::keyClick(menue, Qt::Key_Return);
    });
    const QPoint ort = tabelle(*app)->visualRect(zeile("Max")).center();
    QContextMenuEvent rechts(QContextMenuEvent::Mouse, ort, tabelle(*app)->viewport()->mapToGlobal(ort));
    QApplication::sendEvent(tabelle(*app)->viewport(), &rechts);
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 0);
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 0);
    EXPECT_EQ(gespeichert(pid("Jürgen")).betrag, -700);
    wie_gespeichert();

    // "Betrag ändern…" edits the row under the pointer.
    QTimer::singleShot(50, app, [] {
        auto* menue = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menue);
        menue->setActiveAction(menue->actions().front());
        QTest::keyClick(menue, Qt::Key_Return);
    });
    rechtsklick(tabelle(*app)->visualRect(zeile("Anna")).center());
    ASSERT_TRUE(betrag_editor(*app));
    EXPECT_EQ(betrag_editor(*app)->text(), q("0,00"));
    QTest::keyClick(betrag_editor(*app), Qt::Key_Escape);
}

// ---- Shutdown while a command waits ----------------------------------------------------------------

TEST_F(AuszahlungTest, BeendenWaehrendEinBefehlWartet)
{
    const char* befehle[] = {"prozent", "haendler_zuweisen", "betrag_dialog", "haendler", "kennung"};
    for (const char* befehl : befehle) {
        testhilfe::TempOrdner eigenes;
        qputenv("VARDELO_HOME", QByteArray::fromStdString(eigenes.pfad().string()));
        testhilfe::schreibe_datei(eigenes / "einstellungen.json",
                                  R"({"assistent_erledigt": true, "tipps_beim_start": false})");
        home = eigenes.pfad();
        beispiel();
        starten();
        waehlen(gruppe("Müller · Aktivierung"));
        // The identifier assignment of the unassigned position with identifier 999.
        if (std::string(befehl) == "kennung")
            waehlen(zeile("Jürgen"));
        const std::vector<PositionsZeile> vorher = app->sitzung().db().positionen(aid, false);
        // The dialog is open; the window is closed under it.
        Waechter w;
        w.dann([this](Dialog*) { QTimer::singleShot(0, app, [this] { app->beenden(); }); });
        const std::string name = befehl;
        if (name == "betrag_dialog") {
            eingabefeld_fuer("Anna");
        } else if (name == "kennung") {
            app->befehl_ausfuehren("kennung_zuordnen_auswahl");
        } else {
            app->befehl_ausfuehren(name);
        }
        const QPointer<QWidget> fenster = root;
        QElapsedTimer uhr;
        uhr.start();
        while (!fenster.isNull() && uhr.elapsed() < 3000)
            QTest::qWait(10);
        EXPECT_TRUE(fenster.isNull()) << befehl;
        // The command's own dialog was the one open.
        ASSERT_FALSE(w.boxen.empty()) << befehl;
        if (name == "betrag_dialog")
            EXPECT_TRUE(w.boxen[0].text.startsWith(q("Auszahlung für Anna Müller"))) << w.boxen[0].text.toStdString();
        else if (name == "kennung")
            EXPECT_TRUE(w.boxen[0].text.startsWith(q("freenet-Kennung 999 zuordnen zu:"))) << w.boxen[0].text.toStdString();
        Datenbank db(eigenes / "provisionen.db");
        const std::vector<PositionsZeile> nachher = db.positionen(aid, false);
        ASSERT_EQ(nachher.size(), vorher.size());
        for (std::size_t i = 0; i < vorher.size(); ++i) {
            EXPECT_EQ(nachher[i].betrag, vorher[i].betrag) << befehl;
            EXPECT_EQ(nachher[i].haendler_fest, vorher[i].haendler_fest) << befehl;
        }
        EXPECT_FALSE(std::filesystem::exists(eigenes / "fehler.log")) << befehl;
    }
}

// ---- The user's decisions stay ----------------------------------------------------------------------


TEST_F(AuszahlungTest, EntscheidungenUeberstehenAndereAenderungen)
{
    beispiel();
    starten();
    // "nicht auszahlen" for Anna, 50 % for Max without remembering it as the rule.
    waehlen(zeile("Anna"));
    app->befehl_ausfuehren("_null");
    waehlen(zeile("Max"));
    {
        Waechter w;
        w.dann(prozent_antwort("50", false));
        app->befehl_ausfuehren("prozent");
        EXPECT_TRUE(w.fertig());
    }
    const auto entschieden = [&](const char* schritt) {
        EXPECT_EQ(gespeichert(pid("Anna")).betrag, 0) << schritt;
        EXPECT_EQ(gespeichert(pid("Anna")).manuell, Manuell::Prozent) << schritt;
        EXPECT_EQ(gespeichert(pid("Max")).betrag, 2500) << schritt;
        EXPECT_EQ(gespeichert(pid("Max")).prozent, 50.0) << schritt;
        wie_gespeichert();
    };
    entschieden("angewandt");
    // The "%" cell keeps the percentage; blue says it is the user's.
    EXPECT_EQ(zeile("Max").siblingAtColumn(PositionenModell::Prozent).data().toString(), q("50 %"));
    EXPECT_EQ(zeile("Max").data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0xc0));
    EXPECT_TRUE(zeile("Max").siblingAtColumn(PositionenModell::Prozent).data(Qt::ToolTipRole).toString()
                    .startsWith(q("Von Hand festgelegt: 50 %")));
    // F4 on a decided position alone, without overwriting: nothing changes, and the user is told.
    waehlen(zeile("Anna"));
    {
        Waechter w;
        w.dann(prozent_antwort("70", false));
        w.dann(bestaetigen());
        app->befehl_ausfuehren("prozent");
        ASSERT_EQ(w.gesehen().size(), 2);
        EXPECT_TRUE(w.gesehen()[1].startsWith(q("Auszahlung | Die Auszahlung der ausgewählten Position(en) wurde "
                                              "von Hand festgelegt und bleibt unverändert.")));
    }

    // An unassigned identifier given to another dealer: the recomputation leaves them alone.
    {
        Waechter w;
        w.dann(im_bericht_zuordnen("freenet", "999"));
        w.dann(haendler_antwort("Schulze"));
        leer_importieren(*app, home);
        EXPECT_TRUE(w.fertig());
    }
    EXPECT_EQ(gespeichert(pid("Jürgen")).haendler_id, schulze);
    entschieden("Kennung zugeordnet");

    // Müller's percentage changed and saved in the dealer dialog.
    {
        Waechter w;
        w.dann([](Dialog* d) {
            auto* dialog = qobject_cast<HaendlerDialog*>(d);
            ASSERT_TRUE(dialog);
            dialog->v_prozent->setText(q("70"));
            dialog->speichern();
            dialog->abbrechen();
        });
        haendler_doppelklick(mueller);
        EXPECT_TRUE(w.fertig());
    }
    EXPECT_EQ(feld("info"), q(" 1 Position(en) nach neuen Händler-Regeln berechnet"));
    entschieden("Händlerdialog");
    ansicht(ALLE);

    // Fixed assignment of other positions, and a later import.
    waehlen(gruppe("Müller · (ohne)"));
    {
        Waechter w;
        w.dann(haendler_antwort("Schulze"));
        app->befehl_ausfuehren("haendler_zuweisen");
        EXPECT_TRUE(w.fertig());
    }
    ImportErgebnis e;
    e.datei = "b.csv";
    e.sha256 = std::string(64, 'b');
    e.format = "freenet";
    e.positionen = {position("freenet", "111", "Aktivierung", "Ute", "Neu", 2000)};
    app->sitzung().db().importieren(aid, e);
    app->neu_einlesen();
    entschieden("Import");

    // F4 on the whole group with the rule remembered, without overwriting: Ute and nobody else.
    waehlen(gruppe("Müller · Aktivierung"));
    {
        Waechter w;
        w.dann(prozent_antwort("60", true));
        app->befehl_ausfuehren("prozent");
        EXPECT_TRUE(w.fertig());
    }
    EXPECT_EQ(gespeichert(pid("Ute")).betrag, 1200);
    entschieden("Prozent mit Regel");

    // Recompute: the question counts both decisions; "Nein, behalten" keeps them.
    const QString frage_text = q("Neu berechnen | 2 Position(en) wurden von Hand geändert.\n\n"
                                 "Sollen diese ebenfalls nach den Händler-Regeln neu berechnet werden?");
    {
        Waechter w;
        w.dann(knopf_druecken("Nein, behalten"));
        w.dann(bestaetigen());
        app->befehl_ausfuehren("neu_berechnen");
        ASSERT_EQ(w.gesehen().size(), 2);
        EXPECT_EQ(w.gesehen()[0], frage_text);
    }
    entschieden("Nein, behalten");

    // Back to the rule ends Anna's decision; "Ja, alle" ends Max's.
    waehlen(zeile("Anna"));
    app->befehl_ausfuehren("zuruecksetzen");
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 6000);
    EXPECT_EQ(gespeichert(pid("Anna")).manuell, Manuell::Nein);
    {
        Waechter w;
        w.dann(knopf_druecken("Ja, alle"));
        w.dann(bestaetigen());
        app->befehl_ausfuehren("neu_berechnen");
        ASSERT_EQ(w.gesehen().size(), 2);
        EXPECT_TRUE(w.gesehen()[0].startsWith(q("Neu berechnen | 1 Position(en) wurden von Hand geändert.")));
    }
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 3000);
    EXPECT_EQ(gespeichert(pid("Max")).manuell, Manuell::Nein);
    wie_gespeichert();
}

// Every way out of the editor but Escape, a refill and the shutdown saves what was typed.
TEST_F(AuszahlungTest, EditorSpeichertVorJedemAnderenWeg)
{
    beispiel();
    starten();
    const struct {
        const char* weg;
        const char* text;
        Cent cent;
        std::function<void()> verlassen;
    } wege[] = {
        {"F2 im Editor", "12,50", 1250, [this] { QTest::keyClick(betrag_editor(*app), Qt::Key_F2); }},
        {"Werkzeugleiste", "13", 1300, [this] { QTest::mouseClick(werkzeug(*app, "betrag_bearbeiten"), Qt::LeftButton); }},
        {"Menüeintrag", "14", 1400,
         [this] {
             Waechter w;  // the dealer management opens and is cancelled
             menuepunkt(*app, "haendler")->trigger();
         }},
        {"Knopf unter der Tabelle", "15", 1500, [this] {
             Waechter w;  // the percent dialog opens and is cancelled
             QTest::mouseClick(knopf_unter_tabelle(*app, "prozent"), Qt::LeftButton);
         }},
    };
    for (const auto& w : wege) {
        QLineEdit* editor = editor_auf("Anna");
        ASSERT_TRUE(editor) << w.weg;
        editor->setText(q(w.text));
        w.verlassen();
        EXPECT_EQ(gespeichert(pid("Anna")).betrag, w.cent) << w.weg;
        EXPECT_EQ(gespeichert(pid("Anna")).manuell, Manuell::Betrag) << w.weg;
        wie_gespeichert();
        // The editor's own command closes it as Return does; the others act after the save.
        EXPECT_FALSE(betrag_editor(*app)) << w.weg;
    }

    // A click into the dealer list: saved, and the chosen view is shown.
    QLineEdit* editor = editor_auf("Anna");
    ASSERT_TRUE(editor);
    editor->setText(q("16"));
    const QModelIndex schulze_zeile =
        haendlerliste(*app)->model()->index(static_cast<const HaendlerModell*>(haendlerliste(*app)->model())->zeile_von(schulze), 0);
    QTest::mouseClick(haendlerliste(*app)->viewport(), Qt::LeftButton, {}, haendlerliste(*app)->visualRect(schulze_zeile).center());
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 1600);
    EXPECT_EQ(ansicht_von(*app), schulze);
    EXPECT_EQ(positionsfenster(*app)->titel(), q("Positionen – Schulze"));
    wie_gespeichert();

    // Escape still drops the text.
    ansicht(ALLE);
    editor = editor_auf("Anna");
    ASSERT_TRUE(editor);
    editor->setText(q("17"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 1600);
}

TEST_F(AuszahlungTest, AuffaelligeAuszahlungenMarkiertGezaehltUndVorDemExport)
{
    beispiel();
    starten();
    EXPECT_EQ(feld("auffaellig"), QString());
    EXPECT_EQ(feld("haendler"), q(" Auszahlung an Händler: 166,00 €"));
    EXPECT_EQ(feld("ausz"), q(" Auszahlung: 174,00 €"));
    // More than the commission, a turned sign, and a typed amount for the unassigned Lena, which
    // nobody is paid.
    app->sitzung().db().betrag_setzen(pid("Anna"), 12000);
    app->sitzung().db().betrag_setzen(pid("Max"), -100);
    app->sitzung().db().betrag_setzen(pid("Lena"), 99999);
    app->neu_einlesen();
    EXPECT_EQ(feld("auffaellig"), q(" 2 auffällige Auszahlungen"));
    EXPECT_EQ(zeile("Anna").data(Qt::BackgroundRole).value<QColor>(), QColor(0xff, 0xf0, 0x80));
    EXPECT_EQ(zeile("Anna").siblingAtColumn(PositionenModell::Auszahlung).data(Qt::ToolTipRole).toString(),
              q("Auffällig: Auszahlung höher als die Provision"));
    EXPECT_EQ(zeile("Max").siblingAtColumn(PositionenModell::Kunde).data(Qt::ToolTipRole).toString(),
              q("Auffällig: Auszahlung mit anderem Vorzeichen als die Provision"));
    EXPECT_FALSE(zeile("Lena").data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(zeile("Jürgen").data(Qt::BackgroundRole).isValid());
    // The dealer list names them last; the shop's payout leaves Lena out.
    const auto& zeilen = static_cast<const HaendlerModell*>(haendlerliste(*app)->model())->zeilen();
    EXPECT_EQ(zeilen.back().name, q("(Auffällige Auszahlungen)"));
    EXPECT_EQ(zeilen.back().anzahl, q("2"));
    EXPECT_EQ(zeilen.back().summe, q("119,00 €"));
    EXPECT_EQ(zeilen.front().summe, q("165,00 €"));  // 120 - 1 + 16 + 30
    EXPECT_EQ(feld("haendler"), q(" Auszahlung an Händler: 165,00 €"));

    // The export names them and lets the user look first.
    {
        Waechter w;
        w.dann([](Dialog* d) {
            auto* dialog = qobject_cast<ExportDialog*>(d);
            ASSERT_TRUE(dialog);
            auto* text = dialog->findChild<QLabel*>(QStringLiteral("auffaellige"));
            ASSERT_TRUE(text);
            EXPECT_TRUE(text->text().startsWith(q("2 auffällige Auszahlungen"))) << text->text().toStdString();
            dialog->auffaellige_ansehen();
        });
        app->befehl_ausfuehren("exportieren");
        EXPECT_TRUE(w.fertig());
    }
    EXPECT_EQ(ansicht_von(*app), AUFFAELLIG);
    EXPECT_EQ(positionsfenster(*app)->titel(), q("Positionen – Auffällige Auszahlungen"));
    EXPECT_EQ(feld("pos"), q(" 2 Positionen"));
    EXPECT_EQ(labels(), (QStringList{q("Müller · Aktivierung")}));

    // Put right, they leave the view; when none is left the view falls back to all positions.
    waehlen(gruppe("Müller · Aktivierung"));
    app->befehl_ausfuehren("zuruecksetzen");
    EXPECT_EQ(feld("auffaellig"), QString());
    EXPECT_EQ(ansicht_von(*app), ALLE);
    EXPECT_NE(static_cast<const HaendlerModell*>(haendlerliste(*app)->model())->zeilen().back().name,
              q("(Auffällige Auszahlungen)"));
    // Without implausible payouts the export dialog says nothing of them.
    Waechter ohne;
    ohne.dann([](Dialog* d) {
        EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("auffaellige")));
        d->abbrechen();
    });
    app->befehl_ausfuehren("exportieren");
    EXPECT_TRUE(ohne.fertig());
}

// ---- Undo, redo and the history -------------------------------------------------------------------

TEST_F(AuszahlungTest, RueckgaengigUndWiederholenMitTastenUndMenue)
{
    beispiel();
    starten();
    QAction* zurueck = menuepunkt(*app, "rueckgaengig");
    QAction* vor = menuepunkt(*app, "wiederholen");
    ASSERT_TRUE(zurueck && vor);
    EXPECT_FALSE(zurueck->isEnabled());
    EXPECT_FALSE(vor->isEnabled());
    EXPECT_EQ(zurueck->text(), q("Rückgängig\tStrg+Z"));

    // One command on a group of two: one step.
    const std::vector<PositionsZeile> vorher = app->sitzung().db().positionen(aid, false);
    waehlen(gruppe("Müller · Aktivierung"));
    {
        Waechter w;
        w.dann(prozent_antwort("50", false));
        app->befehl_ausfuehren("prozent");
    }
    EXPECT_EQ(gespeichert(pid("Anna")).betrag, 5000);
    EXPECT_TRUE(zurueck->isEnabled());
    EXPECT_EQ(zurueck->text(), q("Rückgängig: Prozent 50 %\tStrg+Z"));

    // Strg+Z on the table: both back exactly, the group still selected. (A closed dialog leaves
    // no active window behind on the offscreen platform.)
    QApplication::setActiveWindow(root);
    tabelle(*app)->setFocus();
    QTest::keyClick(tabelle(*app), Qt::Key_Z, Qt::ControlModifier);
    const std::vector<PositionsZeile> danach = app->sitzung().db().positionen(aid, false);
    for (std::size_t i = 0; i < vorher.size(); ++i) {
        EXPECT_EQ(danach[i].betrag, vorher[i].betrag) << i;
        EXPECT_EQ(danach[i].prozent, vorher[i].prozent) << i;
        EXPECT_EQ(danach[i].manuell, vorher[i].manuell) << i;
    }
    wie_gespeichert();
    EXPECT_EQ(feld("info"), q(" Rückgängig: Prozent 50 %"));
    EXPECT_EQ(ausgewaehlte_pids(*app), (std::vector<std::int64_t>{pid("Anna"), pid("Max")}));
    EXPECT_FALSE(zurueck->isEnabled());
    EXPECT_EQ(vor->text(), q("Wiederholen: Prozent 50 %\tStrg+Y"));

    // Strg+Y and Strg+Umschalt+Z redo; the menu entry undoes again.
    QTest::keyClick(tabelle(*app), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 2500);
    vor->isEnabled() ? vor->trigger() : (void)0;
    zurueck->trigger();
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 4000);
    QTest::keyClick(tabelle(*app), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 2500);
    wie_gespeichert();

    // While a dialog is open the keys belong to it.
    {
        Waechter w;
        w.dann([this](Dialog* d) {
            QTest::keyClick(d, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(gespeichert(pid("Max")).betrag, 2500);
            d->abbrechen();
        });
        app->befehl_ausfuehren("haendler");
        EXPECT_TRUE(w.fertig());
    }

    // After a restart the step is still there.
    delete root.data();
    QApplication::processEvents();
    starten();
    EXPECT_EQ(menuepunkt(*app, "rueckgaengig")->text(), q("Rückgängig: Prozent 50 %\tStrg+Z"));
    app->befehl_ausfuehren("rueckgaengig");
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 4000);
}

// Each command of the window undone to the state before it and redone to the state after it.
TEST_F(AuszahlungTest, JederBefehlDesFenstersRueckgaengig)
{
    beispiel();
    starten();
    const auto stand = [this] {
        std::vector<std::string> s;
        for (const PositionsZeile& p : app->sitzung().db().positionen(aid, false))
            s.push_back(std::to_string(p.id) + ":" + std::to_string(p.betrag) + ":" +
                        (p.prozent ? std::to_string(*p.prozent) : "-") + ":" +
                        std::to_string(static_cast<int>(p.manuell)) + ":" +
                        (p.haendler_fest ? std::to_string(*p.haendler_fest) : "-") + ":" + std::to_string(p.haendler_id));
        for (const auto& [art, prozent] : app->sitzung().db().regeln(mueller))
            s.push_back(art + "=" + std::to_string(prozent));
        for (const Kennung& k : app->sitzung().db().kennungen(schulze))
            s.push_back(k.anbieter + "/" + k.wert);
        return s;
    };
    const struct {
        const char* was;
        std::function<void()> befehl;
        std::function<void()> vorbereiten = {};
    } befehle[] = {
        {"Betrag von Hand",
         [this] {
             QLineEdit* editor = editor_auf("Anna");
             ASSERT_TRUE(editor);
             editor->setText(q("12,34"));
             QTest::keyClick(editor, Qt::Key_Return);
         }},
        {"Prozent 72,5 % (Regel gemerkt)",
         [this] {
             waehlen(gruppe("Müller · Aktivierung"));
             Waechter w;
             w.dann(prozent_antwort("72,5", true, true));
             app->befehl_ausfuehren("prozent");
         }},
        {"0 € – nicht auszahlen",
         [this] {
             waehlen(zeile("Max"));
             app->befehl_ausfuehren("_null");
         }},
        {"Auf Regel zurückgesetzt",
         [this] {
             waehlen(zeile("Max"));
             app->befehl_ausfuehren("zuruecksetzen");
         }},
        {"Händler fest: Schulze",
         [this] {
             waehlen(zeile("Anna"));
             Waechter w;
             w.dann(haendler_antwort("Schulze"));
             app->befehl_ausfuehren("haendler_zuweisen");
         }},
        {"Automatisch zugeordnet",
         [this] {
             ansicht(schulze);
             waehlen(zeile("Anna"));
             app->befehl_ausfuehren("haendler_zuweisen_auto");
             ansicht(ALLE);
         }},
        {"Kennung 999 → Schulze",
         [this] {
             Waechter w;
             w.dann(im_bericht_zuordnen("freenet", "999"));
             w.dann(haendler_antwort("Schulze"));
             leer_importieren(*app, home);
         }},
        {"Neu berechnet",
         [this] {
             Waechter w;
             w.dann(bestaetigen());
             app->befehl_ausfuehren("neu_berechnen");
         },
         [this] { app->sitzung().db().regel_setzen(mueller, "Aktivierung", 10); }},  // behind the window's back
    };
    for (const auto& b : befehle) {
        if (b.vorbereiten)
            b.vorbereiten();
        const auto vorher = stand();
        b.befehl();
        const auto nachher = stand();
        ASSERT_NE(vorher, nachher) << b.was;
        EXPECT_EQ(menuepunkt(*app, "rueckgaengig")->text(), q("Rückgängig: %1\tStrg+Z").arg(QString::fromUtf8(b.was)));
        app->befehl_ausfuehren("rueckgaengig");
        EXPECT_EQ(stand(), vorher) << b.was;
        wie_gespeichert();
        app->befehl_ausfuehren("wiederholen");
        EXPECT_EQ(stand(), nachher) << b.was;
        wie_gespeichert();
    }
}

TEST_F(AuszahlungTest, VerlaufDerPositionUndEntfernteDatei)
{
    beispiel();
    starten();
    waehlen(zeile("Max"));
    {
        Waechter w;
        w.dann(prozent_antwort("50", false));
        app->befehl_ausfuehren("prozent");
    }
    app->befehl_ausfuehren("_null");
    QLineEdit* editor = editor_auf("Max");
    ASSERT_TRUE(editor);
    editor->setText(q("33"));
    QTest::keyClick(editor, Qt::Key_Return);
    waehlen(zeile("Max"));
    {
        Waechter w;
        w.dann(haendler_antwort("Schulze"));
        app->befehl_ausfuehren("haendler_zuweisen");
    }
    // Redone by another way of the same kind: a step undone is not part of the history.
    waehlen(zeile("Max"));
    app->befehl_ausfuehren("zuruecksetzen");
    app->befehl_ausfuehren("rueckgaengig");
    // A double click on the "%" cell shows the history, newest first.
    {
        QStringList zeilen;
        Waechter w;
        w.dann([&zeilen](Dialog* d) {
            auto* dialog = qobject_cast<VerlaufDialog*>(d);
            ASSERT_TRUE(dialog);
            zeilen = dialog->zeilen_text();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        const QRect zelle = tabelle(*app)->visualRect(zeile("Max").siblingAtColumn(PositionenModell::Prozent));
        doppelklick(tabelle(*app)->viewport(), zelle.center());
        EXPECT_TRUE(w.fertig());
        const QStringList erwartet = {
            q(" | Händler fest: Schulze | 33,00 € → 33,00 € | manuell | Schulze (fest)"),
            q(" | Betrag von Hand | 0,00 € → 33,00 € | manuell | Müller"),
            q(" | 0 € – nicht auszahlen | 25,00 € → 0,00 € | 0 % | Müller"),
            q(" | Prozent 50 % | 40,00 € → 25,00 € | 50 % | Müller"),
            q(" | Import | 40,00 € | 80 % | Müller"),
        };
        ASSERT_EQ(zeilen.size(), erwartet.size());
        for (int i = 0; i < erwartet.size(); ++i) {
            EXPECT_TRUE(zeilen[i].endsWith(erwartet[i])) << zeilen[i].toStdString();
            // Date and time first, as "15.12.2026 23:41".
            EXPECT_EQ(zeilen[i].indexOf(u'|'), 17) << zeilen[i].toStdString();
        }
        EXPECT_FALSE(betrag_editor(*app)) << "no editor over it";
    }

    // Removing the imported file is a step: Strg+Z brings its positions back as they were.
    const std::int64_t datei = app->sitzung().db().dateien(aid).front().id;
    app->sitzung().db().datei_entfernen(datei);
    app->neu_einlesen();
    EXPECT_TRUE(app->sitzung().positionen().empty());
    EXPECT_EQ(menuepunkt(*app, "rueckgaengig")->text(), q("Rückgängig: Datei entfernt: a.csv\tStrg+Z"));
    app->befehl_ausfuehren("rueckgaengig");
    EXPECT_EQ(app->sitzung().positionen().size(), 6U);
    EXPECT_EQ(gespeichert(pid("Max")).betrag, 3300);
    EXPECT_EQ(gespeichert(pid("Max")).manuell, Manuell::Betrag);
    EXPECT_EQ(gespeichert(pid("Max")).haendler_id, schulze);

    // A step whose positions went another way (an older program on another PC) is skipped.
    app->befehl_ausfuehren("wiederholen");
    {
        SQLite::Database roh(home / "provisionen.db", SQLite::OPEN_READWRITE);
        roh.exec("DELETE FROM datei_entfernt");
    }
    // That program wrote behind the window's back: the window reads again first and says so.
    app->befehl_ausfuehren("rueckgaengig");
    EXPECT_EQ(feld("info"), q(" Inzwischen an einem anderen PC oder von einem anderen Programm geändert – neu "
                              "eingelesen: bitte prüfen und den Befehl wiederholen"));
    app->befehl_ausfuehren("rueckgaengig");
    EXPECT_EQ(feld("info"), q(" Übersprungen: „Datei entfernt: a.csv“ – die Positionen gibt es nicht mehr"));
    EXPECT_TRUE(app->sitzung().positionen().empty());
}

// ---- Keys and focus ---------------------------------------------------------------------------------

TEST_F(AuszahlungTest, FensterTastenImSuchfeldUndFokusNachDemDialog)
{
    beispiel();
    starten();
    // Strg+E with the focus in the search field opens the export, not the end of the line.
    suchfeld(*app)->setFocus();
    suchfeld(*app)->setText(q("anna"));
    {
        Waechter w;
        QTest::keyClick(suchfeld(*app), Qt::Key_E, Qt::ControlModifier);
        ASSERT_EQ(w.gesehen().size(), 1);
        EXPECT_TRUE(w.gesehen()[0].startsWith(q("Abrechnungen exportieren | "))) << w.gesehen()[0].toStdString();
    }
    // The dialog gone, the focus is back where it was (the window's focus widget: the offscreen
    // platform activates no window by itself).
    EXPECT_EQ(root->focusWidget(), suchfeld(*app));
    // Escape empties the search.
    QTest::keyClick(suchfeld(*app), Qt::Key_Escape);
    EXPECT_EQ(suchfeld(*app)->text(), QString());
    EXPECT_EQ(feld("pos"), q(" 6 Positionen"));

    // From the table: F4 on a group, cancelled; the table has the focus again.
    waehlen(gruppe("Müller · Aktivierung"));
    QApplication::setActiveWindow(root);
    tabelle(*app)->setFocus();
    {
        Waechter w;
        QTest::keyClick(tabelle(*app), Qt::Key_F4);
        EXPECT_EQ(w.gesehen().size(), 1);
    }
    EXPECT_EQ(root->focusWidget(), tabelle(*app));
}

TEST_F(AuszahlungTest, FensterTastenWirkenAuchInEinemOffenenDialog)
{
    beispiel();
    starten();
    waehlen(gruppe("Müller · Aktivierung"));
    Waechter w;
    // Strg+E in the percent dialog's field: the export opens on top (not the field's end of line).
    w.dann([](Dialog* d) {
        QTimer::singleShot(0, d, [d] { QTest::keyClick(d->findChild<QLineEdit*>(), Qt::Key_E, Qt::ControlModifier); });
    });
    // Strg+E again, now in the export dialog: no second export dialog; then Strg+N opens the
    // new-settlement dialog on top of it, and Escape closes each in turn.
    w.dann([](Dialog* d) {
        QTimer::singleShot(0, d, [d] {
            QTest::keyClick(d, Qt::Key_E, Qt::ControlModifier);
            EXPECT_EQ(sichtbarer_dialog(), d);
            QTest::keyClick(d, Qt::Key_N, Qt::ControlModifier);
        });
    });
    QApplication::setActiveWindow(root);
    tabelle(*app)->setFocus();
    QTest::keyClick(tabelle(*app), Qt::Key_F4);
    ASSERT_EQ(w.gesehen().size(), 5) << w.gesehen().join(u'\n').toStdString();
    EXPECT_TRUE(w.gesehen()[0].startsWith(q("Auszahlung festlegen | "))) << w.gesehen()[0].toStdString();
    EXPECT_TRUE(w.gesehen()[1].startsWith(q("Abrechnungen exportieren | "))) << w.gesehen()[1].toStdString();
    EXPECT_TRUE(w.gesehen()[2].startsWith(q("Neue Abrechnung | "))) << w.gesehen()[2].toStdString();
    EXPECT_TRUE(w.gesehen()[3].startsWith(q("Abrechnungen exportieren | "))) << w.gesehen()[3].toStdString();
    EXPECT_TRUE(w.gesehen()[4].startsWith(q("Auszahlung festlegen | "))) << w.gesehen()[4].toStdString();
    // Nothing was changed by the dialogs cancelled in turn.
    EXPECT_EQ(app->sitzung().db().abrechnungen().size(), 1U);
}

// ---- Sorting inside the groups ------------------------------------------------------------------

TEST_F(AuszahlungTest, KopfKlickSortiertInnerhalbDerGruppen)
{
    {
        Datenbank db(home / "provisionen.db");
        db.haendler_speichern(Haendler{0, "Müller", "", "", "", 80, true}, {{"freenet", "111"}});
        aid = db.abrechnung_neu("Oktober 2026");
        ImportErgebnis e;
        e.datei = "a.csv";
        e.sha256 = std::string(64, 'a');
        e.format = "freenet";
        // Export order: Bär, Adam, Ärger, Zoe; the second group only to show that groups stay put.
        const std::tuple<const char*, const char*, Cent, int> daten[] = {
            {"Bär", "Aktivierung", 3000, 7}, {"Adam", "Aktivierung", -500, 9},
            {"Ärger", "Aktivierung", 12000, 2}, {"Zoe", "Aktivierung", 800, 4}, {"Xaver", "Verlängerung", 100, 1}};
        // The periods give the export order (a position's period is a view: the texts stay here).
        const char* const zeitraeume[] = {"2026.10.01-2026.10.09", "2026.10.02-2026.10.09", "2026.10.03-2026.10.09",
                                          "2026.10.04-2026.10.09", "2026.10.05-2026.10.09"};
        std::size_t i = 0;
        for (const auto& [name, art, cent, tag] : daten) {
            Position p = position("freenet", "111", art, "", name, cent);
            p.datum = Datum{2026, 10, tag};
            p.zeitraum = zeitraeume[i++];
            e.positionen.push_back(p);
        }
        db.importieren(aid, e);
    }
    starten();
    QHeaderView* kopf = tabelle(*app)->header();
    const auto klick = [&](int spalte) {
        const QPoint mitte(kopf->sectionViewportPosition(spalte) + kopf->sectionSize(spalte) / 2, kopf->height() / 2);
        QTest::mouseClick(kopf->viewport(), Qt::LeftButton, {}, mitte);
    };
    const auto namen = [&] {
        QStringList n;
        for (const PositionsZeile* p : gruppen(*app).front().positionen)
            n << QString::fromStdString(p->name);
        EXPECT_EQ(gruppen(*app).size(), 2U);
        EXPECT_EQ(gruppen(*app).back().positionen.front()->name, "Xaver");
        return n.join(u',');
    };
    const QString exportfolge = namen();
    ASSERT_EQ(exportfolge, q("Bär,Adam,Ärger,Zoe"));
    // The selection follows its rows.
    tabelle(*app)->selectionModel()->select(static_cast<PositionenModell*>(tabelle(*app)->model())->positions_index(
                                             gruppen(*app).front().positionen[2]->id),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    struct Fall {
        int spalte;
        const char* aufsteigend;
        const char* absteigend;
    };
    const Fall faelle[] = {
        {PositionenModell::Kunde, "Adam,Ärger,Bär,Zoe", "Zoe,Bär,Ärger,Adam"},
        {PositionenModell::Datum, "Ärger,Zoe,Bär,Adam", "Adam,Bär,Zoe,Ärger"},
        {PositionenModell::Provision, "Adam,Zoe,Bär,Ärger", "Ärger,Bär,Zoe,Adam"},
        {PositionenModell::Auszahlung, "Adam,Zoe,Bär,Ärger", "Ärger,Bär,Zoe,Adam"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.spalte);
        klick(f.spalte);
        EXPECT_EQ(namen(), q(f.aufsteigend));
        EXPECT_EQ(kopf->sortIndicatorSection(), f.spalte);
        klick(f.spalte);
        EXPECT_EQ(namen(), q(f.absteigend));
        EXPECT_EQ(kopf->sortIndicatorOrder(), Qt::DescendingOrder);
        // The third click: the export order again, no indicator.
        klick(f.spalte);
        EXPECT_EQ(namen(), exportfolge);
        EXPECT_EQ(kopf->sortIndicatorSection(), -1);
    }
    const QModelIndexList gewaehlt = tabelle(*app)->selectionModel()->selectedRows();
    ASSERT_EQ(gewaehlt.size(), 1);
    EXPECT_EQ(gewaehlt.front().data().toString(), q("Ärger"));

    // A column that does not sort leaves order and indicator alone.
    klick(PositionenModell::Kunde);
    klick(PositionenModell::Kennung);
    EXPECT_EQ(kopf->sortIndicatorSection(), static_cast<int>(PositionenModell::Kunde));
    EXPECT_EQ(namen(), q("Adam,Ärger,Bär,Zoe"));
    // The order lasts through a refill.
    app->neu_einlesen();
    EXPECT_EQ(namen(), q("Adam,Ärger,Bär,Zoe"));
}
