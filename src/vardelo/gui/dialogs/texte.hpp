// Small text conversions the dialogs share: UTF-8 records to Qt texts and back, and the
// percentage as it stands in an entry field.
#pragma once

#include "vardelo/money.hpp"

#include <QString>
#include <QWidget>

#include <string>

namespace vardelo::gui {

inline QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}

inline std::string utf8(const QString& text)
{
    return text.toStdString();
}

// "100", "85,5", "72,25": fmt_percent without the trailing " %".
inline QString prozent_feldtext(double prozent)
{
    QString text = qtext(fmt_percent(prozent));
    if (text.endsWith(QStringLiteral(" %")))
        text.chop(2);
    return text;
}

} // namespace vardelo::gui
