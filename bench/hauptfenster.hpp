#pragma once
// The main window as the window benchmarks reach it from outside: its widgets by object name,
// the groups through the table's model.

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"

namespace bench {

// The widget of that object name in the window of `app`; a missing one ends the run.
template <class T>
T* im_fenster(vardelo::gui::App& app, const char* name)
{
    T* w = app.parent() ? app.parent()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!w) {
        std::fprintf(stderr, "Kein %s im Hauptfenster.\n", name);
        std::exit(1);
    }
    return w;
}

inline QTreeView* tabelle(vardelo::gui::App& app)
{
    return im_fenster<QTreeView>(app, "positionen");
}

inline QTreeView* haendlerliste(vardelo::gui::App& app)
{
    return im_fenster<QTreeView>(app, "haendlerliste");
}

inline QLineEdit* suchfeld(vardelo::gui::App& app)
{
    return im_fenster<QLineEdit>(app, "suchfeld");
}

inline const std::vector<vardelo::gui::Gruppe>& gruppen(vardelo::gui::App& app)
{
    return static_cast<const vardelo::gui::PositionenModell*>(tabelle(app)->model())->gruppen();
}

// The view: the identifier of the dealer list's selected row.
inline std::int64_t ansicht_von(vardelo::gui::App& app)
{
    const QModelIndexList gewaehlt = haendlerliste(app)->selectionModel()->selectedRows();
    return gewaehlt.isEmpty() ? 0
                              : gewaehlt.front().data(vardelo::gui::HaendlerModell::KennungRolle).toString().toLongLong();
}

// How many positions the selected group rows hold.
inline std::size_t in_gewaehlten_gruppen(vardelo::gui::App& app)
{
    const auto* modell = static_cast<const vardelo::gui::PositionenModell*>(tabelle(app)->model());
    std::size_t n = 0;
    for (const QModelIndex& i : tabelle(app)->selectionModel()->selectedRows())
        if (modell->ist_gruppe(i))
            n += modell->gruppen()[static_cast<std::size_t>(i.row())].positionen.size();
    return n;
}

} // namespace bench
