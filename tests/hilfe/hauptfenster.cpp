/*
 * Reads and operates the main window from outside: the App's parent widget is the root, widgets
 * below it are found by object name, and models, selection and view are read from those widgets. A
 * failed lookup by name records a test failure and gives null. The functions that read models,
 * selection or status text use the found widget at once, so they need a window that is fully
 * built. Opening a settlement runs the App's own command and answers its dialog through
 * mit_antworten().
 */
#include "hauptfenster.hpp"
#include "fensterhilfe.hpp"
#include "testhilfe.hpp"

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/assistent/rundgang.hpp"
#include "vardelo/gui/dialogs/abrechnungen_dialog.hpp"
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

using namespace vardelo::gui;

namespace fensterhilfe {

namespace {

// Searches the whole tree below the root; type and name must both match. A null root counts as not
// found, so a missing main window is reported here as a failure instead of crashing the test.
template <class T>
T* namens(QObject* wurzel, const QString& name)
{
    T* gefunden = wurzel ? wurzel->findChild<T*>(name) : nullptr;
    if (!gefunden)
        ADD_FAILURE() << "kein " << name.toStdString() << " im Hauptfenster";
    return gefunden;
}

} // namespace

QWidget* hauptfenster(App& app)
{
    // Null when the App has no parent or its parent is no widget.
    return qobject_cast<QWidget*>(app.parent());
}

QTreeView* tabelle(App& app)
{
    return namens<QTreeView>(hauptfenster(app), QStringLiteral("positionen"));
}

QTreeView* haendlerliste(App& app)
{
    return namens<QTreeView>(hauptfenster(app), QStringLiteral("haendlerliste"));
}

QLineEdit* suchfeld(App& app)
{
    return namens<QLineEdit>(hauptfenster(app), QStringLiteral("suchfeld"));
}

Statusleiste* statusleiste(App& app)
{
    return namens<Statusleiste>(hauptfenster(app), QStringLiteral("statusleiste"));
}

Fenster* positionsfenster(App& app)
{
    return namens<Fenster>(hauptfenster(app), QStringLiteral("positionsfenster"));
}

Fenster* haendlerfenster(App& app)
{
    return namens<Fenster>(hauptfenster(app), QStringLiteral("haendlerfenster"));
}

Menueleiste* menueleiste(App& app)
{
    return namens<Menueleiste>(hauptfenster(app), QStringLiteral("menueleiste"));
}

Hauptrahmen* rahmen(App& app)
{
    return namens<Hauptrahmen>(hauptfenster(app), QStringLiteral("rahmen"));
}

QAction* menuepunkt(App& app, const std::string& befehl)
{
    // Searched below the menu bar only, so an action of the same name elsewhere in the window is
    // not taken. A missing bar is reported as well as the missing entry.
    return namens<QAction>(menueleiste(app), QString::fromStdString(befehl));
}

ToolbarButton* werkzeug(App& app, const std::string& befehl)
{
    // The prefix tells the toolbar button from the one under the table for the same command:
    // "start_import" becomes "werkzeug_start_import" here and "knopf_start_import" there.
    return namens<ToolbarButton>(hauptfenster(app), QStringLiteral("werkzeug_") + QString::fromStdString(befehl));
}

QPushButton* knopf_unter_tabelle(App& app, const std::string& befehl)
{
    return namens<QPushButton>(hauptfenster(app), QStringLiteral("knopf_") + QString::fromStdString(befehl));
}

QPushButton* klappknopf(App& app, bool auf)
{
    return namens<QPushButton>(hauptfenster(app), auf ? QStringLiteral("aufklappen") : QStringLiteral("zuklappen"));
}

QLineEdit* betrag_editor(App& app)
{
    // A closed editor is hidden at once and goes with the next turn of the event loop.
    QWidget* fenster = hauptfenster(app);
    // Does not use namens(), because having no open editor is a normal answer and must not fail
    // the test.
    if (!fenster)
        return nullptr;
    // isHidden() stays false for an editor that was told to show inside a window that is not
    // visible itself; isVisible() would miss it.
    for (QLineEdit* e : fenster->findChildren<QLineEdit*>(QStringLiteral("betrag_editor")))
        if (!e->isHidden())
            return e;
    return nullptr;
}

Rundgang* rundgang(App& app)
{
    // The tour hangs below the App, not below the window's widgets, and its absence is no failure.
    return app.findChild<Rundgang*>(QStringLiteral("rundgang"));
}

bool schliesst(App& app)
{
    QWidget* fenster = hauptfenster(app);
    // A mark that was never set reads as an invalid value, which converts to false.
    return fenster && fenster->property(SCHLIESST_MARKE).toBool();
}

bool nimmt_dateien_an(App& app)
{
    // One folder for the whole test program. The first call writes the empty file into it, later
    // calls find it there.
    static const QTemporaryDir ordner;
    const QString datei = ordner.filePath(QStringLiteral("probe.csv"));
    if (!QFileInfo::exists(datei)) {
        QFile leer(datei);
        if (!leer.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "keine Probedatei " << datei.toStdString();
    }
    QMimeData daten;
    daten.setUrls({QUrl::fromLocalFile(datei)});
    QDragEnterEvent ziehen(QPoint(10, 10), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    // Ignored beforehand, so that an accepted state afterwards comes from the handling of the
    // event. No drop follows.
    ziehen.ignore();
    QApplication::sendEvent(hauptfenster(app), &ziehen);
    return ziehen.isAccepted();
}

void leer_importieren(App& app, const std::filesystem::path& ordner)
{
    testhilfe::schreibe_datei(ordner / "leer.csv", "");
    // Set before the command runs, since befehl_ausfuehren() is given only the command's name. A
    // repeated call with the same folder overwrites the same file.
    app.start_dateien = {q(ordner / "leer.csv")};
    app.befehl_ausfuehren("start_import");
}

std::function<void(Dialog*)> im_bericht_zuordnen(const char* anbieter, const char* kennung)
{
    // The texts are copied into the answer, because it runs later, when the caller's pointers may
    // be gone.
    return [a = QString::fromUtf8(anbieter), k = QString::fromUtf8(kennung)](Dialog* d) {
        auto* bericht = qobject_cast<ImportBericht*>(d);
        ASSERT_TRUE(bericht) << d->windowTitle().toStdString();
        ListenAnsicht* liste = bericht->kennungen_tabelle();
        bool gefunden = false;
        // Provider in column 0 and identifier in column 1 must match in the same row, so an equal
        // identifier of another provider is not chosen.
        for (int z = 0; z < liste->model()->rowCount(); ++z)
            if (liste->model()->index(z, 0).data().toString() == a && liste->model()->index(z, 1).data().toString() == k) {
                liste->zeile_waehlen(z);
                gefunden = true;
            }
        EXPECT_TRUE(gefunden) << "keine Kennung " << k.toStdString() << " im Bericht";
        bericht->zuordnen();
    };
}

void abrechnung_oeffnen(App& app, std::int64_t id)
{
    mit_antworten([&] { app.befehl_ausfuehren("abrechnung_waehlen"); },
                  {[id](Dialog* d) {
                      auto* liste = qobject_cast<AbrechnungenDialog*>(d);
                      ASSERT_TRUE(liste) << d->windowTitle().toStdString();
                      id_waehlen(liste->tabelle(), id);
                      liste->oeffnen();
                  }});
    // Checked after the command has returned. This also catches an id missing from the list, which
    // id_waehlen() passes over silently.
    EXPECT_EQ(app.sitzung().aid(), id);
}

PositionenModell& positionen_modell(App& app)
{
    // The cast is unchecked: it holds only while the table uses a PositionenModell directly. A
    // proxy model put in between would make it undefined behaviour.
    return *static_cast<PositionenModell*>(tabelle(app)->model());
}

HaendlerModell& haendler_modell(App& app)
{
    return *static_cast<HaendlerModell*>(haendlerliste(app)->model());
}

const std::vector<Gruppe>& gruppen(App& app)
{
    return positionen_modell(app).gruppen();
}

std::vector<std::int64_t> ausgewaehlte_pids(App& app)
{
    const PositionenModell& modell = positionen_modell(app);
    // The selection does not promise table order, hence the sort below.
    QModelIndexList zeilen = tabelle(app)->selectionModel()->selectedRows();
    // A group row before its positions, the groups in their order.
    const auto ort = [&](const QModelIndex& i) {
        // For group 2 the group row gives (2, -1) and its first position (2, 0); the row of group
        // 3 follows with (3, -1).
        return std::pair{modell.gruppe(i), modell.ist_gruppe(i) ? -1 : i.row()};
    };
    std::sort(zeilen.begin(), zeilen.end(), [&](const QModelIndex& a, const QModelIndex& b) { return ort(a) < ort(b); });
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> gesehen;
    // If a group row with positions 7 and 8 is selected together with the row of 8, the group row
    // comes first and adds both; the insert for 8 then fails and the result stays 7, 8.
    for (const QModelIndex& i : zeilen) {
        if (modell.ist_gruppe(i)) {
            for (const vardelo::PositionsZeile* p : modell.gruppen()[static_cast<std::size_t>(i.row())].positionen)
                if (gesehen.insert(p->id).second)
                    ids.push_back(p->id);
        } else if (const vardelo::PositionsZeile* p = modell.position(i); p && gesehen.insert(p->id).second) {
            ids.push_back(p->id);
        }
    }
    return ids;
}

std::int64_t ansicht_von(App& app)
{
    const QModelIndexList gewaehlt = haendlerliste(app)->selectionModel()->selectedRows();
    // The view is defined only by exactly one selected row. The 0 is a filler beside the recorded
    // failure.
    if (gewaehlt.size() != 1) {
        ADD_FAILURE() << gewaehlt.size() << " Zeilen der Händlerliste gewählt";
        return 0;
    }
    return gewaehlt.front().data(HaendlerModell::KennungRolle).toString().toLongLong();
}

QString statusfeld(App& app, const char* name)
{
    // The name must be one the status bar has, since its field is used at once.
    return statusleiste(app)->feld(QString::fromLatin1(name))->text();
}

} // namespace fensterhilfe
