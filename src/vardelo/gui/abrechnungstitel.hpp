#pragma once
// The title a new settlement is proposed under: the month's German name and the year, as the
// new-settlement box and the setup wizard offer it.

#include <QDate>
#include <QString>
#include <QStringList>

namespace vardelo::gui {

// Month names, January first.
extern const QStringList MONATE;

// "Oktober 2026".
QString monatstitel(int monat, int jahr);
// The month before `heute`: in January, December of the year before.
QString vorschlag_titel(const QDate& heute);

} // namespace vardelo::gui
