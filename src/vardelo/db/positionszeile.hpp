#pragma once
// A stored position as the data store delivers it, with the dealer the matcher assigns now.
// The main window, the export and the self-check share this record.

#include <cstdint>
#include <optional>
#include <string>

namespace vardelo {

// Who decided a position's payout; stored as such in the column `manuell`.  A decision of the
// user (an amount or a percentage) stays until the user ends it: recomputations caused by other
// changes (dealers, identifiers, rules, fixed assignments, imports) leave it alone.
enum class Manuell : std::uint8_t {
    Nein = 0,     // computed by the dealer's rule or standard percentage
    Betrag = 1,   // amount typed by hand; prozent is empty
    Prozent = 2,  // percentage the user applied to chosen positions, 0 % = "nicht auszahlen"
};

struct PositionsZeile {
    std::int64_t id = 0;
    std::int64_t abrechnung_id = 0;
    std::optional<std::int64_t> datei_id;
    std::int64_t reihenfolge = 0;
    std::string anbieter;
    std::string zeitraum;
    std::string provisionsart;
    std::string kennung;
    std::string datum;  // ISO "YYYY-MM-DD", empty when the position has no date (NULL in the file)
    std::string rufnummer;
    std::string imei;
    std::string geraet;
    std::string vorname;
    std::string name;
    std::string tarif;
    std::string netz;
    std::string dienst;
    std::string aktionscode;
    std::string quelle;
    std::int64_t betrag_orig = 0;         // provider's commission, cents
    std::int64_t betrag = 0;              // payout, cents
    std::optional<double> prozent;        // percentage last applied; empty = amount set by hand
    Manuell manuell = Manuell::Nein;      // whose decision the payout is
    std::string roh;                      // the statement row as JSON object text
    std::optional<std::int64_t> haendler_fest;  // fixed assignment: dealer id, 0, or automatic
    std::int64_t haendler_id = 0;         // dealer the matcher assigns now, 0 for none
    // The valid document (Gutschrift or plain statement) that settled the position; none while it
    // is open.  A settled position is locked: haendler_id is the dealer it was settled for, and
    // its payout stays until the document is cancelled.
    std::optional<std::int64_t> gutschrift_id;
    // A cancellation that follows a contract: the positive position whose payout it takes back
    // (Datenbank::ursprunge names it).  Empty for every other position, and for a cancellation
    // whose original is not stored (none found, or removed with its file since).
    std::optional<std::int64_t> ursprung_id;

    // The payout is the user's decision (amount or percentage), not the rule's.
    bool von_hand() const { return manuell != Manuell::Nein; }
    // Settled by an issued document and therefore locked.
    bool abgerechnet() const { return gutschrift_id.has_value(); }
};

// The original a cancellation follows, as the window names it: "Storno zu 12.11.2026 · Jürgen
// Wagner · ausgezahlt 0,00 € (November 2026)".
struct StornoUrsprung {
    std::int64_t position_id = 0;  // the original
    std::int64_t abrechnung_id = 0;
    std::string abrechnung_titel;
    std::string datum;  // ISO, empty without
    std::string vorname;
    std::string name;
    std::int64_t betrag_orig = 0;
    std::int64_t ausgezahlt = 0;  // as its Gutschrift states it, else its payout now
    // How many contracts qualify as its original now; with more than one the most recent was
    // taken when the link was made.
    int kandidaten = 1;
    bool neuester = true;  // it is the most recent of them (a link is kept when a newer one comes)
};

// A payout a dealer gets that deserves a second look before it is exported: more than the
// commission of a positive position, a sign other than the commission's, or an amount typed on a
// commission of 0.  Only positions of a dealer count: unassigned ones are never paid out.
inline bool auffaellig(const PositionsZeile& p)
{
    if (p.haendler_id == 0)
        return false;
    if (p.betrag_orig > 0 && p.betrag > p.betrag_orig)
        return true;
    if ((p.betrag > 0 && p.betrag_orig < 0) || (p.betrag < 0 && p.betrag_orig > 0))
        return true;
    return p.manuell == Manuell::Betrag && p.betrag_orig == 0 && p.betrag != 0;
}

// A negative commission of a dealer: a cancellation, whose payout follows the contract it
// cancels when one is found.
inline bool ist_storno(const PositionsZeile& p)
{
    return p.haendler_id != 0 && p.betrag_orig < 0;
}

// A cancellation computed by today's rule because no original was found: worth a look before
// the export.  A payout the user decided, and a settled one, are no longer in question.
inline bool storno_ohne_ursprung(const PositionsZeile& p)
{
    return ist_storno(p) && !p.ursprung_id && !p.von_hand() && !p.abgerechnet();
}

} // namespace vardelo
