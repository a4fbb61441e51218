// Qt's own file dialog in German. It writes the modification dates in the machine's locale
// (an English desktop gives "15 Dec 2026"), not in the program's default: a proxy over its model
// writes them as every other date of the program. Native dialogs (Windows) follow the system.
//
// And the system's file choosers of the program, all starting in the same place: the folder
// the user last chose for this purpose, else the user's Documents. Never the working folder,
// which for a program started from the Start menu is its own install folder.
#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace vardelo::gui {

// Gives every file dialog shown from now on the German dates; the filter lives as long as
// `besitzer`.
void dateiwahl_deutsch(QObject* besitzer);

// Where a file dialog starts: the folder `zuletzt` names (an absolute path to an existing folder,
// or to an existing file in it), else the user's Documents, else the home folder. A relative or
// vanished path counts as none.
QString startordner(const QString& zuletzt);

// The system's choosers; each starts in startordner(zuletzt) and returns what was chosen (empty,
// or an empty list, when cancelled). They survive a shutdown that deletes their owner meanwhile.
QStringList dateien_oeffnen(QWidget* eltern, const QString& titel, const QString& zuletzt, const QString& filter);
QString datei_oeffnen(QWidget* eltern, const QString& titel, const QString& zuletzt, const QString& filter);
QString ordner_waehlen(QWidget* eltern, const QString& titel, const QString& zuletzt);
// A file to write. `vorschlag` is a bare name, or a path whose folder is the start and whose
// name is proposed; `endung` is added to a name typed without one. An existing file is taken
// without asking when `ueberschreiben_fragen` is false (choosing a database that exists).
QString datei_speichern(QWidget* eltern, const QString& titel, const QString& vorschlag, const QString& filter,
                        const QString& endung, bool ueberschreiben_fragen);

} // namespace vardelo::gui
