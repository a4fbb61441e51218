// The contract a cancellation takes back (see ursprung.hpp).

#include "vardelo/db/ursprung.hpp"

#include <tuple>

#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "vardelo/db/intern.hpp"

namespace vardelo {

namespace {

// These four characters are what sets a word apart in ohne_wort; next to anything else, as in
// "stornogebühr", the word stays.
bool trenner(QChar c)
{
    return c == u' ' || c == u'-' || c == u':' || c == u'_';
}

// Without the word at the start or the end when a separator sets it apart; unchanged otherwise.
QString ohne_wort(const QString& art, const QString& wort)
{
    // The length test comes first because it keeps art[wort.size()] in range; a type that is just
    // the word itself comes back unchanged. "storno - provision" loses the word and the whole run
    // of separators and leaves "provision".
    if (art.size() > wort.size() && art.startsWith(wort) && trenner(art[wort.size()])) {
        qsizetype i = wort.size();
        while (i < art.size() && trenner(art[i]))
            ++i;
        return art.mid(i);
    }
    // The mirror case: in "provision storno" the character before the word, at index 9, is a
    // separator, and the cut there leaves "provision".
    if (art.size() > wort.size() && art.endsWith(wort) && trenner(art[art.size() - wort.size() - 1])) {
        qsizetype i = art.size() - wort.size();
        while (i > 0 && trenner(art[i - 1]))
            --i;
        return art.left(i);
    }
    return art;
}

// The more recent of two originals: the later contract date, settlement, row.
bool neuer(const Ursprung& a, const Ursprung& b)
{
    // Compared field by field, the id last, so two different rows never tie. An original without a
    // date carries an empty text and loses to any dated one.
    return std::tie(a.datum, a.abrechnung_id, a.reihenfolge, a.id) > std::tie(b.datum, b.abrechnung_id, b.reihenfolge, b.id);
}

} // namespace

// "0171/123-45 6" becomes "0171123456". It must drop the same three characters as rufnummer_sql,
// since keys from both are compared; others, such as a leading "+", stay.
std::string rufnummer_schluessel(std::string_view rufnummer)
{
    std::string aus;
    aus.reserve(rufnummer.size());
    for (const char c : rufnummer)
        if (c != ' ' && c != '/' && c != '-')
            aus += c;
    return aus;
}

std::string rufnummer_sql(std::string_view spalte)
{
    // Exactly the expression of ix_position_rufnummer, so that the index is used.
    return "replace(replace(replace(" + std::string(spalte) + ", ' ', ''), '/', ''), '-', '')";
}

// Folds case and runs of white space, and for a cancellation also strips the cancelling word, so
// that "Storno Provision" and an original's "provision" give the same key.
std::string art_schluessel(std::string_view provisionsart, bool storno)
{
    QString art = QString::fromUtf8(provisionsart.data(), static_cast<qsizetype>(provisionsart.size()))
                      .toCaseFolded()
                      .simplified();
    if (storno) {
        // The longer word first: "stornierung" also begins with "storno".
        for (const QString& wort : {QStringLiteral("stornierung"), QStringLiteral("storno")}) {
            const QString ohne = ohne_wort(art, wort);
            // A shorter text means a word was removed; the loop ends there, so at most one is
            // taken off.
            if (ohne.size() != art.size()) {
                art = ohne;
                break;
            }
        }
    }
    return art.toStdString();
}

// Loads the candidates for all given numbers up front; waehlen then works from memory and sees no
// later change to the database.
Ursprungssuche::Ursprungssuche(SQLite::Database& db, const Zuordner& zuordner,
                               const std::vector<std::string_view>& rufnummern)
{
    nlohmann::json liste = nlohmann::json::array();
    {
        std::unordered_map<std::string, bool> gesehen;
        for (const std::string_view r : rufnummern) {
            std::string schluessel = rufnummer_schluessel(r);
            // Empty keys are left out, so a position without a number finds no original; emplace
            // reports true just for the first of several equal keys.
            if (!schluessel.empty() && gesehen.emplace(schluessel, true).second)
                liste.push_back(std::move(schluessel));
        }
    }
    if (liste.empty())
        return;
    {
        SQLite::Statement q(db, "SELECT id, leistung_von FROM abrechnung");
        while (q.executeStep())
            leistung_von_.emplace(q.getColumn(0).getInt64(), q.getColumn(1).isNull()
                                                                 ? std::nullopt
                                                                 : std::optional(q.getColumn(1).getString()));
    }
    // The phone numbers go in as one JSON array: one query over the index, however many.
    const std::string nummer = rufnummer_sql("o.rufnummer");
    // INDEXED BY makes SQLite refuse the statement if the index cannot serve it. The amount paid
    // is the one in the credit note if there is one, else the position's present one. betrag_orig
    // > 0 also keeps the divisor in nach_ursprung from being zero.
    SQLite::Statement q(db, "SELECT o.id, o.abrechnung_id, o.anbieter, " + nummer +
                                ", o.provisionsart, coalesce(o.datum, ''), o.reihenfolge, o.betrag_orig, "
                                "coalesce(gp.betrag, o.betrag), o.prozent, o.manuell, o.kennung, o.name, "
                                "o.haendler_fest, o.haendler_abgerechnet FROM position o INDEXED BY ix_position_rufnummer "
                                "LEFT JOIN gutschrift_position gp ON gp.gutschrift_id = o.gutschrift_id "
                                "AND gp.position_id = o.id "
                                "WHERE o.betrag_orig > 0 AND " +
                                nummer + " IN (SELECT value FROM json_each(?))");
    // With the replace handler, invalid UTF-8 in a number becomes a substitute character; the
    // default would throw.
    q.bind(1, liste.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    while (q.executeStep()) {
        Ursprung u;
        u.id = q.getColumn(0).getInt64();
        u.abrechnung_id = q.getColumn(1).getInt64();
        u.anbieter = q.getColumn(2).getString();
        u.art = art_schluessel(q.getColumn(4).getString(), false);
        u.datum = q.getColumn(5).getString();
        u.reihenfolge = q.getColumn(6).getInt64();
        u.betrag_orig = q.getColumn(7).getInt64();
        u.ausgezahlt = q.getColumn(8).getInt64();
        u.prozent = real_oder_null(q.getColumn(9));
        u.manuell = manuell_aus(q.getColumn(10).getInt(), u.prozent.has_value());
        u.haendler_id = zuordner.finde(u.anbieter, q.getColumn(11).getString(), q.getColumn(12).getString(),
                                       ganzzahl_oder_null(q.getColumn(13)), ganzzahl_oder_null(q.getColumn(14)));
        // The index is taken before the push, so it is the place the new entry gets; unlike a
        // pointer, it stays valid when the vector grows.
        je_rufnummer_[q.getColumn(3).getString()].push_back(ursprunge_.size());
        ursprunge_.push_back(std::move(u));
    }
}

// Orders settlements by start of period, then id: with equal starts, 4 comes before 7. If either
// start is missing, the ids alone decide.
bool Ursprungssuche::frueher_oder_gleich(std::int64_t kandidat, std::int64_t storno) const
{
    if (kandidat == storno)
        return true;
    const auto k = leistung_von_.find(kandidat);
    const auto s = leistung_von_.find(storno);
    if (k != leistung_von_.end() && s != leistung_von_.end() && k->second && s->second)
        return std::tie(*k->second, kandidat) < std::tie(*s->second, storno);
    return kandidat < storno;
}

// The result points into ursprunge_, so it must not outlive this object.
Ursprungssuche::Wahl Ursprungssuche::waehlen(const StornoMerkmale& s, std::optional<std::int64_t> bisher) const
{
    // Without this, a cancellation with dealer 0 would match originals that have 0 as well.
    if (s.haendler_id == 0)
        return {};
    const auto eintraege = je_rufnummer_.find(rufnummer_schluessel(s.rufnummer));
    if (eintraege == je_rufnummer_.end())
        return {};
    const std::string art = art_schluessel(s.provisionsart, true);
    Wahl wahl;
    const Ursprung* gemerkt = nullptr;
    for (const std::size_t i : eintraege->second) {
        const Ursprung& u = ursprunge_[i];
        if (u.anbieter != s.anbieter || u.haendler_id != s.haendler_id || u.art != art ||
            !frueher_oder_gleich(u.abrechnung_id, s.abrechnung_id))
            continue;
        // Counts every match, even when the earlier choice wins below, so the caller can tell a
        // single candidate from several.
        ++wahl.kandidaten;
        if (bisher && u.id == *bisher)
            gemerkt = &u;
        if (!wahl.ursprung || neuer(u, *wahl.ursprung))
            wahl.ursprung = &u;
    }
    // The earlier choice holds over a newer original, but just while it still meets all the
    // conditions above.
    if (gemerkt)
        wahl.ursprung = gemerkt;
    return wahl;
}

StornoAuszahlung nach_ursprung(Cent betrag_orig, const Ursprung& u)
{
    StornoAuszahlung a;
    a.betrag = apply_ratio(u.ausgezahlt, betrag_orig, u.betrag_orig);
    // A percentage stored beside an amount set by hand is passed over; the rate then comes from
    // the amounts, 3000 paid of 4000 giving 75.0.
    a.prozent = u.manuell != Manuell::Betrag && u.prozent
                    ? *u.prozent
                    : 100.0 * static_cast<double>(u.ausgezahlt) / static_cast<double>(u.betrag_orig);
    return a;
}

} // namespace vardelo
