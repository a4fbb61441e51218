#pragma once
// The dealer's statement as a document (printed or as PDF): what it says and how it is cut into
// pages, without any drawing.  The window layer draws it (gui/druck/); here are the texts, the
// sums and the page plan, so that they can be checked without a painter.
//
// The document takes the same positions, order and sums as the workbook export: the dealer's
// positions grouped by provider (anbieter_gruppen), each group in export order (sortiert_zeiger).
// The shop's commission (betrag_orig) never appears in it, only the payout.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vardelo/db/positionszeile.hpp"
#include "vardelo/money.hpp"

namespace vardelo {

// The shop that hands out the statement; empty fields are left out of the document.
struct Absender {
    std::string firma;
    std::string anschrift;  // may hold line breaks
    std::string telefon;
    std::string email;
};

// Column headings of the position tables, in this order; the last one is right-aligned.
inline constexpr std::array<std::string_view, 6> BELEG_SPALTEN = {
    "Datum", "Kunde", "Rufnummer", "Tarif", "Provisionsart", "Auszahlung"};

struct BelegZeile {
    std::array<std::string, 6> zellen;  // in the order of BELEG_SPALTEN
    Cent betrag = 0;                    // the payout the last cell shows
};

// One provider's positions: heading, rows in export order, their sum.
struct BelegTabelle {
    std::string anbieter;  // display name ("freenet", "Vodafone")
    std::vector<BelegZeile> zeilen;
    Cent summe = 0;
};

// One line of the summary: count and payout of a commission type of a provider.
struct BelegPosten {
    std::string anbieter;  // display name
    std::string provisionsart;
    std::int64_t anzahl = 0;
    Cent summe = 0;
};

// Column headings of the summary; the last two are right-aligned.
inline constexpr std::array<std::string_view, 4> ZUSAMMENFASSUNG_SPALTEN = {"Anbieter", "Provisionsart", "Anzahl",
                                                                          "Auszahlung"};

struct Beleg {
    Absender absender;
    std::string haendler;
    std::string ansprechpartner;  // empty when none is stored
    std::string titel;            // the settlement's title
    std::string datum;            // date of the document, "05.10.2026"
    std::vector<BelegTabelle> tabellen;
    std::vector<BelegPosten> zusammenfassung;  // by provider key, then commission type
    Cent gesamt = 0;
    std::size_t positionen = 0;

    // "Provisionsabrechnung {titel}", or without title just "Provisionsabrechnung".
    std::string ueberschrift() const;
    // The shop's lines for the letterhead: name, address lines, "Tel. …", "E-Mail: …", the
    // empty ones left out.
    std::vector<std::string> absender_zeilen() const;
    // The summary's rows as texts (anbieter, provisionsart, anzahl, auszahlung).
    std::array<std::string, 4> posten_zellen(std::size_t i) const;
    // The closing line: "Gesamt auszuzahlen" with the total, or for a negative total "Betrag zu
    // Ihren Lasten" with what the dealer owes (the total without its minus).
    std::pair<std::string, Cent> gesamt_zeile() const;
};

// Builds the document of one dealer.  datum is the ISO date of the document (today), shown as
// "TT.MM.JJJJ"; a position's ISO date is shown the same way, any other stored text as it is.
Beleg beleg_bauen(const Absender& absender, const std::string& haendler, const std::string& ansprechpartner,
                  const std::string& titel, const std::string& datum, const std::vector<PositionsZeile>& positionen);

// "2026-10-05" -> "05.10.2026"; anything else stays as it is.
std::string deutsches_datum(const std::string& iso);

// ---- Pages ----------------------------------------------------------------------------------

// The parts of the document in the order they are drawn.
enum class BelegTeil : std::uint8_t {
    Briefkopf,            // shop, dealer, heading, date (first page only)
    Abschnitt,            // the provider's heading over its table ("(Fortsetzung)" on later pages)
    Tabellenkopf,         // the column headings, repeated on every page the table continues on
    Zeile,                // one position
    Tabellensumme,        // "Summe {provider}"
    ZusammenfassungTitel, // "Zusammenfassung nach Provisionsart"
    ZusammenfassungKopf,  // its column headings, repeated likewise
    Posten,               // one line of the summary
    Gesamt,               // the total to be paid
};

struct BelegBaustein {
    BelegTeil teil;
    std::size_t tabelle = 0;  // Abschnitt, Tabellenkopf, Zeile, Tabellensumme
    std::size_t zeile = 0;    // Zeile: row in the table; Posten: line of the summary
    bool fortsetzung = false; // Abschnitt, ZusammenfassungTitel: continued from the page before
    double y = 0;             // top edge, from the top of the usable area
};

// Heights of the parts, in any one unit (the window layer uses points).  The usable height is
// the page without its margins and without the footer with the page number.
struct BelegMasse {
    double nutzhoehe = 0;
    double briefkopf = 0;
    double abschnitt = 0;  // heading of a table, with its space above
    double tabellenkopf = 0;
    double zeile = 0;
    double summe = 0;
    double zusammenfassung_titel = 0;
    double gesamt = 0;
    // Rows whose cells take more than one line (a long commission type wraps): the height of
    // row (tabelle, zeile) and of a line of the summary.  Unset: every row is zeile high.
    std::function<double(std::size_t tabelle, std::size_t zeile)> zeilenhoehe;
    std::function<double(std::size_t posten)> postenhoehe;
};

using BelegSeite = std::vector<BelegBaustein>;

// Cuts the document into pages.  A heading never stands at the foot of a page without at least
// one row under it, the column headings are repeated on every page a table continues on, a sum
// stays with the last row above it, a row of several lines is never split.  Every page holds at
// least one part, even when a part is higher than the usable height.
std::vector<BelegSeite> beleg_seiten(const Beleg& beleg, const BelegMasse& masse);

} // namespace vardelo
