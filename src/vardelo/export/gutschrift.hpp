#pragma once
// The self-billing credit note (Gutschrift) of one dealer as a document: what it says, its VAT
// and its number, without any drawing (gui/druck/gutschrift_druck.hpp draws it) and without the
// store.  Issuing takes these pieces: it builds the document from the positions and both
// parties' data as they are at that moment, stores it with its PDF and never builds it again.
//
// The document carries the dealer's statement (Beleg: tables by provider, summary by commission
// type) and around it what a credit note needs: both parties with address and tax numbers, the
// issue date, the service period and the service, net, VAT rate, VAT and gross.  A dealer who
// has not agreed to self-billing invoices the shop himself: his document is the plain statement,
// without number and without VAT lines.  The number itself comes from the number series
// (db/nummernkreis.hpp, stammdaten_pruefen.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vardelo/db/haendler.hpp"
#include "vardelo/db/positionszeile.hpp"
#include "vardelo/export/beleg.hpp"
#include "vardelo/money.hpp"

namespace vardelo {

// One party of the document: the shop that issues it or the dealer who rendered the service,
// as printed.  Empty fields are left out.
struct Partei {
    std::string name;
    std::string strasse;  // street and number
    std::string plz;
    std::string ort;
    std::string land = "DE";  // ISO 3166 code; "DE" (and empty) is not printed
    std::string telefon;
    std::string email;
    std::string steuernummer;
    std::string ust_idnr;
    bool kleinunternehmer = false;
    // The dealer's account, where the e-invoice says the amount is paid (not printed).
    std::string iban;
    std::string bic;

    bool operator==(const Partei&) const = default;

    // Street, postcode and town all given.
    bool hat_anschrift() const;
    // "Marktstraße 1", "12345 Musterstadt", and the country code on a line of its own when it is
    // not "DE"; empty lines left out.
    std::vector<std::string> anschrift_zeilen() const;
    // "Steuernummer: …" and "USt-IdNr.: …", each when given.
    std::vector<std::string> steuer_zeilen() const;
};

// The dealer as his document shows him.
Partei partei_aus(const Haendler& h);

enum class GutschriftArt : std::uint8_t {
    Gutschrift,  // credit note with number and VAT
    Storno,      // cancellation of a Gutschrift: own number, the original's amounts negated
    Abrechnung,  // dealer without self-billing agreement: his plain statement, no number, no VAT
};

inline constexpr std::string_view LEISTUNG_VERMITTLUNG = "Vermittlung von Mobilfunkverträgen";
inline constexpr std::string_view GUTSCHRIFTVERFAHREN_TEXT =
    "Gutschrift im Gutschriftverfahren nach § 14 Abs. 2 Satz 2 UStG";
inline constexpr std::string_view KLEINUNTERNEHMER_TEXT =
    "Kein Ausweis von Umsatzsteuer, da Kleinunternehmer gemäß § 19 UStG.";
inline constexpr double UST_SATZ_STANDARD = 19;

// ---- VAT ----------------------------------------------------------------------------------

struct Steuerbetraege {
    Cent netto = 0;
    Cent umsatzsteuer = 0;
    Cent brutto = 0;

    bool operator==(const Steuerbetraege&) const = default;
};

// VAT once on the document's net (apply_percent's rounding, half a cent away from zero), gross
// = net + VAT; a Kleinunternehmer gets no VAT.  Throws UngueltigerWert for a rate that is not
// finite or an amount out of range.
Steuerbetraege steuer_berechnen(Cent netto, double satz, bool kleinunternehmer);

// ---- The document -------------------------------------------------------------------------

// What issuing knows about one document before it is built.
struct GutschriftAngaben {
    GutschriftArt art = GutschriftArt::Gutschrift;
    std::string nummer;        // from the number series (nummer_formatieren); empty for Abrechnung
    std::string datum;         // issue date, ISO "2027-01-03"
    std::string leistung_von;  // service period, ISO
    std::string leistung_bis;
    std::string titel;         // the settlement's title ("Oktober 2026")
    Partei aussteller;         // the shop
    Partei leistender;         // the dealer
    std::string ansprechpartner;
    double satz = UST_SATZ_STANDARD;  // VAT rate in percent
    std::string haendler_nummer;      // the dealer's number at the shop (his id in the store)
};

// One line under the summary: label and amount (none for the Kleinunternehmer's note).
struct Schlusszeile {
    std::string text;
    std::optional<Cent> betrag;
    bool fett = false;

    bool operator==(const Schlusszeile&) const = default;
};

struct GutschriftBeleg {
    GutschriftArt art = GutschriftArt::Gutschrift;
    std::string nummer;
    std::string datum;  // ISO
    std::string leistung_von;
    std::string leistung_bis;
    std::string leistung{LEISTUNG_VERMITTLUNG};
    Partei aussteller;
    Partei leistender;
    // Storno: the cancelled Gutschrift.
    std::string storno_nummer;
    std::string storno_datum;  // ISO
    // The statement's tables and summary; beleg.gesamt is the net.
    Beleg beleg;
    double satz = UST_SATZ_STANDARD;
    Steuerbetraege betraege;
    std::string haendler_nummer;  // as GutschriftAngaben

    // "Gutschrift GS-2026-0012", "Storno-Gutschrift GS-2026-0013", or the statement's heading.
    std::string ueberschrift() const;
    // "Storno zu Gutschrift GS-2026-0012 vom 03.01.2027"; empty but for a Storno.
    std::string bezug() const;
    // "01.10.2026 – 31.10.2026"; one date when both are the same; empty when none is known.
    std::string leistungszeitraum() const;
    // The lines that close the document: "Summe netto", "zzgl. 19 % Umsatzsteuer" (or the
    // Kleinunternehmer's note), "Gutschriftsbetrag", and for a negative gross "Betrag zu Ihren
    // Lasten" with what the dealer owes.  A plain statement closes with its one total line.
    std::vector<Schlusszeile> schluss_zeilen() const;
};

// Builds the dealer's document from his positions (the payouts as they are now, in any order).
// Net is the sum of the payouts, VAT and gross as steuer_berechnen with the dealer's
// Kleinunternehmer flag; a plain statement has no VAT (gross = net).  Throws UngueltigerWert as
// steuer_berechnen does.
GutschriftBeleg gutschrift_bauen(const GutschriftAngaben& angaben, const std::vector<PositionsZeile>& positionen);

// The cancellation of an issued Gutschrift: the same parties, period and positions, every
// amount negated (rows, sums, net, VAT, gross exactly the original's with the other sign), with
// its own number and date and the reference to the original.
GutschriftBeleg storno_bauen(const GutschriftBeleg& original, const std::string& nummer, const std::string& datum);

// ---- Before issuing -----------------------------------------------------------------------

// What is missing before the dealer's document can be issued, one German sentence each, e.g.
// "Für „Handy-Eck Müller“ fehlt die Anschrift.": the shop's name and address, the dealer's
// address and his Steuernummer or USt-IdNr.  A dealer without self-billing agreement sends his
// own invoice: nothing is asked of him nor of the shop.  Empty when nothing is missing.
std::vector<std::string> fehlende_angaben(const Partei& aussteller, const Partei& leistender,
                                          bool gutschriftverfahren);

} // namespace vardelo
