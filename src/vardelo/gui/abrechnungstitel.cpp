/*
 * Builds settlement titles from a fixed list of German month names, the proposed one by stepping
 * back a month from a given date.
 */
#include "vardelo/gui/abrechnungstitel.hpp"

namespace vardelo::gui {

const QStringList MONATE = {
    QStringLiteral("Januar"),    QStringLiteral("Februar"), QStringLiteral("März"),
    QStringLiteral("April"),     QStringLiteral("Mai"),     QStringLiteral("Juni"),
    QStringLiteral("Juli"),      QStringLiteral("August"),  QStringLiteral("September"),
    QStringLiteral("Oktober"),   QStringLiteral("November"), QStringLiteral("Dezember"),
};

QString monatstitel(int monat, int jahr)
{
    // monat must be 1 to 12: 10 reads index 9, "Oktober".
    return MONATE.at(monat - 1) + u' ' + QString::number(jahr);
}

QString vorschlag_titel(const QDate& heute)
{
    // addMonths clamps the day, so 31 March gives the end of February, and carries January into
    // the previous year.
    const QDate vormonat = heute.addMonths(-1);
    return monatstitel(vormonat.month(), vormonat.year());
}

} // namespace vardelo::gui
