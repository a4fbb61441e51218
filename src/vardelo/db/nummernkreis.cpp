// The number series of the Gutschriften: reading, setting and giving the next number.

#include "vardelo/db/nummernkreis.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/intern.hpp"
#include "vardelo/db/transaktion.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/stammdaten_pruefen.hpp"

namespace vardelo {

namespace {

// Key of the one row that lesen and schreiben share; with a different key in either, the series
// would be read as not yet stored and start again at 1.
constexpr const char* KREIS = "gutschrift";

// Without a stored row the result is the standard format, no year and the running number 1, so a
// new database needs no row set up beforehand.
Nummernkreis lesen(SQLite::Database& db)
{
    SQLite::Statement q(db, "SELECT format, jahr, naechste FROM nummernkreis WHERE kreis = ?");
    q.bind(1, KREIS);
    Nummernkreis n{NUMMERNFORMAT_STANDARD, std::nullopt, 1};
    if (q.executeStep()) {
        n.format = q.getColumn(0).getString();
        if (!q.getColumn(1).isNull())
            n.jahr = q.getColumn(1).getInt();
        n.naechste = q.getColumn(2).getInt64();
    }
    return n;
}

// The first write inserts the row, each later one replaces format, year and number together, so
// the three always belong to the same state.
void schreiben(SQLite::Database& db, const Nummernkreis& n)
{
    SQLite::Statement q(db, "INSERT INTO nummernkreis (kreis, format, jahr, naechste) VALUES (?1, ?2, ?3, ?4) "
                            "ON CONFLICT (kreis) DO UPDATE SET format = excluded.format, jahr = excluded.jahr, "
                            "naechste = excluded.naechste");
    q.bind(1, KREIS);
    q.bind(2, n.format);
    if (n.jahr)
        q.bind(3, *n.jahr);
    else
        q.bind(3);
    q.bind(4, n.naechste);
    q.exec();
}

} // namespace

// With 2026 and 13 stored, a format holding the year gives 13 for 2026 and 1 for 2027. A format
// without the year goes on with 13 in 2027 too, because starting again would repeat numbers
// already given.
std::int64_t Nummernkreis::naechste_fuer(int j) const
{
    return jahr && j > *jahr && nummernformat_mit_jahr(format) ? 1 : naechste;
}

std::string Nummernkreis::naechste_nummer(int j) const
{
    return nummer_formatieren(format, j, naechste_fuer(j));
}

Nummernkreis Datenbank::nummernkreis() const { return lesen(verbindung()); }

// The numbers are compared in code because only laufende_nummer can tell which of them fit the
// format and year. With 12 as the highest match, 12 is refused and 13 accepted; without a match
// any number from 1 passes.
void Datenbank::nummernkreis_pruefen(const std::string& format, std::int64_t naechste, int jahr) const
{
    nummernformat_pruefen(format);
    if (naechste < 1)
        throw UngueltigerWert("Die nächste Gutschriftnummer muss 1 oder größer sein.");
    SQLite::Database& db = verbindung();
    // The highest running number already given in this format and year.
    std::optional<std::int64_t> hoechste;
    std::string hoechste_nummer;
    SQLite::Statement q(db, "SELECT nummer FROM gutschrift WHERE nummer IS NOT NULL");
    while (q.executeStep()) {
        const std::string nummer = q.getColumn(0).getString();
        const std::optional<std::int64_t> n = laufende_nummer(format, jahr, nummer);
        if (n && (!hoechste || *n > *hoechste)) {
            hoechste = n;
            hoechste_nummer = nummer;
        }
    }
    if (hoechste && naechste <= *hoechste)
        throw UngueltigerWert(fmt::format("Die Nummer {} ist bereits vergeben; die nächste Gutschriftnummer muss "
                                          "mindestens {} sein.",
                                          hoechste_nummer, *hoechste + 1));
}

void Datenbank::nummernkreis_setzen(const std::string& format, std::int64_t naechste, int jahr)
{
    SQLite::Database& db = verbindung();
    // Checked inside the transaction: no other PC gives a number in between.
    Transaktion t(db);
    nummernkreis_pruefen(format, naechste, jahr);
    // The year is stored with the number: if an earlier one stayed, naechste_fuer would answer 1
    // for this year instead of the number just set.
    schreiben(db, Nummernkreis{format, jahr, naechste});
    t.commit();
}

std::string nummer_vergeben(SQLite::Database& db, int jahr)
{
    Nummernkreis n = lesen(db);
    // Only a format with the year refuses an earlier one; otherwise the series simply runs on.
    if (n.jahr && jahr < *n.jahr && nummernformat_mit_jahr(n.format))
        throw UngueltigerWert(fmt::format("Das Ausstellungsdatum liegt vor {}, dem Jahr der zuletzt vergebenen "
                                          "Gutschriftnummer.",
                                          *n.jahr));
    const std::int64_t laufend = n.naechste_fuer(jahr);
    const std::string nummer = nummer_formatieren(n.format, jahr, laufend);
    // From 2026 and 13, a document of 2027 gets running number 1 and leaves 2027 and 2 stored.
    n.jahr = jahr;
    n.naechste = laufend + 1;
    schreiben(db, n);
    return nummer;
}

} // namespace vardelo
