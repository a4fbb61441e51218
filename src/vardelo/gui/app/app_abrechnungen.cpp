// Settlement commands: the title proposal and a new settlement.
#include "vardelo/gui/app/app.hpp"

#include "vardelo/gui/dialog.hpp"

#include <QDate>

namespace vardelo::gui {

QString App::_vorschlag_titel() const
{
    // The month before today's: in January, December of the year before.
    const QDate vormonat = QDate::currentDate().addMonths(-1);
    return MONATE.at(vormonat.month() - 1) + u' ' + QString::number(vormonat.year());
}

bool App::neu()
{
    const std::optional<QString> titel =
        eingabe(root, QStringLiteral("Neue Abrechnung"),
                QStringLiteral("Bezeichnung der Abrechnung (z. B. Abrechnungsmonat):"), _vorschlag_titel());
    if (!titel || titel->trimmed().isEmpty() || _schliesst)
        return false;
    aid = db->abrechnung_neu(titel->trimmed().toStdString());
    ansicht = ALLE;
    _aktualisieren();
    return true;
}

} // namespace vardelo::gui
