// Totals over several settlements for the year overview, and the search across all settlements.

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include <QString>
#include <QStringList>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/intern.hpp"
#include "vardelo/utf8.hpp"

namespace vardelo {

namespace {

// "(1, 2, 3)" for an IN clause: the ids are numbers, so the text is safe to put into the SQL.
std::string id_liste(const std::vector<std::int64_t>& ids)
{
    std::string text = "(";
    for (std::size_t i = 0; i < ids.size(); ++i)
        text += (i ? ", " : "") + std::to_string(ids[i]);
    // Ids 4 and 7 give "(4, 7)"; the separator goes before every id but the first.
    return text + ")";
}

// Tests one UTF-16 unit; isSpace also accepts tabs and no-break spaces, so a pasted number still
// counts as one.
bool telefonzeichen(QChar c)
{
    return c.isDigit() || c.isSpace() || c == u'+' || c == u'/' || c == u'-' || c == u'(' || c == u')';
}

} // namespace

std::vector<std::string> suchbegriffe(const std::string& text)
{
    const QString t = u8(text).trimmed();
    std::vector<std::string> begriffe;
    if (t.isEmpty())
        return begriffe;
    // One letter anywhere sends the whole text to the word branch below. Here everything but the
    // digits is dropped and the groups join into a single term: "0151 234-56" becomes "015123456".
    if (std::all_of(t.begin(), t.end(), telefonzeichen)) {
        QString ziffern;
        for (const QChar c : t)
            if (c.isDigit())
                ziffern += c;
        // With fewer than three digits, as in "+49" or "--", the list stays empty, and
        // positionen_suchen then returns without a query.
        if (ziffern.size() >= 3)
            begriffe.push_back(utf8(ziffern));
        return begriffe;
    }
    // The length is taken in UTF-32 because QString::size() counts a character outside the basic
    // plane as two, while the trigram index counts whole characters. "Jo Meier" searches for
    // "Meier" alone; the short word is dropped rather than making the search fail.
    for (const QString& wort : t.simplified().split(u' ', Qt::SkipEmptyParts))
        if (wort.toStdU32String().size() >= 3)
            begriffe.push_back(utf8(wort));
    return begriffe;
}

// Two queries feed one map: the first adds up positions under the dealer the matcher returns, the
// second puts the documents into the same entries. A settlement with neither is absent from the
// result, so callers cannot expect an entry for each id they pass.
std::vector<AbrechnungsSumme> Datenbank::abrechnungs_summen(const std::vector<std::int64_t>& abrechnung_ids) const
{
    if (abrechnung_ids.empty())
        return {};
    SQLite::Database& db = verbindung();
    const Zuordner zuordner = this->zuordner();
    const std::string ids = id_liste(abrechnung_ids);
    // Key: settlement, dealer.
    std::map<std::pair<std::int64_t, std::int64_t>, AbrechnungsSumme> summen;
    // Creates a zeroed entry on first use, so either query may be the first to meet a pair.
    // References into a std::map stay valid when later entries are inserted.
    const auto summe = [&](std::int64_t aid, std::int64_t hid) -> AbrechnungsSumme& {
        AbrechnungsSumme& s = summen[{aid, hid}];
        s.abrechnung_id = aid;
        s.haendler_id = hid;
        return s;
    };
    // Grouped by what the matcher decides on: the customer's name only counts for Vodafone
    // (the capitals rule), so freenet positions fall into a handful of groups.
    SQLite::Statement q(
        db, "SELECT abrechnung_id, anbieter, coalesce(kennung, ''), "
            "CASE WHEN anbieter = 'vodafone' THEN coalesce(name, '') ELSE '' END, haendler_fest, "
            "CASE WHEN gutschrift_id IS NOT NULL THEN haendler_abgerechnet END, betrag_orig < 0, "
            "count(*), sum(betrag_orig), sum(betrag) FROM position WHERE abrechnung_id IN " + ids +
            " GROUP BY 1, 2, 3, 4, 5, 6, 7");
    // Several groups can lead to the same dealer, so the amounts are added, never assigned: two
    // identifiers of one dealer with 3 and 2 positions give positionen 5.
    while (q.executeStep()) {
        const std::int64_t aid = q.getColumn(0).getInt64();
        // The last argument is NULL unless the position carries a gutschrift_id, so
        // haendler_abgerechnet counts only while a document settles the position.
        const std::int64_t hid =
            zuordner.finde(q.getColumn(1).getString(), q.getColumn(2).getString(), q.getColumn(3).getString(),
                           ganzzahl_oder_null(q.getColumn(4)), ganzzahl_oder_null(q.getColumn(5)));
        AbrechnungsSumme& s = summe(aid, hid);
        const std::int64_t anzahl = q.getColumn(7).getInt64();
        const Cent provision = q.getColumn(8).getInt64();
        const Cent auszahlung = q.getColumn(9).getInt64();
        s.positionen += anzahl;
        s.provision += provision;
        s.auszahlung += auszahlung;
        // The sign is itself a grouping column, so a group lies wholly on one side. Cancellations
        // stay in the general totals as well: commissions of 500 and -200 give provision 300,
        // stornos 1 and storno_provision -200.
        if (q.getColumn(6).getInt() != 0) {
            s.stornos += anzahl;
            s.storno_provision += provision;
            s.storno_auszahlung += auszahlung;
        }
    }
    SQLite::Statement g(db, "SELECT abrechnung_id, haendler_id, count(*), sum(netto), sum(ust), sum(brutto) "
                            "FROM gutschrift WHERE art <> 'storno' AND storniert_durch IS NULL "
                            "AND abrechnung_id IN " + ids + " GROUP BY 1, 2");
    // Grouping by settlement and dealer yields one row per pair, so assigning is enough here. A
    // dealer with documents but no matching position gets an entry with positionen 0.
    while (g.executeStep()) {
        AbrechnungsSumme& s = summe(g.getColumn(0).getInt64(), g.getColumn(1).getInt64());
        s.belege = g.getColumn(2).getInt64();
        s.beleg_netto = g.getColumn(3).getInt64();
        s.beleg_ust = g.getColumn(4).getInt64();
        s.beleg_brutto = g.getColumn(5).getInt64();
    }
    std::vector<AbrechnungsSumme> liste;
    liste.reserve(summen.size());
    // The map's order carries over: by settlement id, then by dealer id.
    for (auto& [schluessel, s] : summen)
        liste.push_back(s);
    return liste;
}

std::vector<SuchTreffer> Datenbank::positionen_suchen(const std::string& text, std::size_t hoechstens) const
{
    const std::vector<std::string> begriffe = suchbegriffe(text);
    if (begriffe.empty() || hoechstens == 0)
        return {};
    // Each word a phrase of its own (inner quotes doubled), all of them to be found.
    std::string ausdruck;
    // Inside quotes FTS5 reads its operators, such as OR, * or -, as plain text. Phrases separated
    // by a blank must all match, though each may do so in a different column: the words meier and
    // 0151 become "meier" "0151".
    for (const std::string& b : begriffe) {
        std::string phrase;
        for (const char c : b)
            phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
        ausdruck += (ausdruck.empty() ? "\"" : " \"") + phrase + "\"";
    }
    SQLite::Database& db = verbindung();
    const Zuordner zuordner = this->zuordner();
    // The index yields the newest rows first by itself, so a word found in every position still
    // reads only `hoechstens` of them.
    SQLite::Statement q(
        db, "SELECT p.id, p.abrechnung_id, a.titel, a.leistung_von, p.reihenfolge, p.anbieter, "
            "coalesce(p.kennung, ''), coalesce(p.rufnummer, ''), coalesce(p.vorname, ''), coalesce(p.name, ''), "
            "coalesce(p.provisionsart, ''), coalesce(p.datum, ''), p.betrag_orig, p.betrag, p.haendler_fest, "
            "CASE WHEN p.gutschrift_id IS NOT NULL THEN p.haendler_abgerechnet END "
            "FROM (SELECT rowid AS id FROM position_suche WHERE position_suche MATCH ?1 "
            "      ORDER BY rowid DESC LIMIT ?2) t "
            "JOIN position p ON p.id = t.id JOIN abrechnung a ON a.id = p.abrechnung_id ORDER BY p.id DESC");
    // The limit applies inside the subselect, before the joins fetch the wide rows. The outer
    // ORDER BY is still needed, since a join does not promise to keep the subselect's order.
    q.bind(1, ausdruck);
    q.bind(2, static_cast<std::int64_t>(hoechstens));
    std::vector<SuchTreffer> treffer;
    while (q.executeStep()) {
        SuchTreffer& t = treffer.emplace_back();
        t.position_id = q.getColumn(0).getInt64();
        t.abrechnung_id = q.getColumn(1).getInt64();
        t.abrechnung_titel = q.getColumn(2).getString();
        // Read without coalesce in the query, so that an unknown service period stays nullopt
        // instead of turning into an empty text.
        if (!q.getColumn(3).isNull())
            t.leistung_von = q.getColumn(3).getString();
        t.reihenfolge = q.getColumn(4).getInt64();
        t.anbieter = q.getColumn(5).getString();
        t.kennung = q.getColumn(6).getString();
        t.rufnummer = q.getColumn(7).getString();
        t.vorname = q.getColumn(8).getString();
        t.name = q.getColumn(9).getString();
        t.provisionsart = q.getColumn(10).getString();
        t.datum = q.getColumn(11).getString();
        t.betrag_orig = q.getColumn(12).getInt64();
        t.betrag = q.getColumn(13).getInt64();
        // The dealer is worked out at search time with the same matcher and the same rule for
        // settled positions as in abrechnungs_summen, so a hit and the totals name the same
        // dealer. A change to the arguments in one place has to be made in the other.
        t.haendler_id = zuordner.finde(t.anbieter, t.kennung, t.name, ganzzahl_oder_null(q.getColumn(14)),
                                       ganzzahl_oder_null(q.getColumn(15)));
    }
    return treffer;
}

} // namespace vardelo
