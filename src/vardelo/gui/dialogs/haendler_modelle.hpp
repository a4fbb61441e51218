// The three lists of the dealer management dialog as item models over in-memory records: the
// dealers, the pending identifiers of the form and the stored payout rules of the dealer shown.
// Each is refilled as a whole with setzen() (ZeilenModell).
#pragma once

#include "vardelo/db/haendler.hpp"
#include "vardelo/gui/dialogs/zeilen_modell.hpp"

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
class HaendlerListenModell : public ZeilenModell<Haendler> {
public:
    explicit HaendlerListenModell(QObject* eltern) : ZeilenModell({QString()}, eltern) {}

    const std::vector<Haendler>& haendler() const { return zeilen(); }
    // Row of the dealer with that id.
    std::optional<int> zeile_von(std::int64_t id) const;

    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;
};

// Pending identifiers: provider and value, the capitals rule in words.
class KennungModell : public ZeilenModell<Kennung> {
public:
    enum Spalte { Anbieter, Wert, SPALTEN };
    explicit KennungModell(QObject* eltern);

    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;
};

// Payout rules: commission type and percentage ("80 %"), right-aligned.
class RegelModell : public ZeilenModell<std::pair<std::string, double>> {
public:
    enum Spalte { Provisionsart, Auszahlung, SPALTEN };
    explicit RegelModell(QObject* eltern);

    const std::vector<std::pair<std::string, double>>& regeln() const { return zeilen(); }

    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;

private:
    QVariant ausrichtung(int spalte) const override;
};

} // namespace vardelo::gui
