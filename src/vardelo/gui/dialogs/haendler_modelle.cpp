// The lists of the dealer management dialog (see haendler_modelle.hpp).
#include "vardelo/gui/dialogs/haendler_modelle.hpp"

#include "vardelo/gui/dialogs/texte.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"

namespace vardelo::gui {

using namespace Qt::StringLiterals;

// ---- Dealers ----

void HaendlerListenModell::setzen(std::vector<Haendler> haendler)
{
    beginResetModel();
    haendler_ = std::move(haendler);
    endResetModel();
}

std::optional<int> HaendlerListenModell::zeile_von(std::int64_t id) const
{
    for (std::size_t i = 0; i < haendler_.size(); ++i)
        if (haendler_[i].id == id)
            return static_cast<int>(i);
    return std::nullopt;
}

int HaendlerListenModell::rowCount(const QModelIndex& eltern) const
{
    return eltern.isValid() ? 0 : static_cast<int>(haendler_.size());
}

int HaendlerListenModell::columnCount(const QModelIndex& eltern) const
{
    return eltern.isValid() ? 0 : 1;
}

QVariant HaendlerListenModell::data(const QModelIndex& index, int rolle) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Haendler& h = haendler_[static_cast<std::size_t>(index.row())];
    switch (rolle) {
    case Qt::DisplayRole:
        return h.aktiv ? u8(h.name) : u8(h.name) + u" (inaktiv)"_s;
    case SCHLUESSEL_ROLLE:
        return QVariant::fromValue<qint64>(h.id);
    default:
        return {};
    }
}

// ---- Identifiers ----

void KennungModell::setzen(std::vector<Kennung> kennungen)
{
    beginResetModel();
    kennungen_ = std::move(kennungen);
    endResetModel();
}

int KennungModell::rowCount(const QModelIndex& eltern) const
{
    return eltern.isValid() ? 0 : static_cast<int>(kennungen_.size());
}

int KennungModell::columnCount(const QModelIndex& eltern) const
{
    return eltern.isValid() ? 0 : SPALTEN;
}

QVariant KennungModell::data(const QModelIndex& index, int rolle) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Kennung& k = kennungen_[static_cast<std::size_t>(index.row())];
    const bool caps = k.anbieter == CAPS_ANBIETER;
    switch (rolle) {
    case Qt::DisplayRole:
        if (index.column() == Anbieter)
            return caps ? u8(anbieter_name(VODAFONE)) : u8(anbieter_name(k.anbieter));
        return caps ? CAPS_TEXT : u8(k.wert);
    case SCHLUESSEL_ROLLE:
        return index.row();
    default:
        return {};
    }
}

QVariant KennungModell::headerData(int abschnitt, Qt::Orientation richtung, int rolle) const
{
    if (richtung != Qt::Horizontal || rolle != Qt::DisplayRole)
        return {};
    return abschnitt == Anbieter ? u"Anbieter"_s : u"Unterhändler-Nr. / VO-Nr."_s;
}

// ---- Rules ----

void RegelModell::setzen(std::vector<std::pair<std::string, double>> regeln)
{
    beginResetModel();
    regeln_ = std::move(regeln);
    endResetModel();
}

int RegelModell::rowCount(const QModelIndex& eltern) const
{
    return eltern.isValid() ? 0 : static_cast<int>(regeln_.size());
}

int RegelModell::columnCount(const QModelIndex& eltern) const
{
    return eltern.isValid() ? 0 : SPALTEN;
}

QVariant RegelModell::data(const QModelIndex& index, int rolle) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& [art, prozent] = regeln_[static_cast<std::size_t>(index.row())];
    switch (rolle) {
    case Qt::DisplayRole:
        return index.column() == Provisionsart ? u8(art) : u8(fmt_percent(prozent));
    case Qt::TextAlignmentRole:
        return index.column() == Auszahlung ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case SCHLUESSEL_ROLLE:
        return index.row();
    default:
        return {};
    }
}

QVariant RegelModell::headerData(int abschnitt, Qt::Orientation richtung, int rolle) const
{
    if (richtung != Qt::Horizontal)
        return {};
    if (rolle == Qt::DisplayRole)
        return abschnitt == Provisionsart ? u"Provisionsart"_s : u"Auszahlung"_s;
    if (rolle == Qt::TextAlignmentRole && abschnitt == Auszahlung)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

} // namespace vardelo::gui
