// The lists of the dealer management dialog (see haendler_modelle.hpp).
#include "vardelo/gui/dialogs/haendler_modelle.hpp"

#include "vardelo/gui/dialogs/texte.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"

namespace vardelo::gui {

using namespace Qt::StringLiterals;

// ---- Dealers ----

std::optional<int> HaendlerListenModell::zeile_von(std::int64_t id) const
{
    // The qualified name is needed: a plain zeile_von(id) would find this method again and recurse
    // without end. A negative row from the base means that no dealer has the id; it becomes
    // nullopt so that callers cannot take it for an index.
    const int zeile = ZeilenModell::zeile_von(id);
    return zeile >= 0 ? std::optional(zeile) : std::nullopt;
}

QVariant HaendlerListenModell::data(const QModelIndex& index, int rolle) const
{
    const Haendler* h = zeile(index);
    if (!h)
        return {};
    switch (rolle) {
    case Qt::DisplayRole:
        return h->aktiv ? u8(h->name) : u8(h->name) + u" (inaktiv)"_s;
    case SCHLUESSEL_ROLLE:
        return QVariant::fromValue<qint64>(h->id);
    default:
        return {};
    }
}

// ---- Identifiers ----

KennungModell::KennungModell(QObject* eltern) : ZeilenModell({u"Anbieter"_s, u"Unterhändler-Nr. / VO-Nr."_s}, eltern)
{
}

QVariant KennungModell::data(const QModelIndex& index, int rolle) const
{
    const Kennung* k = zeile(index);
    if (!k)
        return {};
    // The capitals rule is an identifier with a provider key of its own. Its row shows the
    // Vodafone name and CAPS_TEXT; its wert is not displayed.
    const bool caps = k->anbieter == CAPS_ANBIETER;
    switch (rolle) {
    case Qt::DisplayRole:
        if (index.column() == Anbieter)
            return caps ? u8(anbieter_name(VODAFONE)) : u8(anbieter_name(k->anbieter));
        return caps ? CAPS_TEXT : u8(k->wert);
    case SCHLUESSEL_ROLLE:
        // The key is the position in the list, not a stored id, so it holds only until the list
        // changes.
        return index.row();
    default:
        return {};
    }
}

// ---- Rules ----

RegelModell::RegelModell(QObject* eltern) : ZeilenModell({u"Provisionsart"_s, u"Auszahlung"_s}, eltern) {}

QVariant RegelModell::data(const QModelIndex& index, int rolle) const
{
    if (!zeile(index))
        return {};
    const auto& [art, prozent] = *zeile(index);
    switch (rolle) {
    case Qt::DisplayRole:
        return index.column() == Provisionsart ? u8(art) : u8(fmt_percent(prozent));
    case Qt::TextAlignmentRole:
        // ausrichtung() gives an empty QVariant for the first column, so the left alignment is
        // spelled out here.
        return index.column() == Auszahlung ? ausrichtung(Auszahlung) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case SCHLUESSEL_ROLLE:
        return index.row();
    default:
        return {};
    }
}

QVariant RegelModell::ausrichtung(int spalte) const
{
    return spalte == Auszahlung ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
}

} // namespace vardelo::gui
