#pragma once
// Issued documents as the data store delivers them: Gutschriften, their cancellations and the
// plain statements of dealers without self-billing, with their files; the refusal of a write to a
// position one of them has settled; a settlement's state of settlement.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vardelo/db/abrechnung.hpp"
#include "vardelo/db/haendler.hpp"
#include "vardelo/db/positionszeile.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/money.hpp"

namespace vardelo {

// The kind of an issued document (column gutschrift.art).
enum class DokumentArt : std::uint8_t {
    Gutschrift,  // 'gutschrift': self-billing credit note with number and VAT
    Storno,      // 'storno': cancellation of the document storno_zu, amounts negated
    Rechnung,    // 'rechnung': a dealer without self-billing; his statement, no number of ours
};

// One file of a document, as issuing stores it and every export writes it again.
struct Dokument {
    std::string art;        // "pdf" (later "xml"); one file per art and document
    std::string dateiname;  // the name it is exported under, e.g. "GS-2026-0012 Handy-Eck Müller.pdf"
    std::string bytes;

    bool operator==(const Dokument&) const = default;
};

// One issued document (a row of table gutschrift) with the names of its dealer and settlement.
struct GutschriftZeile {
    std::int64_t id = 0;
    DokumentArt art = DokumentArt::Gutschrift;
    std::string nummer;       // "GS-2026-0012"; empty for a Rechnung and its cancellation
    std::string ausgestellt;  // issue date, ISO
    std::string erstellt;     // when it was stored, "YYYY-MM-DD HH:MM:SS"
    std::int64_t abrechnung_id = 0;
    std::string abrechnung_titel;
    std::int64_t haendler_id = 0;
    std::string haendler_name;
    std::optional<std::string> leistung_von;  // service period, ISO
    std::optional<std::string> leistung_bis;
    Cent netto = 0;
    double satz = 0;  // VAT rate applied; 0 without VAT (Kleinunternehmer, Rechnung)
    Cent ust = 0;
    Cent brutto = 0;  // netto + ust
    std::string aussteller_json;  // both parties as printed (JSON objects)
    std::string empfaenger_json;
    std::int64_t positionen = 0;  // how many positions it lists
    // A cancellation: the document it cancels.  A cancelled document: its cancellation.
    std::optional<std::int64_t> storno_zu;
    std::string storno_zu_nummer;
    std::string storno_zu_datum;  // ISO
    std::optional<std::int64_t> storniert_durch;
    std::string storniert_durch_nummer;

    // Whether it settles its positions now: a Gutschrift or Rechnung not cancelled.
    bool gueltig() const { return art != DokumentArt::Storno && !storniert_durch; }
    // "gültig", "storniert durch GS-2027-0003", "Storno zu GS-2026-0012" (a Rechnung's
    // cancellation without number: "storniert", "Storno").
    std::string status_text() const;
    // "Gutschrift GS-2026-0012 vom 03.01.2027", "Storno GS-2027-0003 vom 04.01.2027",
    // "Abrechnung vom 03.01.2027": how messages name it.
    std::string bezeichnung() const;
};

// A Gutschrift as a position or a dealer list shows the one that settled it.
struct GutschriftKurz {
    std::int64_t id = 0;
    DokumentArt art = DokumentArt::Gutschrift;
    std::string nummer;       // empty for a Rechnung
    std::string ausgestellt;  // ISO
    std::int64_t haendler_id = 0;

    // As GutschriftZeile::bezeichnung.
    std::string bezeichnung() const;
};

// Which documents the list of documents shows; none in a field is every value.
struct GutschriftFilter {
    std::optional<std::int64_t> abrechnung_id;
    std::optional<std::int64_t> haendler_id;
    std::optional<int> jahr;  // year of the issue date
};

// A settlement's state of settlement, counted by dealers holding positions (settled positions
// count for the dealer they were settled for, open ones for the dealer the matcher gives now;
// positions of no dealer are never settled and do not count).
struct AbrechnungStatus {
    std::int64_t haendler = 0;     // dealers holding positions
    std::int64_t abgerechnet = 0;  // of them, those without an open position left
    bool irgendwas_abgerechnet = false;  // at least one position is settled

    // "offen" (nothing settled), "abgerechnet" (every dealer), else
    // "teilweise abgerechnet (3 von 5)".
    std::string text() const;
};

// A write refused because it would change positions an issued document has settled, or undo a
// step, remove a file or delete a dealer that holds them.  The message is German and names the
// document, e.g. "Die Position 17 ist mit der Gutschrift GS-2026-0012 vom 03.01.2027
// abgerechnet. Zum Ändern die Gutschrift zuerst stornieren."  Derived from UngueltigerWert, so
// every place that shows a refused input shows it; nothing was written.
class PositionAbgerechnet : public UngueltigerWert {
public:
    explicit PositionAbgerechnet(const std::string& meldung) : UngueltigerWert(meldung) {}
};

// What the store knows of one document when it is about to store it: it hands this to the
// caller's builder inside its transaction (Datenbank::gutschriften_ausstellen,
// Datenbank::gutschrift_stornieren), after the number is drawn, and stores what the builder gives
// back.  The store cannot draw documents; the builder can.
struct GutschriftEntwurf {
    DokumentArt art = DokumentArt::Gutschrift;
    std::string nummer;  // drawn from the series; empty for a Rechnung (and its cancellation)
    std::string datum;   // issue date, ISO
    AbrechnungZeile abrechnung;
    Haendler haendler;   // as stored now
    // The positions it settles with their payouts (issuing: as they are now, in the settlement's
    // order, with the fields a document prints: imei, geraet, netz, dienst, aktionscode, quelle
    // and roh are left empty; a cancellation: the original's whole rows with the payouts it
    // settled, not negated).
    std::vector<PositionsZeile> positionen;
    // A cancellation: the document it cancels.
    std::optional<GutschriftZeile> original;
};

// What the builder gives back to be stored.  The store checks it before it writes: netto the sum
// of the payouts (a cancellation: exactly the original's amounts negated), brutto = netto + ust,
// a document of each art at most once.
struct GutschriftInhalt {
    Cent netto = 0;
    double satz = 0;
    Cent ust = 0;
    Cent brutto = 0;
    std::string aussteller_json;
    std::string empfaenger_json;
    std::vector<Dokument> dokumente;
};

using GutschriftBauen = std::function<GutschriftInhalt(const GutschriftEntwurf&)>;

} // namespace vardelo
