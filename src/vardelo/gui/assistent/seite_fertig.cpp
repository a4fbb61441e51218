// Page 6 of the setup wizard: what was set up, and the tour option.
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/assistent/seitenbau.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QCheckBox>
#include <QVBoxLayout>

namespace vardelo::gui {

using namespace seitenbau;

// Sums up the wizard's state at the moment the page is built: the dealers come from the database,
// the settlement from titel and dateien. That settlement does not exist yet, so its line announces
// what follows after closing.
void Einrichtungsassistent::seite_fertig(QWidget* s)
{
    QVBoxLayout* spalte = seitenspalte(s, QStringLiteral("Fertig!"));
    textzeile(s, spalte, QStringLiteral("Vardelo ist eingerichtet."));
    const auto anzahl = db().haendler_liste().size();
    textzeile(s, spalte, punkt(QStringLiteral("%1 Händler angelegt").arg(anzahl)), anlegen ? 0 : 6);
    if (anlegen) {
        // Trimmed for display only, titel keeps its blanks: "Mai 2025 " with two files reads „Mai
        // 2025“ mit 2 Datei(en).
        QString zeile = QStringLiteral("Abrechnung „%1“").arg(titel.trimmed());
        zeile += dateien.isEmpty() ? QStringLiteral(" (noch ohne Dateien)")
                                   : QStringLiteral(" mit %1 Datei(en)").arg(dateien.size());
        textzeile(s, spalte, punkt(zeile));
    }
    textzeile(s, spalte,
              QStringLiteral("\nSo geht es danach jeden Monat weiter:\n     Neu  →  Import  →  prüfen & anpassen  →  Export"),
              12);
    v_rundgang_box = new QCheckBox(QStringLiteral("Kurzen Rundgang durch das Programm starten"), s);
    v_rundgang_box->setChecked(v_rundgang);
    // The choice lives in v_rundgang, so it survives the box when the user goes back and returns.
    connect(v_rundgang_box, &QCheckBox::toggled, this, [this](bool an) { v_rundgang = an; });
    spalte->addWidget(v_rundgang_box);
    textzeile(s, spalte, QStringLiteral("\nKlicken Sie auf „Fertig stellen“."), 6, NAVY);
    spalte->addStretch(1);
}

} // namespace vardelo::gui
