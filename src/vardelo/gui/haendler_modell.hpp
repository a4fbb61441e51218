// The dealer list as a flat model: "(Alle Positionen)", one row per dealer, and
// "(Nicht zugeordnet)" when there are unassigned positions. Each row carries its identifier
// ("-1", the dealer id, "0") as model data; the main window refills it whole at every refresh.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

namespace vardelo::gui {

class HaendlerModell : public QAbstractTableModel {
    Q_OBJECT
public:
    // Gutschrift: the numbers of the documents that settled the dealer's positions in the open
    // settlement.
    enum Spalte { Name, Anzahl, Summe, Gutschrift, SPALTEN };
    // Row look: `fett` for "(Alle Positionen)", `grau` for dealers without positions and for
    // "(Nicht zugeordnet)", dark red for "(Auffällige Auszahlungen)".
    enum class Stil { Keiner, Fett, Grau, Auffaellig };
    static constexpr int KennungRolle = Qt::UserRole;

    struct Zeile {
        std::int64_t id = 0;  // ALLE, a dealer id or UNZUGEORDNET
        QString name;
        QString anzahl;
        QString summe;
        Stil stil = Stil::Keiner;
        QString tipp;  // the whole story behind the row's figures, as a tooltip
        QString gutschrift;  // "GS-2026-0012", several joined by ", "; empty: none
    };

    explicit HaendlerModell(QObject* parent = nullptr);

    void fuellen(std::vector<Zeile> zeilen);
    const std::vector<Zeile>& zeilen() const { return zeilen_; }
    // The row with this identifier, -1 when there is none.
    int zeile_von(std::int64_t id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<Zeile> zeilen_;
};

} // namespace vardelo::gui
