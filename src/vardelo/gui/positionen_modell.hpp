// The positions table as a two-level model: group rows ("g0", "g1", …) at the top, one row per
// position ("p17") under each. The model owns only the grouping; the positions themselves belong
// to the main window's list and are referred to by pointer until the next fill, which always
// comes with a reset. Texts are made when the view asks for them, so a fill of a hundred thousand
// positions costs the grouping and nothing per cell.
#pragma once

#include "vardelo/db/positionszeile.hpp"
#include "vardelo/money.hpp"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vardelo::gui {

// One group of the table: its label, its positions in table order and what the group row shows.
struct Gruppe {
    QString label;
    std::vector<const PositionsZeile*> positionen;
    Cent provision = 0;
    Cent auszahlung = 0;
    QString prozent;  // the "%" cell: one percentage, "gemischt" or empty
};

// What decides a position's group in a view: a dealer id and up to two fields. Positions with
// equal keys get equal labels, so the label is made once per key, not once per position.
struct GruppenSchluessel {
    std::int64_t haendler = 0;
    std::string_view a;
    std::string_view b;
    bool operator==(const GruppenSchluessel&) const = default;
};

// Groups the positions (already in table order) by their labels, sorts the groups by label in
// character-code order and computes their sums and percent cells.
std::vector<Gruppe> gruppieren(const std::vector<const PositionsZeile*>& positionen,
                               const std::function<GruppenSchluessel(const PositionsZeile&)>& schluessel_von,
                               const std::function<QString(const PositionsZeile&)>& label_von);

// Sorts the positions inside each group by a column of the table (Kunde, Datum, Rufnummer, Tarif,
// Provision, Auszahlung); equal values keep the export order. The groups keep their order. False
// for a column that does not sort.
bool innerhalb_sortieren(std::vector<Gruppe>& gruppen, int spalte, Qt::SortOrder richtung);

// Row look of a position: green when an issued Gutschrift has settled it (it is locked then,
// whatever it was before), blue when the payout is the user's decision (a typed amount, a zero
// payout, a chosen percentage), purple for a cancellation without its contract
// (`storno_ohne_ursprung`), dark red when the payout differs from the commission. An implausible
// payout (`auffaellig`) gets a yellow background besides.
enum class Stil { Keiner, Manuell, Abweichend, Abgerechnet, OhneUrsprung };
Stil stil_von(const PositionsZeile& p);

// Why a payout is implausible, in the user's words; empty when it is not.
QString auffaellig_grund(const PositionsZeile& p);

// The text every keystroke of the search is matched against: the searchable fields joined by
// blanks, lower-cased (UTF-8).
std::string suchtext(const PositionsZeile& p);

// The customer as the table shows him: first name and surname, or "(ohne Name)".
QString _kunde(const PositionsZeile& p);
// Day.month.year of an ISO date; parts taken as they are; empty for an empty text.
QString _datum_de(const std::string& iso);
// "2026.10.01-2026.10.07" → "01.10.–07.10."; anything else unchanged.
QString _zeitraum_kurz(const std::string& z);

class PositionenModell : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Spalte { Kunde, Datum, Rufnummer, Tarif, Zeitraum, Kennung, Provision, Prozent, Auszahlung,
                  SPALTEN };
    // The row identifier "g{i}" or "p{id}".
    static constexpr int KennungRolle = Qt::UserRole;

    explicit PositionenModell(QObject* parent = nullptr);

    // Replaces every row (one reset).
    void fuellen(std::vector<Gruppe> gruppen);
    // How the tooltip of a settled position names its document ("Gutschrift GS-2026-0012 vom
    // 03.01.2027"), by document id; set before the fill that shows them.
    void set_belege(std::unordered_map<std::int64_t, QString> belege) { belege_ = std::move(belege); }
    // What the tooltip of a cancellation says of the contract it follows ("Storno zu …"), by
    // position id; set before the fill that shows them.
    void set_ursprunge(std::unordered_map<std::int64_t, QString> ursprunge) { ursprunge_ = std::move(ursprunge); }
    const std::vector<Gruppe>& gruppen() const { return gruppen_; }

    // The position of a position row, null for a group row or an invalid index.
    const PositionsZeile* position(const QModelIndex& index) const;
    // The group a row belongs to (a group row: itself), -1 for an invalid index.
    int gruppe(const QModelIndex& index) const;
    bool ist_gruppe(const QModelIndex& index) const { return index.isValid() && !index.internalId(); }
    QModelIndex gruppen_index(int gruppe, int spalte = 0) const;
    // The row of the position with this id, invalid when it is not shown.
    QModelIndex positions_index(std::int64_t id, int spalte = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVariant gruppen_daten(const Gruppe& g, int gruppe, int spalte, int role) const;
    QVariant positions_daten(const PositionsZeile& p, int spalte, int role) const;

    std::vector<Gruppe> gruppen_;
    std::unordered_map<std::int64_t, QString> belege_;
    std::unordered_map<std::int64_t, QString> ursprunge_;
    // Position id → (group, row); built on the first lookup after a fill.
    mutable QHash<std::int64_t, std::pair<int, int>> orte_;
};

} // namespace vardelo::gui
