#pragma once
// The fields of a statement line, listed once.  The read position (Position), its row in table
// position (PositionsZeile), the JSON of `--pruefen` and the dealer workbook all walk this table
// instead of naming the fields again; its order is Position's, which is the order of the JSON.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vardelo/db/positionszeile.hpp"
#include "vardelo/importer/position.hpp"

namespace vardelo {

enum class FeldArt : std::uint8_t {
    Text,    // a text, empty where the statement had nothing; never null in the store
    Datum,   // Position: a date or none; stored as ISO text or null, in PositionsZeile "" for none
    Betrag,  // the provider's commission in cents (Position::betrag_cent, column betrag_orig)
};

// How the dealer workbook writes a field's cell; Keine: the workbook has no column for it.
enum class Zellart : std::uint8_t {
    Keine,
    Text,          // the text
    ZahlOderText,  // by the number-or-text rule (_zahl_oder_text), general format
    Nummer,        // by the number-or-text rule, number format "0"
    Datum,         // a date value, "DD.MM.YYYY"
    Euro,          // the payout (betrag, not the commission) in euros, EURO_FORMAT
};

// Where a field's value comes from.  Two lines of the same contract differ only in what is not
// the statement row's own (the repetition check compares the Zeile fields alone).
enum class Herkunft : std::uint8_t {
    Zeile,     // the statement row
    Zeitraum,  // the statement's period, repeated on every row ("Zeitraum", "Abrechnungslauf")
    Datei,     // the file the row was read from
};

struct PositionsFeld {
    std::string_view name;    // the member of Position, the key in the JSON of --pruefen
    std::string_view spalte;  // the column of table position, the member of PositionsZeile
    FeldArt art;
    std::string_view Position::*gelesen = nullptr;       // Text: the text as read
    std::string PositionsZeile::*gespeichert = nullptr;  // Text, Datum: the text as stored
    // The dealer workbook's column: heading, width in the spreadsheet's character units, cell.
    std::string_view ueberschrift = {};
    double breite = 0;
    Zellart zelle = Zellart::Keine;
    Herkunft herkunft = Herkunft::Zeile;
};

inline constexpr std::array<PositionsFeld, 16> POSITIONS_FELDER = [] {
    // A text field: its name is its column.
    const auto text = [](std::string_view name, std::string_view Position::*gelesen,
                         std::string PositionsZeile::*gespeichert, std::string_view ueberschrift = {},
                         double breite = 0, Zellart zelle = Zellart::Keine, Herkunft herkunft = Herkunft::Zeile) {
        return PositionsFeld{name, name, FeldArt::Text, gelesen, gespeichert, ueberschrift, breite, zelle, herkunft};
    };
    using P = Position;
    using Z = PositionsZeile;
    return std::array<PositionsFeld, 16>{{
        text("anbieter", &P::anbieter, &Z::anbieter),
        text("zeitraum", &P::zeitraum, &Z::zeitraum, "Zeitraum", 20, Zellart::Text, Herkunft::Zeitraum),
        text("provisionsart", &P::provisionsart, &Z::provisionsart, "Provisionsart", 38, Zellart::Text),
        // The provider's number of the dealer, hence the heading.
        text("kennung", &P::kennung, &Z::kennung, "Unterhändler", 11, Zellart::ZahlOderText),
        {"datum", "datum", FeldArt::Datum, nullptr, &Z::datum, "Datum", 11, Zellart::Datum},
        text("rufnummer", &P::rufnummer, &Z::rufnummer, "Rufnummer", 13, Zellart::Nummer),
        text("imei", &P::imei, &Z::imei, "IMEI/SN", 16, Zellart::Nummer),
        text("geraet", &P::geraet, &Z::geraet, "Gerät", 16, Zellart::Text),
        text("vorname", &P::vorname, &Z::vorname, "Vorname", 14, Zellart::Text),
        text("name", &P::name, &Z::name, "Name", 30, Zellart::Text),
        text("tarif", &P::tarif, &Z::tarif, "Tarif", 34, Zellart::Text),
        {"betrag_cent", "betrag_orig", FeldArt::Betrag, nullptr, nullptr, "Betrag", 12, Zellart::Euro},
        text("netz", &P::netz, &Z::netz, "Netz", 7, Zellart::Text),
        text("dienst", &P::dienst, &Z::dienst, "Dienst", 22, Zellart::Text),
        text("aktionscode", &P::aktionscode, &Z::aktionscode, "Aktionscode", 12, Zellart::Text),
        text("quelle", &P::quelle, &Z::quelle, {}, 0, Zellart::Keine, Herkunft::Datei),
    }};
}();

// How many fields of POSITIONS_FELDER are of this kind.
constexpr std::size_t felder_der_art(FeldArt art)
{
    std::size_t n = 0;
    for (const PositionsFeld& f : POSITIONS_FELDER)
        n += f.art == art;
    return n;
}

// The text fields of Position in the table's order.
inline constexpr std::array<std::string_view Position::*, felder_der_art(FeldArt::Text)> TEXTFELDER = [] {
    std::array<std::string_view Position::*, felder_der_art(FeldArt::Text)> aus{};
    std::size_t i = 0;
    for (const PositionsFeld& f : POSITIONS_FELDER)
        if (f.art == FeldArt::Text)
            aus[i++] = f.gelesen;
    return aus;
}();

} // namespace vardelo
