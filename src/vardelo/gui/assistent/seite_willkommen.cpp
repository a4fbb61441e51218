// Page 1 of the setup wizard: the welcome.
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"

#include "vardelo/gui/assistent/seitenbau.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QVBoxLayout>

namespace vardelo::gui {

using namespace seitenbau;

// Fills the page from top to bottom: seitenspalte makes the column with its heading, and each
// textzeile adds a label below the last, so the order of the calls is the order on screen.
void Einrichtungsassistent::seite_willkommen(QWidget* s)
{
    QVBoxLayout* spalte = seitenspalte(s, QStringLiteral("Willkommen bei Vardelo!"));
    textzeile(s, spalte, QStringLiteral("Dieser Assistent richtet das Programm in wenigen Schritten ein:"));
    // The 0 keeps the bullets close together; the last one takes the default gap.
    textzeile(s, spalte, punkt(QStringLiteral("Speicherort der Daten festlegen")), 0);
    textzeile(s, spalte, punkt(QStringLiteral("Unterhändler mit ihren Kennungen anlegen")), 0);
    textzeile(s, spalte, punkt(QStringLiteral("die erste Abrechnung anlegen und Dateien importieren")));
    textzeile(s, spalte,
              QStringLiteral("\nDanach zeigt Ihnen ein kurzer Rundgang, wo Sie was finden.\n\n"
                             "Alle Angaben lassen sich später jederzeit ändern."));
    textzeile(s, spalte, QStringLiteral("Klicken Sie auf „Weiter“, um fortzufahren."), 6, NAVY);
    // Takes up the spare height, so the lines stay together at the top.
    spalte->addStretch(1);
}

} // namespace vardelo::gui
