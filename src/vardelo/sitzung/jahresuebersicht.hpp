#pragma once
// The year overview: for one calendar year, per dealer and month what the settlements of that
// month paid out and issued, how many positions they held and how many of them were
// cancellations, and per month what the shop kept.
//
// A settlement belongs to the month its service period begins in (abrechnung.leistung_von).
// One without a service period belongs to the month its title names ("Dezember 2026",
// "12/2026"); one whose title names none either is left out and listed in ohne_monat, so the
// user sees what is missing and can set its service period.  Several settlements in one month
// add up.
//
// Money is in cents as the store holds it; the cancellation rate is for display only.  Made
// from two queries of the store whatever the number of settlements (Datenbank::abrechnungs_summen).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/zeitraum.hpp"
#include "vardelo/money.hpp"

namespace vardelo {

// One dealer in one month (or summed over dealers or months).
struct JahresZelle {
    std::int64_t positionen = 0;
    Cent provision = 0;           // the providers' commissions of his positions
    Cent auszahlung = 0;          // his payouts (net)
    std::int64_t stornos = 0;     // positions with a commission below 0
    Cent storno_auszahlung = 0;   // their payouts
    std::int64_t belege = 0;      // valid documents (Gutschriften, plain statements)
    Cent netto = 0;               // their net, VAT and gross
    Cent ust = 0;
    Cent brutto = 0;

    // Cancellations among the positions, 0 to 1; none without positions.  Display only.
    std::optional<double> storno_quote() const;
    bool leer() const { return positionen == 0 && belege == 0; }
    JahresZelle& operator+=(const JahresZelle& z);
    bool operator==(const JahresZelle&) const = default;
};

// What the shop kept in one month (or the year).
struct JahresMonat {
    Cent provision = 0;    // all commissions of the month's settlements, unassigned ones included
    Cent auszahlung = 0;   // the dealers' payouts
    std::int64_t unzugeordnet = 0;        // positions of no dealer
    Cent unzugeordnet_provision = 0;      // their commissions, all the shop's
    std::vector<std::string> abrechnungen;  // titles of the settlements placed in the month

    Cent marge() const { return provision - auszahlung; }
    JahresMonat& operator+=(const JahresMonat& m);
};

struct JahresHaendler {
    std::int64_t id = 0;
    std::string name;
    std::array<JahresZelle, 12> monate{};
    JahresZelle summe() const;
};

struct Jahresuebersicht {
    int jahr = 0;
    // Every dealer with positions or documents in the year, by name as the store orders dealers.
    std::vector<JahresHaendler> haendler;
    std::array<JahresMonat, 12> monate{};
    // Titles of the settlements that name no month and could not be placed.
    std::vector<std::string> ohne_monat;

    // All dealers of month m (0 to 11), of the whole year.
    JahresZelle monat_summe(std::size_t m) const;
    JahresZelle summe() const;
    JahresMonat jahr_summe() const;
    // Whether any settlement lies in the year.
    bool leer() const;
};

// The month a settlement belongs to (see above); none when neither its service period nor its
// title names one.
std::optional<Monat> abrechnungsmonat(const AbrechnungZeile& a);

// The overview of the year from the store as it is now.
Jahresuebersicht jahresuebersicht(const Datenbank& db, int jahr);

// The years that have settlements, newest first (for choosing one).
std::vector<int> jahre_mit_abrechnungen(const Datenbank& db);

// What a table of dealers × months shows in its cells; the dialog, the workbook and the PDF
// walk the same list.
enum class Kennzahl { Auszahlung, Brutto, Positionen, Stornos, StornoSumme, StornoQuote };
enum class Wertart { Geld, Anzahl, Quote };
struct KennzahlInfo {
    Kennzahl kennzahl;
    const char* name;  // "Auszahlung (netto)", …
    Wertart art;
};
const std::array<KennzahlInfo, 6>& kennzahlen();

// The cell's value of a measure of Geld or Anzahl (cents or a count); a Quote gives 0.
std::int64_t kennzahl_wert(const JahresZelle& z, Kennzahl k);
// The cell as the tables show it: "1.234,56" (money without the symbol), "12", "12,5 %"; empty
// for a cell without positions and documents.
std::string kennzahl_text(const JahresZelle& z, Kennzahl k);

// The rows of what the shop kept, per month.
enum class MargenZeile { Provision, Auszahlung, Marge, Unzugeordnet, UnzugeordnetProvision };
struct MargenInfo {
    MargenZeile zeile;
    const char* name;  // "Provision gesamt", …
    Wertart art;
};
const std::array<MargenInfo, 5>& margenzeilen();
std::int64_t margen_wert(const JahresMonat& m, MargenZeile z);
// As kennzahl_text; empty for a month without settlement.
std::string margen_text(const JahresMonat& m, MargenZeile z);

// "Januar" … "Dezember"; "Jan" … "Dez".
const std::array<const char*, 12>& monatsnamen();
const std::array<const char*, 12>& monatskuerzel();

} // namespace vardelo
