// Qt's own file dialog in German. It writes the modification dates in the machine's locale
// (an English desktop gives "15 Dec 2026"), not in the program's default: a proxy over its model
// writes them as every other date of the program. Native dialogs (Windows) follow the system.
#pragma once

class QObject;

namespace vardelo::gui {

// Gives every file dialog shown from now on the German dates; the filter lives as long as
// `besitzer`.
void dateiwahl_deutsch(QObject* besitzer);

} // namespace vardelo::gui
