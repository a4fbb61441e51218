// The percentage as it stands in the dialogs' entry fields, and with vardelo/utf8.hpp the text
// conversions the dialogs use.
#pragma once

#include "vardelo/money.hpp"
#include "vardelo/utf8.hpp"

#include <QString>

namespace vardelo::gui {

// "100", "85,5", "72,25": fmt_percent without the trailing " %".
inline QString prozent_feldtext(double prozent)
{
    QString text = u8(fmt_percent(prozent));
    if (text.endsWith(QStringLiteral(" %")))
        text.chop(2);
    return text;
}

} // namespace vardelo::gui
