// Settlements and their imported files in the database.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/intern.hpp"
#include "vardelo/db/transaktion.hpp"
#include "vardelo/stammdaten_pruefen.hpp"

namespace vardelo {

namespace {

// Reads columns 0 to 6 by position, so every SELECT passed in here has to begin with id, titel,
// erstellt, geaendert, notiz, leistung_von and leistung_bis in that order. Further columns go
// behind them, as abrechnungen() does with 7 and 8.
void abrechnung_aus(SQLite::Statement& q, AbrechnungZeile& a)
{
    a.id = q.getColumn(0).getInt64();
    a.titel = q.getColumn(1).getString();
    a.erstellt = q.getColumn(2).getString();
    a.geaendert = q.getColumn(3).getString();
    a.notiz = q.getColumn(4).getString();
    // A NULL date leaves the member as the caller's fresh row has it. Reading it with getString()
    // would turn a missing date into an empty text.
    if (!q.getColumn(5).isNull())
        a.leistung_von = q.getColumn(5).getString();
    if (!q.getColumn(6).isNull())
        a.leistung_bis = q.getColumn(6).getString();
}

// Runs one writing statement with the given parameters as its own transaction, or inside the
// step being recorded.
template <typename... Werte>
void schreiben(SQLite::Database& db, bool im_schritt, const char* sql, const Werte&... werte)
{
    Transaktion t(db, im_schritt);
    SQLite::Statement q(db, sql);
    // The fold over the comma operator binds from left to right, so the arguments must follow the
    // order of the question marks: for titel, _now(), id the title becomes parameter 1, the time 2
    // and the id 3.
    int i = 0;
    (q.bind(++i, werte), ...);
    q.exec();
    // Reached only when binding and execution went through; an exception from either leaves the
    // function before the commit.
    t.commit();
}

} // namespace

std::int64_t Datenbank::abrechnung_neu(const std::string& titel)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db);
    // ?2 stands twice in the values, so one call of _now() fills both erstellt and geaendert and a
    // new settlement starts with two equal times.
    SQLite::Statement q(db, "INSERT INTO abrechnung (titel, erstellt, geaendert, notiz) "
                            "VALUES (?1, ?2, ?2, '')");
    q.bind(1, titel);
    q.bind(2, _now());
    q.exec();
    // SQLite keeps this id per connection and the next insert replaces it, so it is fetched right
    // after the statement.
    const std::int64_t id = db.getLastInsertRowid();
    t.commit();
    return id;
}

std::vector<AbrechnungUebersicht> Datenbank::abrechnungen() const
{
    // Equal change times come newest first, so that a settlement created in the same second
    // as another still opens first.
    SQLite::Statement q(verbindung(),
                        "SELECT a.id, a.titel, a.erstellt, a.geaendert, a.notiz, a.leistung_von, a.leistung_bis, "
                        "(SELECT count(*) FROM position p WHERE p.abrechnung_id = a.id), "
                        "(SELECT group_concat(d.dateiname, ', ') FROM abrechnung_datei d "
                        "WHERE d.abrechnung_id = a.id) "
                        "FROM abrechnung a ORDER BY a.geaendert DESC, a.id DESC");
    std::vector<AbrechnungUebersicht> liste;
    while (q.executeStep()) {
        AbrechnungUebersicht a;
        abrechnung_aus(q, a);
        // Count and file names come from subqueries of their own. Joining both tables instead
        // would pair every position with every file: 3 positions and 2 files would count as 6.
        a.anzahl = q.getColumn(7).getInt64();
        // group_concat gives NULL, not an empty text, for a settlement without files, while the
        // count before it is then 0.
        if (!q.getColumn(8).isNull())
            a.dateien = q.getColumn(8).getString();
        liste.push_back(std::move(a));
    }
    return liste;
}

std::optional<AbrechnungZeile> Datenbank::abrechnung(std::int64_t id) const
{
    SQLite::Statement q(verbindung(), "SELECT id, titel, erstellt, geaendert, notiz, leistung_von, leistung_bis "
                                      "FROM abrechnung WHERE id = ?");
    q.bind(1, id);
    if (!q.executeStep())
        return std::nullopt;
    AbrechnungZeile a;
    abrechnung_aus(q, a);
    return a;
}

void Datenbank::abrechnung_umbenennen(std::int64_t id, const std::string& titel)
{
    // With false the change gets a transaction of its own, unlike touch(), which passes on whether
    // a step is being recorded. An unknown id matches no row and raises no error.
    schreiben(verbindung(), false, "UPDATE abrechnung SET titel = ?, geaendert = ? WHERE id = ?", titel,
              _now(), id);
}

void Datenbank::leistungszeitraum_setzen(std::int64_t id, const std::optional<std::string>& von,
                                         const std::optional<std::string>& bis)
{
    // Runs before the transaction is opened, so a period refused with an exception has touched
    // nothing.
    leistungszeitraum_pruefen(von, bis);
    SQLite::Database& db = verbindung();
    Transaktion t(db);
    SQLite::Statement q(db, "UPDATE abrechnung SET leistung_von = ?, leistung_bis = ?, geaendert = ? WHERE id = ?");
    // bind() with an index alone binds NULL, which abrechnung_aus() reads back as no date. Two
    // empty optionals therefore clear the period.
    const auto binden = [&](int i, const std::optional<std::string>& datum) {
        if (datum)
            q.bind(i, *datum);
        else
            q.bind(i);
    };
    binden(1, von);
    binden(2, bis);
    q.bind(3, _now());
    q.bind(4, id);
    q.exec();
    t.commit();
}

void Datenbank::abrechnung_loeschen(std::int64_t id)
{
    // Files, positions and steps go with it through the foreign keys; removed files by hand.
    SQLite::Database& db = verbindung();
    // Opened ahead of the check for documents, so check and deletions belong to one transaction
    // and a refusal leaves it without a commit.
    Transaktion t(db);
    // Its issued documents are kept for good, and with them the settlement.
    {
        // The inner join yields no row for a settlement without documents, so a row found means a
        // count of at least 1. That leaves two wordings: 1 gives the singular sentence, 3 gives
        // "wurden 3 Belege ausgestellt".
        SQLite::Statement q(db, "SELECT a.titel, count(g.id) FROM abrechnung a JOIN gutschrift g "
                                "ON g.abrechnung_id = a.id WHERE a.id = ? GROUP BY a.id");
        q.bind(1, id);
        if (q.executeStep())
            throw PositionAbgerechnet(fmt::format(
                "Die Abrechnung „{}“ kann nicht gelöscht werden: zu ihr {}.", q.getColumn(0).getString(),
                q.getColumn(1).getInt64() == 1
                    ? std::string("wurde ein Beleg ausgestellt, der aufbewahrt werden muss")
                    : fmt::format("wurden {} Belege ausgestellt, die aufbewahrt werden müssen",
                                  q.getColumn(1).getInt64())));
    }
    for (const char* sql : {"DELETE FROM position_entfernt WHERE abrechnung_id = ?",
                            "DELETE FROM datei_entfernt WHERE abrechnung_id = ?", "DELETE FROM abrechnung WHERE id = ?"}) {
        SQLite::Statement q(db, sql);
        q.bind(1, id);
        q.exec();
    }
    t.commit();
}

void Datenbank::touch(std::int64_t id)
{
    schreiben(verbindung(), im_schritt(), "UPDATE abrechnung SET geaendert = ? WHERE id = ?", _now(), id);
}

std::vector<DateiZeile> Datenbank::dateien(std::int64_t abrechnung_id) const
{
    SQLite::Statement q(verbindung(),
                        "SELECT id, abrechnung_id, dateiname, sha256, format, importiert, anzahl, wiederholung "
                        "FROM abrechnung_datei WHERE abrechnung_id = ? ORDER BY id");
    q.bind(1, abrechnung_id);
    std::vector<DateiZeile> liste;
    while (q.executeStep()) {
        DateiZeile d;
        d.id = q.getColumn(0).getInt64();
        d.abrechnung_id = q.getColumn(1).getInt64();
        d.dateiname = q.getColumn(2).getString();
        d.sha256 = q.getColumn(3).getString();
        d.format = q.getColumn(4).getString();
        d.importiert = q.getColumn(5).getString();
        d.anzahl = q.getColumn(6).getInt64();
        if (!q.getColumn(7).isNull())
            d.wiederholung = q.getColumn(7).getString();
        liste.push_back(std::move(d));
    }
    return liste;
}

std::vector<std::string> Datenbank::datei_schon_importiert(const std::string& sha256) const
{
    // One title per matching file row, in the order of the file ids: a settlement holding the same
    // content twice appears twice. An empty list means the checksum is unknown.
    SQLite::Statement q(verbindung(), "SELECT a.titel FROM abrechnung_datei d "
                                      "JOIN abrechnung a ON a.id = d.abrechnung_id "
                                      "WHERE d.sha256 = ? ORDER BY d.id");
    q.bind(1, sha256);
    std::vector<std::string> titel;
    while (q.executeStep())
        titel.push_back(q.getColumn(0).getString());
    return titel;
}

void Datenbank::datei_entfernen(std::int64_t datei_id)
{
    SQLite::Database& db = verbindung();
    std::int64_t abrechnung_id = 0;
    std::string name;
    {
        // Looked up before the step begins: an unknown id returns without recording one, and the
        // name is needed for the step's title and for the refusal below.
        SQLite::Statement q(db, "SELECT abrechnung_id, dateiname FROM abrechnung_datei WHERE id = ?");
        q.bind(1, datei_id);
        if (!q.executeStep())
            return;
        abrechnung_id = q.getColumn(0).getInt64();
        name = q.getColumn(1).getString();
    }
    // Its own undo step: the file and its positions wait among the removed rows, so that
    // Strg+Z brings them back as they were.
    SchrittAufnahme schritt(*this, abrechnung_id, SchrittArt::Datei, "Datei entfernt: " + name);
    // Positions an issued document has settled stay, and so does their file.
    {
        // Collects every settled position instead of stopping at the first, because the error is
        // built from the whole list. Throwing here skips both the move and the closing of the
        // step.
        std::vector<std::int64_t> abgerechnete;
        SQLite::Statement q(db, "SELECT id FROM position WHERE abrechnung_id = ? AND datei_id = ? "
                                "AND gutschrift_id IS NOT NULL ORDER BY reihenfolge");
        q.bind(1, abrechnung_id);
        q.bind(2, datei_id);
        while (q.executeStep())
            abgerechnete.push_back(q.getColumn(0).getInt64());
        if (!abgerechnete.empty())
            throw abgerechnet_fehler(db, abgerechnete, Sperranlass::Datei, name);
    }
    datei_verschieben(db, datei_id, true);
    // Notes which file moved and in which direction, for file 7 {"id":7,"entfernt":true}. The flag
    // has to agree with the true passed to datei_verschieben().
    schritt_daten("datei", nlohmann::ordered_json{{"id", datei_id}, {"entfernt", true}}.dump());
    // Comes last, once the rows are moved and the step's data is set; an exception before it
    // leaves the step unclosed.
    schritt.abschliessen();
}

} // namespace vardelo
