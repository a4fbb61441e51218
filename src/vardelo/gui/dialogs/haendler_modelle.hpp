// The three lists of the dealer management dialog as item models over in-memory records: the
// dealers, the pending identifiers of the form and the stored payout rules of the dealer shown.
// Each is refilled as a whole with setzen().
#pragma once

#include "vardelo/db/haendler.hpp"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vardelo::gui {

// The text the identifier table shows for the capitals rule.
inline const QString CAPS_TEXT = QStringLiteral("Kunden-Nachname komplett in GROSSBUCHSTABEN");

// Role under which every model gives the row's key: the dealer id, or the row index.
inline constexpr int SCHLUESSEL_ROLLE = Qt::UserRole;

// Dealers, one column without heading: the name, with " (inaktiv)" for an inactive dealer.
class HaendlerListenModell : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setzen(std::vector<Haendler> haendler);
    const std::vector<Haendler>& haendler() const { return haendler_; }
    // Row of the dealer with that id.
    std::optional<int> zeile_von(std::int64_t id) const;

    int rowCount(const QModelIndex& eltern = {}) const override;
    int columnCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;

private:
    std::vector<Haendler> haendler_;
};

// Pending identifiers: provider and value, the capitals rule in words.
class KennungModell : public QAbstractTableModel {
public:
    enum Spalte { Anbieter, Wert, SPALTEN };
    using QAbstractTableModel::QAbstractTableModel;

    void setzen(std::vector<Kennung> kennungen);

    int rowCount(const QModelIndex& eltern = {}) const override;
    int columnCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;
    QVariant headerData(int abschnitt, Qt::Orientation richtung,
                        int rolle = Qt::DisplayRole) const override;

private:
    std::vector<Kennung> kennungen_;
};

// Payout rules: commission type and percentage ("80 %"), right-aligned.
class RegelModell : public QAbstractTableModel {
public:
    enum Spalte { Provisionsart, Auszahlung, SPALTEN };
    using QAbstractTableModel::QAbstractTableModel;

    void setzen(std::vector<std::pair<std::string, double>> regeln);
    const std::vector<std::pair<std::string, double>>& regeln() const { return regeln_; }

    int rowCount(const QModelIndex& eltern = {}) const override;
    int columnCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;
    QVariant headerData(int abschnitt, Qt::Orientation richtung,
                        int rolle = Qt::DisplayRole) const override;

private:
    std::vector<std::pair<std::string, double>> regeln_;
};

} // namespace vardelo::gui
