// The command table walked as it stands, so that a new command cannot slip through: every key is
// bound once and reaches its command in its area, every command can be reached from a menu and
// every menu entry calls its own command, a command that needs a settlement does nothing without
// one, and every command that changes payouts is taken back whole by Strg+Z.
#include "vardelo/gui/app/befehle.hpp"

#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/dialogs/dateien_dialog.hpp"
#include "vardelo/gui/dialogs/haendler_dialog.hpp"
#include "vardelo/gui/dialogs/haendler_waehlen.hpp"
#include "vardelo/gui/dialogs/kennung_zuordnen.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/prozent_dialog.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/rahmen.hpp"

#include "app_basis.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;

namespace {

// A position as the store holds it, with what undo must bring back.
using Stand =
    std::tuple<std::int64_t, Cent, std::optional<double>, Manuell, std::optional<std::int64_t>, std::int64_t>;

struct BefehleTest : AppBasis {
    // Calls of the commands once every handler is replaced by a counter.
    std::map<std::string, int> aufrufe;

    void starten() { ASSERT_TRUE(starten_aktiv()); }
    // Every handler but the context menu's, which is where its entries are chosen, counts its calls.
    void zaehlen()
    {
        for (const Befehl& b : befehlstabelle())
            if (b.id != "_kontextmenue")
                app->befehl_ersetzen(b.id, [this, id = b.id] { ++aufrufe[id]; });
    }
    std::vector<Stand> stand() const
    {
        std::vector<Stand> s;
        for (const PositionsZeile& p : app->sitzung().db().positionen(aid, false))
            s.emplace_back(p.id, p.betrag, p.prozent, p.manuell, p.haendler_fest, p.haendler_id);
        return s;
    }
    std::int64_t pid(const char* vorname) const
    {
        for (const PositionsZeile& p : app->sitzung().positionen())
            if (p.vorname == vorname)
                return p.id;
        throw std::runtime_error(std::string("keine Position ") + vorname);
    }
    void waehlen(const QModelIndex& zeile)
    {
        ASSERT_TRUE(zeile.isValid());
        const auto art = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        tabelle(*app)->selectionModel()->setCurrentIndex(zeile, art);
    }
    void position_waehlen(const char* vorname)
    {
        waehlen(static_cast<PositionenModell*>(tabelle(*app)->model())->positions_index(pid(vorname)));
    }
    // The entries of the context menu over a row: their command ids in order ("" a separator),
    // and the one to choose (none: the menu is closed).
    QStringList kontextmenue(const QModelIndex& zeile, const QString& waehle = {})
    {
        QStringList ids;
        QTimer::singleShot(50, app, [&ids, waehle] {
            auto* menue = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menue);
            for (QAction* a : menue->actions())
                ids << (a->isSeparator() ? QString() : a->objectName());
            for (QAction* a : menue->actions())
                if (!waehle.isEmpty() && a->objectName() == waehle)
                    menue->setActiveAction(a);
            if (waehle.isEmpty())
                menue->close();
            else
                QTest::keyClick(menue, Qt::Key_Return);
        });
        const QPoint ort = tabelle(*app)->visualRect(zeile).center();
        QContextMenuEvent rechts(QContextMenuEvent::Mouse, ort, tabelle(*app)->viewport()->mapToGlobal(ort));
        QApplication::sendEvent(tabelle(*app)->viewport(), &rechts);
        return ids;
    }
};

std::string name_der_taste(QKeyCombination k)
{
    return tastentext(k).toStdString();
}

} // namespace

TEST(Befehlstabelle, JedeTasteGehoertEinemBefehl)
{
    // The window's own keys count too: no command may take them.
    std::map<int, std::string> belegt = {{SUCHEN_TASTE.toCombined(), "(Suchen)"}};
    for (const QKeySequence& kopieren : QKeySequence::keyBindings(QKeySequence::Copy))
        belegt.emplace(kopieren[0].toCombined(), "(Kopieren)");
    std::set<std::string> ids;
    for (const Befehl& b : befehlstabelle()) {
        EXPECT_TRUE(ids.insert(b.id).second) << b.id << " steht zweimal in der Tabelle";
        for (const Taste& t : b.tasten) {
            const auto [platz, frei] = belegt.emplace(t.kombination.toCombined(), b.id);
            EXPECT_TRUE(frei) << name_der_taste(t.kombination) << ": " << b.id << " und " << platz->second;
        }
        // A toolbar button without a label or icon, an entry without a text, a command without a handler.
        EXPECT_TRUE(b.ausfuehren) << b.id;
        EXPECT_EQ(b.kurztext.isEmpty(), b.icon.isEmpty()) << b.id;
        if (b.intern) {
            EXPECT_TRUE(b.text.isEmpty() && b.kontexttext.isEmpty() && b.tasten.empty()) << b.id;
        }
        // What changes payouts may not change those of an issued credit note.
        if (b.aendert_auszahlungen) {
            EXPECT_TRUE(b.gesperrt_unter_gutschrift) << b.id;
        }
    }
    // Each place names only commands of the table, each once.
    const auto pruefen = [](const std::vector<std::string_view>& platz, const char* name) {
        std::set<std::string_view> gesehen;
        for (const std::string_view id : platz) {
            if (id.empty())
                continue;
            const Befehl* b = befehl_von(id);
            ASSERT_TRUE(b) << name << ": " << id;
            EXPECT_TRUE(gesehen.insert(id).second) << name << ": " << id;
            EXPECT_FALSE(b->intern) << name << ": " << id;
        }
    };
    std::vector<std::string_view> leiste;
    for (const Menue& m : MENUELEISTE())
        for (const std::string_view id : m.eintraege) {
            leiste.push_back(id);
            if (!id.empty()) {
                EXPECT_FALSE(befehl_von(id)->text.isEmpty()) << id << " hat keinen Menütext";
            }
        }
    pruefen(leiste, "Menüleiste");
    pruefen(WERKZEUGLEISTE, "Werkzeugleiste");
    pruefen(KNOEPFE_UNTER_DER_TABELLE, "Knöpfe");
    pruefen(KONTEXTMENUE, "Kontextmenü");
    for (const std::string_view id : WERKZEUGLEISTE)
        if (!id.empty()) {
            EXPECT_FALSE(befehl_von(id)->kurztext.isEmpty()) << id << " hat keinen Werkzeugknopf";
        }
}

TEST_F(BefehleTest, JedeTasteRuftIhrenBefehlInIhremBereich)
{
    beispiel();
    starten();
    zaehlen();
    int gedrueckt = 0;
    for (const Befehl& b : befehlstabelle()) {
        for (const Taste& t : b.tasten) {
            // The frame's Alt+F4 closes the window without a command of its own.
            if (t.bereich == Tastenbereich::Rahmen)
                continue;
            const Qt::Key taste = t.kombination.key();
            const Qt::KeyboardModifiers mod = t.kombination.keyboardModifiers();
            const std::string was = b.id + " " + name_der_taste(t.kombination);
            // In the table every key acts.
            aufrufe.clear();
            QApplication::setActiveWindow(root);
            tabelle(*app)->setFocus();
            QTest::keyClick(tabelle(*app), taste, mod);
            EXPECT_EQ(aufrufe, (std::map<std::string, int>{{b.id, 1}})) << was;
            // In the search field the everywhere-keys act, the table's do not. (The window's
            // keys give way to the field's own undo where the platform's keys for it are theirs.)
            aufrufe.clear();
            suchfeld(*app)->setFocus();
            QTest::keyClick(suchfeld(*app), taste, mod);
            if (t.bereich == Tastenbereich::Ueberall) {
                EXPECT_EQ(aufrufe, (std::map<std::string, int>{{b.id, 1}})) << was;
            } else if (t.bereich == Tastenbereich::Tabelle) {
                EXPECT_TRUE(aufrufe.empty()) << was;
            }
            // In a dialog over the window as well.
            aufrufe.clear();
            Dialog dialog(root, q("Offen"));
            auto* feld = new QLineEdit(dialog.inhalt);
            QTimer::singleShot(0, &dialog, [&] {
                feld->setFocus();
                QTest::keyClick(feld, taste, mod);
                dialog.abbrechen();
            });
            dialog.zeigen();
            if (t.bereich == Tastenbereich::Ueberall) {
                EXPECT_EQ(aufrufe, (std::map<std::string, int>{{b.id, 1}})) << was;
            } else {
                EXPECT_TRUE(aufrufe.empty()) << was;
            }
            ++gedrueckt;
        }
    }
    EXPECT_GT(gedrueckt, 0);
}

TEST_F(BefehleTest, JederBefehlStehtInEinemMenueUndJederEintragRuftSeinen)
{
    beispiel();
    starten();
    zaehlen();
    // A command that ran for real instead of its counter would open its dialog: cancelled.
    Waechter w;
    std::set<std::string> erreichbar;
    // The menu bar: each entry calls exactly its own command.
    const QList<QMenu*> menues = menueleiste(*app)->findChildren<QMenu*>();
    ASSERT_FALSE(menues.isEmpty());
    for (QMenu* menue : menues)
        for (QAction* a : menue->actions()) {
            if (a->isSeparator())
                continue;
            const std::string id = a->objectName().toStdString();
            ASSERT_TRUE(befehl_von(id)) << a->text().toStdString();
            erreichbar.insert(id);
            // Undo and redo are switched on by the steps stored.
            a->setEnabled(true);
            aufrufe.clear();
            a->trigger();
            EXPECT_EQ(aufrufe, (std::map<std::string, int>{{id, 1}})) << id;
        }
    // The context menu over a position in the view of all positions offers all of its entries,
    // and each runs its command through the same table as the menu bar's.
    const QModelIndex gruppe = tabelle(*app)->model()->index(0, 0);
    const QModelIndex position = tabelle(*app)->model()->index(0, 0, gruppe);
    const QStringList eintraege = kontextmenue(position);
    ASSERT_FALSE(eintraege.isEmpty());
    for (const QString& eintrag : eintraege) {
        if (eintrag.isEmpty())
            continue;
        const std::string id = eintrag.toStdString();
        ASSERT_TRUE(befehl_von(id)) << id;
        erreichbar.insert(id);
        aufrufe.clear();
        kontextmenue(position, eintrag);
        EXPECT_EQ(aufrufe, (std::map<std::string, int>{{id, 1}})) << id;
    }
    for (const Befehl& b : befehlstabelle())
        EXPECT_EQ(erreichbar.count(b.id), b.intern ? 0U : 1U) << b.id;
}

TEST_F(BefehleTest, OhneAbrechnungTutEinBefehlDerEineBrauchtNichts)
{
    {
        Datenbank db(home / "provisionen.db");
        db.haendler_speichern(Haendler{0, "Müller", "", "", "", 80, true}, {{"freenet", "111"}});
    }
    starten();
    ASSERT_FALSE(app->sitzung().aid());
    for (const Befehl& b : befehlstabelle()) {
        if (!b.braucht_abrechnung)
            continue;
        // Nothing but a message box may appear; any other dialog is cancelled by the watcher.
        std::vector<std::string> fenster;
        Waechter w;
        w.uebergehen = [&fenster](Dialog* d) {
            fenster.emplace_back(d->metaObject()->className());
            return false;
        };
        app->befehl_ausfuehren(b.id);
        ASSERT_TRUE(warten_bis([] { return !QApplication::activeModalWidget(); }));
        for (const std::string& klasse : fenster)
            EXPECT_EQ(klasse, Dialog::staticMetaObject.className()) << b.id;
        EXPECT_FALSE(app->sitzung().aid()) << b.id;
        EXPECT_TRUE(app->sitzung().db().abrechnungen().empty()) << b.id;
    }
}

// ---- Every payout command is taken back by Strg+Z ---------------------------------------------------

namespace {

// How the test runs a command that changes payouts through the window: the rows it selects
// first, the answers to its dialogs, and what it does once the command has returned; and how
// the window comes to call a command of its own (none: by its id, as its menu entry does).
struct Fahrt {
    std::function<void(BefehleTest&)> vorher;
    std::vector<Antwort> antworten;
    std::function<void(BefehleTest&)> danach;
    std::function<void(BefehleTest&)> ausloesen;
};

Antwort haendler_waehlen(const char* name)
{
    return [=](Dialog* d) {
        if (auto* wahl = qobject_cast<HaendlerWaehlen*>(d)) {
            wahl->v_haendler->setCurrentIndex(wahl->v_haendler->findText(q(name)));
            wahl->ok();
        } else if (auto* kennung = qobject_cast<KennungZuordnen*>(d)) {
            kennung->v_haendler->setCurrentIndex(kennung->v_haendler->findText(q(name)));
            kennung->ok();
        } else {
            ADD_FAILURE() << "kein Dialog mit Händlerwahl: " << d->windowTitle().toStdString();
            d->abbrechen();
        }
    };
}

const std::map<std::string, Fahrt>& FAHRTEN()
{
    static const std::map<std::string, Fahrt> fahrten = {
        {"betrag_bearbeiten",
         {[](BefehleTest& t) { t.position_waehlen("Max"); },
          {},
          [](BefehleTest& t) {
              ASSERT_TRUE(betrag_editor(*t.app));
              betrag_editor(*t.app)->setText(q("12,34"));
              QTest::keyClick(betrag_editor(*t.app), Qt::Key_Return);
          }}},
        {"prozent",
         {[](BefehleTest& t) { t.waehlen(t.gruppen_index("Müller · Aktivierung")); },
          {[](Dialog* d) {
              auto* dialog = qobject_cast<ProzentDialog*>(d);
              ASSERT_TRUE(dialog);
              if (dialog->v_regel)
                  dialog->v_regel->setChecked(false);
              dialog->v_ueberschreiben->setChecked(true);
              dialog->v_prozent->setText(q("50"));
              dialog->ok();
          }},
          {}}},
        {"zuruecksetzen", {[](BefehleTest& t) { t.position_waehlen("Anna"); }, {}, {}}},
        {"_null", {[](BefehleTest& t) { t.position_waehlen("Max"); }, {}, {}}},
        {"neu_berechnen", {{}, {knopf_druecken("Ja, alle"), bestaetigen()}, {}}},
        {"haendler_zuweisen",
         {[](BefehleTest& t) { t.position_waehlen("Jürgen"); }, {haendler_waehlen("Schulze")}, {}}},
        {"haendler_zuweisen_auto", {[](BefehleTest& t) { t.position_waehlen("Lena"); }, {}, {}}},
        {"kennung_zuordnen_auswahl",
         {[](BefehleTest& t) { t.position_waehlen("Jürgen"); }, {haendler_waehlen("Schulze")}, {}}},
        // The identifier chosen in the report of an import that stores nothing (an empty file).
        {"kennung_aus_bericht",
         {{},
          {im_bericht_zuordnen("freenet", "999"), haendler_waehlen("Schulze")},
          {},
          [](BefehleTest& t) { leer_importieren(*t.app, t.home); }}},
        {"haendler",
         {{},
          {[](Dialog* d) {
              auto* dialog = qobject_cast<HaendlerDialog*>(d);
              ASSERT_TRUE(dialog && dialog->aktueller());
              ASSERT_EQ(dialog->aktueller()->name, "Müller");
              dialog->v_prozent->setText(q("50"));
              dialog->speichern();
              dialog->abbrechen();
          }},
          {}}},
        {"dateien",
         {{},
          {[](Dialog* d) {
               auto* dialog = qobject_cast<DateienDialog*>(d);
               ASSERT_TRUE(dialog);
               dialog->tabelle()->zeile_waehlen(0);
               // Its question waits in a loop of its own, which the watcher answers once this
               // answer has returned.
               QTimer::singleShot(0, dialog, [liste = QPointer<DateienDialog>(dialog)] {
                   liste->entfernen();
                   if (liste)
                       liste->abbrechen();
               });
           },
           knopf_druecken("Ja")},
          {}}},
    };
    return fahrten;
}

} // namespace

TEST_F(BefehleTest, JederAuszahlungsbefehlIstMitStrgZGanzZurueckgenommen)
{
    int gefahren = 0;
    for (const Befehl& b : befehlstabelle()) {
        if (!b.aendert_auszahlungen)
            continue;
        const auto fahrt = FAHRTEN().find(b.id);
        if (fahrt == FAHRTEN().end()) {
            ADD_FAILURE() << b.id << " ändert Auszahlungen, aber dieser Test kennt keinen Weg, ihn zu fahren";
            continue;
        }
        SCOPED_TRACE(b.id);
        // A fresh example: a typed amount on Anna's payout, Lena's position fixed to Schulze.
        delete root.data();
        QApplication::processEvents();
        for (const char* rest : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(home / (std::string("provisionen.db") + rest));
        beispiel();
        {
            Datenbank db(home / "provisionen.db");
            for (const PositionsZeile& p : db.positionen(aid, false)) {
                if (p.vorname == "Anna")
                    db.betrag_setzen(p.id, 5000);
                if (p.vorname == "Lena")
                    db.haendler_zuweisen({p.id}, schulze);
            }
        }
        starten();
        const std::vector<Stand> vorher = stand();
        if (fahrt->second.vorher)
            fahrt->second.vorher(*this);
        mit_antworten(
            [&] {
                if (fahrt->second.ausloesen)
                    fahrt->second.ausloesen(*this);
                else
                    app->befehl_ausfuehren(b.id);
            },
            fahrt->second.antworten);
        if (fahrt->second.danach)
            fahrt->second.danach(*this);
        const std::vector<Stand> nachher = stand();
        ASSERT_NE(nachher, vorher) << "the command changed nothing";

        QApplication::setActiveWindow(root);
        tabelle(*app)->setFocus();
        QTest::keyClick(tabelle(*app), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(stand(), vorher);
        EXPECT_TRUE(feld("info").startsWith(q(" Rückgängig: "))) << feld("info").toStdString();
        QTest::keyClick(tabelle(*app), Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(stand(), nachher);
        ++gefahren;
    }
    EXPECT_GE(gefahren, 10);
}
