#include "vardelo/gui/dialogs/haken_modell.hpp"

#include <algorithm>

namespace vardelo::gui {

bool HakenModell::angehakt(int zeile) const
{
    return zeile >= 0 && zeile < static_cast<int>(haken_.size()) && haken_[static_cast<std::size_t>(zeile)];
}

bool HakenModell::ankreuzbar(int) const
{
    return true;
}

void HakenModell::umschalten(const std::vector<int>& zeilen)
{
    for (const int zeile : zeilen) {
        if (zeile < 0 || zeile >= static_cast<int>(haken_.size()) || !ankreuzbar(zeile))
            continue;
        char& haken = haken_[static_cast<std::size_t>(zeile)];
        haken = haken ? 0 : 1;
        haken_geaendert(zeile, zeile);
    }
}

void HakenModell::alle_setzen(bool an)
{
    for (std::size_t i = 0; i < haken_.size(); ++i)
        haken_[i] = an && ankreuzbar(static_cast<int>(i)) ? 1 : 0;
    if (!haken_.empty())
        haken_geaendert(0, static_cast<int>(haken_.size()) - 1);
}

QString HakenModell::haken_text(int zeile) const
{
    return angehakt(zeile) ? QStringLiteral("[x]") : QStringLiteral("[ ]");
}

void HakenModell::haken_geaendert(int von, int bis)
{
    emit dataChanged(index(von, HAKEN), index(bis, HAKEN), {Qt::DisplayRole});
}

} // namespace vardelo::gui
