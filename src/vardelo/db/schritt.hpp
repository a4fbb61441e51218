#pragma once
// Undo steps and the history of a position.
//
// Every command of the user that changes the open settlement is one step: the positions it
// changed, each with its payout state (amount, percentage, decision mark, fixed dealer), and what
// else it stored (a rule, an identifier, a removed file).  A step is written in the transaction
// of the change it describes, so the file never holds the one without the other.
//
// A step row keeps "the other state" of its positions: the state before the command while the
// step is done, the state after it while it is undone.  Undoing and redoing swap the two, so one
// set of values serves both directions and the history reads each entry's "after" from the next
// entry's "before".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vardelo/db/positionszeile.hpp"

namespace SQLite {
class Database;
class Statement;
}

namespace vardelo {

class Datenbank;

// The kind of command a step records.
enum class SchrittArt : std::uint8_t {
    Betrag,        // an amount typed by hand
    Prozent,       // a percentage applied to chosen positions
    Null,          // "0 € – nicht auszahlen"
    Regel,         // back to the rule's percentage
    NeuBerechnen,  // the settlement recomputed
    Fest,          // a dealer fixed (or automatic assignment again)
    Kennung,       // an identifier given to a dealer
    Datei,         // an imported file removed
};

// The German name of the kind, e.g. "Betrag von Hand".
std::string_view schritt_art_text(SchrittArt art);

// The key stored in the column schritt.art ("betrag", "prozent", "null", "regel",
// "neu_berechnen", "fest", "kennung", "datei"), and back; std::nullopt for a key this version
// does not know.
std::string_view schritt_art_schluessel(SchrittArt art);
std::optional<SchrittArt> schritt_art_aus(std::string_view schluessel);

// One step as the menu and the history name it.
struct SchrittZeile {
    std::int64_t id = 0;
    std::int64_t abrechnung_id = 0;
    std::string zeit;   // "YYYY-MM-DD HH:MM:SS"
    SchrittArt art = SchrittArt::Betrag;
    std::string text;   // "Prozent 50 % (Regel gemerkt)"
    bool rueckgaengig = false;
};

// A position's payout state as a step leaves it.  A cancellation's payout follows its original
// (ursprung_id), so the link is part of it.
struct SchrittStand {
    std::int64_t position_id = 0;
    std::int64_t betrag = 0;
    std::optional<double> prozent;
    Manuell manuell = Manuell::Nein;
    std::optional<std::int64_t> haendler_fest;
    std::optional<std::int64_t> ursprung_id;

    bool operator==(const SchrittStand&) const = default;
};

// What undoing or redoing did.
struct SchrittErgebnis {
    std::optional<SchrittZeile> schritt;  // none: nothing to undo or redo
    bool uebersprungen = false;  // its positions are gone: the step was dropped, nothing changed
    // The touched positions as they are now, and whether only their payouts changed (no fixed
    // dealer, identifier or file; a rule may have): then a window need not read the settlement
    // again.
    std::vector<SchrittStand> positionen;
    bool nur_auszahlungen = false;
};

// One line of a position's history, oldest first as the store delivers it.
struct VerlaufZeile {
    std::string zeit;
    std::string was;  // the step's text, "Import" for the first line
    std::optional<std::int64_t> betrag_vorher;  // none for the import
    std::int64_t betrag_nachher = 0;
    std::optional<double> prozent_nachher;
    Manuell manuell_nachher = Manuell::Nein;
    std::optional<std::int64_t> haendler_fest_nachher;
    std::int64_t haendler_id = 0;  // the dealer the matcher gives that state now, 0 for none
};

// Records one command as one undo step.  Begins the transaction in which the command's store
// operations run (they join it) and takes each position's state before they first change it.
// abschliessen() commits; a step that changed nothing is not kept.  Leaving the scope without it
// (an exception) rolls the whole command back, step and change alike.
class SchrittAufnahme {
public:
    SchrittAufnahme(Datenbank& db, std::int64_t abrechnung_id, SchrittArt art, const std::string& text);
    ~SchrittAufnahme();
    SchrittAufnahme(const SchrittAufnahme&) = delete;
    SchrittAufnahme& operator=(const SchrittAufnahme&) = delete;

    void abschliessen();

private:
    Datenbank& db_;
    bool offen_ = true;
};

} // namespace vardelo
