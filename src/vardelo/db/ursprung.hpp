#pragma once
// The contract a cancellation takes back (internal to the db unit).
//
// A cancellation is a position of a dealer with a negative commission.  Its original is a
// positive position of the same dealer, provider and phone number, in the same settlement or an
// earlier one, whose commission type is the cancellation's own, or the cancellation's without a
// leading or trailing word "Storno" or "Stornierung" ("Storno Aktivierung", "Aktivierung -
// Stornierung" follow "Aktivierung"; "Stornogebühr" follows nothing).  Types compare without
// regard to case and runs of blanks, phone numbers without blanks, slashes and hyphens.  An
// earlier settlement is one whose service period begins earlier when both have one, otherwise
// one created earlier.  Of several originals the most recent is taken: the latest contract
// date, then the later settlement, then the later row.  A link once stored is kept as long as
// its original still qualifies, so that a contract found later does not move it.
//
// The cancellation's payout is then the original's payout (as its Gutschrift states it when one
// is issued) times the share cancelled, |commission| / original commission, rounded as
// apply_percent rounds: a contract cancelled whole takes back exactly what was paid for it,
// nothing when nothing was paid.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vardelo/db/positionszeile.hpp"
#include "vardelo/db/zuordner.hpp"
#include "vardelo/money.hpp"

namespace SQLite {
class Database;
}

namespace vardelo {

// The phone number as compared: without blanks, slashes and hyphens, as ix_position_rufnummer
// holds it (RUFNUMMER_SQL of a column).
std::string rufnummer_schluessel(std::string_view rufnummer);
// The same in SQL, of the column `spalte`.
std::string rufnummer_sql(std::string_view spalte);

// The commission type as compared: case folded, blanks at the ends dropped and runs of them
// made one; for a cancellation also without a leading or trailing word "storno" or
// "stornierung" set apart by a blank, "-", ":" or "_" (a type that is only that word keeps it).
std::string art_schluessel(std::string_view provisionsart, bool storno);

// A cancellation looking for its original.
struct StornoMerkmale {
    std::int64_t abrechnung_id = 0;
    std::string_view anbieter;
    std::string_view rufnummer;
    std::string_view provisionsart;
    std::int64_t haendler_id = 0;
};

// A positive position that may be an original, as read.
struct Ursprung {
    std::int64_t id = 0;
    std::int64_t abrechnung_id = 0;
    std::string anbieter;
    std::string art;     // art_schluessel
    std::string datum;   // ISO, empty without
    std::int64_t reihenfolge = 0;
    std::int64_t haendler_id = 0;
    Cent betrag_orig = 0;
    Cent ausgezahlt = 0;  // as its Gutschrift states it, else its payout as stored
    std::optional<double> prozent;
    Manuell manuell = Manuell::Nein;
};

// The possible originals of a set of cancellations, read at once.
class Ursprungssuche {
public:
    // Reads, in one query, every positive position whose phone number is one of `rufnummern`,
    // with its dealer as `zuordner` gives it (a settled one: the dealer it was settled for) and
    // its payout; and every settlement's service period.  Runs inside the caller's transaction,
    // so it sees what the operation has written so far.
    Ursprungssuche(SQLite::Database& db, const Zuordner& zuordner, const std::vector<std::string_view>& rufnummern);

    struct Wahl {
        const Ursprung* ursprung = nullptr;  // none: the cancellation has no original
        int kandidaten = 0;                  // how many qualify
    };
    // The cancellation's original: `bisher` while it still qualifies, otherwise the most recent
    // one that does.
    Wahl waehlen(const StornoMerkmale& s, std::optional<std::int64_t> bisher) const;

private:
    // Whether a position of settlement `kandidat` may be the original of one of `storno`.
    bool frueher_oder_gleich(std::int64_t kandidat, std::int64_t storno) const;

    std::vector<Ursprung> ursprunge_;
    std::unordered_map<std::string, std::vector<std::size_t>> je_rufnummer_;
    std::unordered_map<std::int64_t, std::optional<std::string>> leistung_von_;
};

// The payout of a cancellation of `betrag_orig` (negative) that follows `u`: its share of u's
// payout, and the percentage shown with it (u's own, or the share of its commission paid when
// u's payout was typed by hand).
struct StornoAuszahlung {
    Cent betrag = 0;
    double prozent = 0;
};
StornoAuszahlung nach_ursprung(Cent betrag_orig, const Ursprung& u);

} // namespace vardelo
