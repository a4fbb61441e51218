// Issued documents in the database: issuing and cancelling in the transaction that draws the
// number, the list of documents with their files, what is settled, and the refusal of writes to
// settled positions.

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <QDate>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/intern.hpp"
#include "vardelo/db/transaktion.hpp"
#include "vardelo/fehler.hpp"

namespace vardelo {

namespace {

// The keys of column gutschrift.art, in the order of DokumentArt.
constexpr const char* ART_SCHLUESSEL[] = {"gutschrift", "storno", "rechnung"};

// The enum value is the index itself, so DokumentArt and the table must keep the same order and
// length. A kind inserted in the middle of one alone would store documents under another kind's
// key.
const char* art_schluessel(DokumentArt art) { return ART_SCHLUESSEL[static_cast<int>(art)]; }

// Reverses art_schluessel. A key that is neither of the two tested, "gutschrift" included, reads
// as Gutschrift, so a kind added to the table needs its own branch here too.
DokumentArt art_aus(const std::string& schluessel)
{
    if (schluessel == "storno")
        return DokumentArt::Storno;
    if (schluessel == "rechnung")
        return DokumentArt::Rechnung;
    return DokumentArt::Gutschrift;
}

// "2027-01-03" -> "03.01.2027"; anything else as it is.
std::string tt_mm_jjjj(const std::string& iso)
{
    // Only the length and the two hyphens are tested, not the digits. An empty string fails the
    // length test and comes back empty.
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-')
        return iso;
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

// The date of a document as a QDate; refused unless it is an ISO date.
QDate datum_pruefen(const std::string& datum)
{
    // Qt also reads an ISO date that is followed by more text, such as a time, so the length is
    // tested besides isValid. The text itself is what gets stored, and the year filter in
    // gutschriften takes its first four characters, so the form has to be exact.
    const QDate d = QDate::fromString(QString::fromStdString(datum), Qt::ISODate);
    if (!d.isValid() || datum.size() != 10)
        throw UngueltigerWert(
            fmt::format("Das Ausstellungsdatum „{}“ ist kein Datum der Form JJJJ-MM-TT.", datum));
    return d;
}

// NULL and empty text become the same here. Where the difference matters, as for the service
// period, text_oder_null is used.
std::string text_oder_leer(const SQLite::Column& c) { return c.isNull() ? std::string() : c.getString(); }

std::optional<std::string> text_oder_null(const SQLite::Column& c)
{
    if (c.isNull())
        return std::nullopt;
    return c.getString();
}

// The one place where a document's name is put together, used by both record types and, through
// them, by the error messages. An empty date drops the "vom" part, and a Storno without a number
// dated 2027-01-03 gives "Storno vom 03.01.2027".
std::string bezeichnung_von(DokumentArt art, const std::string& nummer, const std::string& datum)
{
    const std::string vom = datum.empty() ? std::string() : " vom " + tt_mm_jjjj(datum);
    switch (art) {
    case DokumentArt::Gutschrift:
        return "Gutschrift " + nummer + vom;
    case DokumentArt::Storno:
        return (nummer.empty() ? std::string("Storno") : "Storno " + nummer) + vom;
    case DokumentArt::Rechnung:
        // Leaves the switch for the return at the end, where the number is not printed: a Rechnung
        // gets none when it is issued.
        break;
    }
    return "Abrechnung" + vom;
}

// zeile_aus reads these columns by index, 0 to 22, so a column added or moved here has to be added
// or moved there. The LEFT JOINs keep a document in the list when it has no counterpart or its
// settlement or dealer row is gone. z is the document this one cancels, d the one that cancels it.
// Callers append their own WHERE, hence the trailing blank.
constexpr const char* ZEILE_SQL =
    "SELECT g.id, g.art, g.nummer, g.ausgestellt, g.erstellt, g.abrechnung_id, a.titel, g.haendler_id, h.name, "
    "g.leistung_von, g.leistung_bis, g.netto, g.satz, g.ust, g.brutto, g.aussteller_json, g.empfaenger_json, "
    "(SELECT count(*) FROM gutschrift_position gp WHERE gp.gutschrift_id = g.id), g.storno_zu, z.nummer, "
    "z.ausgestellt, g.storniert_durch, d.nummer FROM gutschrift g LEFT JOIN abrechnung a ON a.id = g.abrechnung_id "
    "LEFT JOIN haendler h ON h.id = g.haendler_id LEFT JOIN gutschrift z ON z.id = g.storno_zu "
    "LEFT JOIN gutschrift d ON d.id = g.storniert_durch ";

// Needs a statement built on ZEILE_SQL that already stands on a row; it does not step.
GutschriftZeile zeile_aus(SQLite::Statement& q)
{
    GutschriftZeile g;
    g.id = q.getColumn(0).getInt64();
    g.art = art_aus(q.getColumn(1).getString());
    g.nummer = text_oder_leer(q.getColumn(2));
    g.ausgestellt = q.getColumn(3).getString();
    g.erstellt = q.getColumn(4).getString();
    g.abrechnung_id = q.getColumn(5).getInt64();
    g.abrechnung_titel = text_oder_leer(q.getColumn(6));
    g.haendler_id = q.getColumn(7).getInt64();
    g.haendler_name = text_oder_leer(q.getColumn(8));
    g.leistung_von = text_oder_null(q.getColumn(9));
    g.leistung_bis = text_oder_null(q.getColumn(10));
    g.netto = q.getColumn(11).getInt64();
    g.satz = q.getColumn(12).getDouble();
    g.ust = q.getColumn(13).getInt64();
    g.brutto = q.getColumn(14).getInt64();
    g.aussteller_json = q.getColumn(15).getString();
    g.empfaenger_json = q.getColumn(16).getString();
    g.positionen = q.getColumn(17).getInt64();
    // This pair of ids holds the link between a document and its cancellation: storno_zu is set on
    // the Storno, storniert_durch on the document it cancels. Both are empty for a valid document.
    g.storno_zu = ganzzahl_oder_null(q.getColumn(18));
    g.storno_zu_nummer = text_oder_leer(q.getColumn(19));
    g.storno_zu_datum = text_oder_leer(q.getColumn(20));
    g.storniert_durch = ganzzahl_oder_null(q.getColumn(21));
    g.storniert_durch_nummer = text_oder_leer(q.getColumn(22));
    return g;
}

// Stores the document row and its files; returns its id.
std::int64_t dokument_einfuegen(SQLite::Database& db, std::optional<std::int64_t> id_vorgabe, DokumentArt art,
                                const std::string& nummer,
                                std::optional<std::int64_t> storno_zu, const std::string& datum,
                                const AbrechnungZeile& abrechnung, std::int64_t haendler_id,
                                const std::optional<std::string>& von, const std::optional<std::string>& bis,
                                const GutschriftInhalt& inhalt)
{
    // The parameters are numbered because id stands last, as ?16. Issuing passes an id, since its
    // position rows already refer to it; cancelling passes none and uses the id returned from
    // here.
    SQLite::Statement q(db, "INSERT INTO gutschrift (nummer, art, storno_zu, ausgestellt, erstellt, abrechnung_id, "
                            "haendler_id, leistung_von, leistung_bis, netto, satz, ust, brutto, aussteller_json, "
                            "empfaenger_json, id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                            "?15, ?16)");
    // bind with an index alone binds NULL. A document without a number is stored with NULL, which
    // text_oder_leer turns back into an empty string on reading.
    if (nummer.empty())
        q.bind(1);
    else
        q.bind(1, nummer);
    q.bind(2, art_schluessel(art));
    binden(q, 3, storno_zu);
    q.bind(4, datum);
    q.bind(5, Datenbank::_now());
    q.bind(6, abrechnung.id);
    q.bind(7, haendler_id);
    binden(q, 8, von);
    binden(q, 9, bis);
    q.bind(10, inhalt.netto);
    q.bind(11, inhalt.satz);
    q.bind(12, inhalt.ust);
    q.bind(13, inhalt.brutto);
    q.bind(14, inhalt.aussteller_json);
    q.bind(15, inhalt.empfaenger_json);
    binden(q, 16, id_vorgabe);
    q.exec();
    // Taken before the files are inserted, because a later insert on the same connection can
    // change the last row id.
    const std::int64_t id = db.getLastInsertRowid();

    SQLite::Statement datei(db, "INSERT INTO gutschrift_dokument (gutschrift_id, art, dateiname, bytes) "
                                "VALUES (?, ?, ?, ?)");
    for (const Dokument& d : inhalt.dokumente) {
        // A statement that has been stepped must be reset before it takes new values. The four
        // bindings are all replaced in each round, so nothing of the previous file stays behind.
        datei.reset();
        datei.bind(1, id);
        datei.bind(2, d.art);
        datei.bind(3, d.dateiname);
        // Bound as a blob with its length, so zero bytes inside a file do not end it early.
        datei.bind(4, d.bytes.data(), static_cast<int>(d.bytes.size()));
        datei.exec();
    }
    return id;
}

// Refuses a content that is not what the document must state, before anything of it is written.
void inhalt_pruefen(const GutschriftEntwurf& e, const GutschriftInhalt& inhalt)
{
    // The common start of the refusals below. Both callers run this inside their transaction, so a
    // throw here also takes back the number drawn for the draft.
    const std::string wer = fmt::format("Der Beleg für „{}“ wurde nicht gespeichert: ", e.haendler.name);
    // Only gutschrift_stornieren sets original, so its presence selects the rule: a cancellation
    // is measured against the document it cancels, an issued document against its positions.
    if (e.original) {
        const GutschriftZeile& o = *e.original;
        // With 10000 net, 1900 tax and 11900 gross in the original, the cancellation must carry
        // -10000, -1900 and -11900 at the same rate. The rate is compared exactly, so it has to be
        // carried over from the original and not computed anew.
        if (inhalt.netto != -o.netto || inhalt.ust != -o.ust || inhalt.brutto != -o.brutto || inhalt.satz != o.satz)
            throw UngueltigerWert(wer + "die Beträge der Stornierung sind nicht die der Gutschrift mit umgekehrtem "
                                        "Vorzeichen.");
    } else {
        // The payouts are whole cents, so the sum is exact and the comparison needs no tolerance:
        // 1250 + 300 - 50 must give a net of exactly 1500.
        Cent summe = 0;
        for (const PositionsZeile& p : e.positionen)
            summe += p.betrag;
        if (inhalt.netto != summe)
            throw UngueltigerWert(wer + fmt::format("der Nettobetrag {} ist nicht die Summe der Auszahlungen {}.",
                                                    vardelo::fmt(inhalt.netto), vardelo::fmt(summe)));
        // Together with the gross test below, this makes a Rechnung's gross equal to its net.
        if (e.art == DokumentArt::Rechnung && (inhalt.ust != 0 || inhalt.satz != 0))
            throw UngueltigerWert(wer + "eine Abrechnung ohne Gutschriftverfahren weist keine Umsatzsteuer aus.");
    }
    if (inhalt.brutto != inhalt.netto + inhalt.ust)
        throw UngueltigerWert(wer + "der Bruttobetrag ist nicht netto zuzüglich Umsatzsteuer.");
    // Collects the kinds of file seen so far. An insert that reports false means a second file of
    // the same kind, which is refused like an empty one.
    std::set<std::string> arten;
    for (const Dokument& d : inhalt.dokumente) {
        if (d.art.empty() || d.bytes.empty() || d.dateiname.empty() || !arten.insert(d.art).second)
            throw UngueltigerWert(wer + "eine seiner Dateien ist leer, ohne Namen oder doppelt.");
    }
    // A document of ours is nothing without its file; only the cancellation of a dealer's own
    // invoice, which has no number of ours, may go without one.
    if (inhalt.dokumente.empty() && !(e.art == DokumentArt::Storno && e.nummer.empty()))
        throw UngueltigerWert(wer + "er hat keine Datei.");
}

// The settlement's open positions of the drafts' dealers (platz: dealer id → draft), each
// dealer's in the settlement's order, with the fields a document prints: the statement's fields
// but imei, geraet, netz, dienst, aktionscode and quelle, and without the row as read.  Read
// column by column from SQLite's buffers, the open ones only, in the order of the settlement's
// index: this is the read of the whole settlement that issuing waits for.
void offene_lesen(SQLite::Database& db, const Zuordner& zuordner, std::int64_t abrechnung_id,
                  const std::unordered_map<std::int64_t, std::size_t>& platz, std::vector<GutschriftEntwurf>& entwuerfe)
{
    // Stays NULL when preparing fails, so there is nothing to finalize on that path. After success
    // the unique_ptr below owns the statement and finalizes it even when the matcher or a growing
    // vector throws.
    sqlite3_stmt* roh = nullptr;
    if (sqlite3_prepare_v2(db.getHandle(),
                           "SELECT id, datei_id, reihenfolge, anbieter, zeitraum, provisionsart, kennung, datum, "
                           "rufnummer, vorname, name, tarif, betrag_orig, betrag, prozent, manuell, haendler_fest "
                           "FROM position WHERE abrechnung_id = ? AND gutschrift_id IS NULL",
                           -1, &roh, nullptr) != SQLITE_OK)
        throw SQLite::Exception(db.getHandle());
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> q(roh, sqlite3_finalize);
    sqlite3_bind_int64(roh, 1, abrechnung_id);
    // The view points into SQLite's own buffer and holds only until the next step, so a field kept
    // beyond the row has to be copied, as the assignments to the strings of p do. NULL gives an
    // empty view.
    const auto text = [&](int spalte) {
        const auto* z = reinterpret_cast<const char*>(sqlite3_column_text(roh, spalte));
        return z ? std::string_view(z, static_cast<std::size_t>(sqlite3_column_bytes(roh, spalte))) : std::string_view();
    };
    // The type is asked first because sqlite3_column_int64 returns 0 for NULL, which could not be
    // told from a stored 0.
    const auto zahl_oder_null = [&](int spalte) -> std::optional<std::int64_t> {
        if (sqlite3_column_type(roh, spalte) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_int64(roh, spalte);
    };
    int rc;
    while ((rc = sqlite3_step(roh)) == SQLITE_ROW) {
        const std::optional<std::int64_t> fest = zahl_oder_null(16);
        // An open position carries no settled dealer; whose it is follows from provider,
        // identifier, name and the fixed dealer as the matcher judges them now. Rows of dealers
        // without a draft are skipped before their fields are copied.
        const std::int64_t haendler_id = zuordner.finde(text(3), text(6), text(10), fest);
        const auto it = platz.find(haendler_id);
        if (it == platz.end())
            continue;
        // The reference holds only until the same vector grows again, so it must not be kept
        // beyond this round.
        PositionsZeile& p = entwuerfe[it->second].positionen.emplace_back();
        p.id = sqlite3_column_int64(roh, 0);
        p.abrechnung_id = abrechnung_id;
        p.datei_id = zahl_oder_null(1);
        p.reihenfolge = sqlite3_column_int64(roh, 2);
        p.anbieter = text(3);
        p.zeitraum = text(4);
        p.provisionsart = text(5);
        p.kennung = text(6);
        p.datum = text(7);
        p.rufnummer = text(8);
        p.vorname = text(9);
        p.name = text(10);
        p.tarif = text(11);
        p.betrag_orig = sqlite3_column_int64(roh, 12);
        p.betrag = sqlite3_column_int64(roh, 13);
        // prozent stays unset for NULL. It has to be filled before manuell_aus below, which is
        // told whether a percentage exists.
        if (sqlite3_column_type(roh, 14) != SQLITE_NULL)
            p.prozent = sqlite3_column_double(roh, 14);
        p.manuell = manuell_aus(sqlite3_column_int(roh, 15), p.prozent.has_value());
        p.haendler_fest = fest;
        p.haendler_id = haendler_id;
    }
    // The loop ends on any result but a row, and only SQLITE_DONE means that the rows were read to
    // the end. Without this test, a read that broke off would yield documents with positions
    // missing and a net too small.
    if (rc != SQLITE_DONE)
        throw SQLite::Exception(db.getHandle(), rc);
    // The index gives them by id; the settlement's order is by running number.
    const auto vorher = [](const PositionsZeile& a, const PositionsZeile& b) {
        // The id settles equal running numbers, so the order is the same on each run. Positions
        // given as (3, id 12), (1, id 40), (3, id 9) come out with the ids 40, 9, 12.
        return a.reihenfolge != b.reihenfolge ? a.reihenfolge < b.reihenfolge : a.id < b.id;
    };
    // Each draft is tested first, so one whose rows already arrived in order costs a single pass
    // and no sort.
    for (GutschriftEntwurf& e : entwuerfe)
        if (!std::is_sorted(e.positionen.begin(), e.positionen.end(), vorher))
            std::sort(e.positionen.begin(), e.positionen.end(), vorher);
}

// The rows of the documents' positions with their payouts, and the positions marked as settled
// for the documents' dealers; the documents get the ids erste_id, erste_id + 1, … in order.
void positionen_abrechnen(SQLite::Database& db, const std::vector<GutschriftEntwurf>& entwuerfe, std::int64_t erste_id)
{
    // A row per position through the C interface (a hundred thousand of them), then the
    // positions marked in one statement from those rows.
    sqlite3_stmt* roh = nullptr;
    // Prepared once and reused for the positions of every draft; only the three bound values
    // change.
    if (sqlite3_prepare_v2(db.getHandle(), "INSERT INTO gutschrift_position (gutschrift_id, position_id, betrag) "
                           "VALUES (?, ?, ?)", -1, &roh, nullptr) != SQLITE_OK)
        throw SQLite::Exception(db.getHandle());
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> zeile(roh, sqlite3_finalize);
    SQLite::Statement markieren(db, "UPDATE position SET gutschrift_id = ?1, haendler_abgerechnet = ?2 "
                                    "WHERE id IN (SELECT position_id FROM gutschrift_position WHERE gutschrift_id = ?1) "
                                    "AND gutschrift_id IS NULL");
    // The id comes from the draft's place alone: with erste_id 41, three drafts become 41, 42 and
    // 43. gutschriften_ausstellen uses the same sum when it inserts the documents, so the order of
    // entwuerfe must not change in between.
    for (std::size_t i = 0; i < entwuerfe.size(); ++i) {
        const std::int64_t id = erste_id + static_cast<std::int64_t>(i);
        for (const PositionsZeile& p : entwuerfe[i].positionen) {
            sqlite3_bind_int64(roh, 1, id);
            sqlite3_bind_int64(roh, 2, p.id);
            // The payout is fixed here as issued. gutschrift_positionen later reads it from this
            // row and not from the position, whose own amount may have changed since a
            // cancellation.
            sqlite3_bind_int64(roh, 3, p.betrag);
            const int rc = sqlite3_step(roh);
            // Reset before the result is judged, since SQLite refuses new bindings on a statement
            // that was stepped and not reset. rc keeps the outcome of the step.
            sqlite3_reset(roh);
            if (rc != SQLITE_DONE)
                throw SQLite::Exception(db.getHandle(), rc);
        }
        markieren.reset();
        // ?1 occurs twice in the statement, as the new value and in the subquery, and this one
        // binding serves both.
        markieren.bind(1, id);
        markieren.bind(2, entwuerfe[i].haendler.id);
        // exec returns the number of rows changed. A position that already belongs to a document
        // fails the IS NULL condition and is not counted: with five positions, one of them marked
        // for an earlier draft, it returns 4 and the run stops.
        if (markieren.exec() != static_cast<int>(entwuerfe[i].positionen.size()))
            throw std::logic_error("Eine Position wurde zweimal abgerechnet.");
    }
}

// Names a position for a message: first name and name joined by a blank, then the phone number
// after a comma. Empty parts take their separator with them, and the kind of commission stands in
// only when all three are empty.
std::string position_text(const std::string& vorname, const std::string& name, const std::string& rufnummer,
                          const std::string& provisionsart)
{
    std::string kunde = vorname;
    if (!name.empty())
        kunde += (kunde.empty() ? "" : " ") + name;
    std::string text = kunde;
    if (!rufnummer.empty())
        text += (text.empty() ? "" : ", ") + rufnummer;
    if (text.empty())
        text = provisionsart;
    return text;
}

} // namespace

// ---- Records ----

std::string GutschriftZeile::status_text() const
{
    // A cancellation is tested first, as it is described by what it cancels. Its own
    // storniert_durch stays empty, because gutschrift_stornieren refuses to cancel a Storno.
    if (art == DokumentArt::Storno)
        return storno_zu_nummer.empty() ? "Storno" : "Storno zu " + storno_zu_nummer;
    // The id decides whether the document is cancelled, not the number: the cancellation of a
    // Rechnung has no number, and the text is then just "storniert".
    if (storniert_durch)
        return storniert_durch_nummer.empty() ? "storniert" : "storniert durch " + storniert_durch_nummer;
    return "gültig";
}

std::string GutschriftZeile::bezeichnung() const { return bezeichnung_von(art, nummer, ausgestellt); }

std::string GutschriftKurz::bezeichnung() const { return bezeichnung_von(art, nummer, ausgestellt); }

std::string AbrechnungStatus::text() const
{
    // Has to come before the counts are compared, because abrechnung_stati does not fill them in
    // for a settlement with nothing settled.
    if (!irgendwas_abgerechnet)
        return "offen";
    if (abgerechnet == haendler)
        return "abgerechnet";
    // Two dealers done out of four gives "teilweise abgerechnet (2 von 4)".
    return fmt::format("teilweise abgerechnet ({} von {})", abgerechnet, haendler);
}

// ---- The refusal ----

PositionAbgerechnet abgerechnet_fehler(SQLite::Database& db, const std::vector<std::int64_t>& abgerechnete,
                                       Sperranlass anlass, const std::string& name)
{
    // Builds the exception and returns it; the throw is the caller's. The inner join gives a row
    // only for positions that belong to a document, and an id without one is passed over.
    SQLite::Statement q(db, "SELECT p.vorname, p.name, p.rufnummer, p.provisionsart, g.id, g.art, g.nummer, "
                            "g.ausgestellt FROM position p JOIN gutschrift g ON g.id = p.gutschrift_id WHERE p.id = ?");
    std::string erste;
    std::map<std::int64_t, GutschriftKurz> belege;
    for (const std::int64_t id : abgerechnete) {
        q.reset();
        q.bind(1, id);
        if (!q.executeStep())
            continue;
        // Keeps the first position in the order of the given ids; only the message for a single
        // chosen position quotes it.
        if (erste.empty())
            erste = position_text(text_oder_leer(q.getColumn(0)), text_oder_leer(q.getColumn(1)),
                                  text_oder_leer(q.getColumn(2)), text_oder_leer(q.getColumn(3)));
        const std::int64_t g = q.getColumn(4).getInt64();
        // Keyed by document id, so a document that holds many of the positions is named once and
        // the names follow in the order of the ids. The dealer is not needed for the message and
        // stays 0.
        belege.try_emplace(g, GutschriftKurz{g, art_aus(q.getColumn(5).getString()), text_oder_leer(q.getColumn(6)),
                                             q.getColumn(7).getString(), 0});
    }
    // Counts the ids as handed in, so they should be distinct and settled. abgerechnete_ablehnen
    // sees to both before it calls.
    const auto anzahl = static_cast<std::int64_t>(abgerechnete.size());

    // "der Gutschrift GS-2026-0012 vom 03.01.2027", "den Gutschriften A vom x und B vom y".
    bool alle_gutschriften = true;
    std::vector<std::string> namen;
    for (const auto& [id, g] : belege) {
        // Stays true only while each document is a Gutschrift. The word can then be said once
        // before the list instead of in front of each number.
        alle_gutschriften = alle_gutschriften && g.art == DokumentArt::Gutschrift;
        namen.push_back(g.bezeichnung());
    }
    std::string mit;
    std::string welche;
    // Also covers an empty list, when no document was found for the ids: the message then speaks
    // of "der Gutschrift" without a number.
    if (namen.size() <= 1) {
        const bool rechnung = !belege.empty() && belege.begin()->second.art == DokumentArt::Rechnung;
        mit = "der " + (namen.empty() ? std::string("Gutschrift") : namen.front());
        welche = rechnung ? "die Abrechnung" : "die Gutschrift";
    } else {
        std::string liste;
        // The last name is joined with "und" and those between with a comma, so three names read
        // "A, B und C" and two read "A und B".
        for (std::size_t i = 0; i < namen.size(); ++i) {
            std::string n = namen[i];
            // Takes off the leading word, which "den Gutschriften" already says. This relies on
            // bezeichnung_von starting the name of that kind with exactly "Gutschrift ".
            if (alle_gutschriften)
                n = n.substr(std::string_view("Gutschrift ").size());
            liste += (i == 0 ? "" : i + 1 == namen.size() ? " und " : ", ") + n;
        }
        mit = (alle_gutschriften ? "den Gutschriften " : "den Belegen ") + liste;
        welche = alle_gutschriften ? "die Gutschriften" : "die Belege";
    }
    // Starts with a blank because it follows directly on the verb "ist" or "sind" in each sentence
    // below.
    const std::string rest = fmt::format(" mit {} abgerechnet. Zum {} {} zuerst stornieren.", mit,
                                         anlass == Sperranlass::Datei ? "Entfernen" : "Ändern", welche);
    // "eine seiner Positionen ist", "12 ihrer Positionen sind".
    const auto teil = [&](const char* besitz) {
        return anzahl == 1 ? fmt::format("eine {} Positionen ist", besitz)
                           : fmt::format("{} {} Positionen sind", anzahl, besitz);
    };
    // Auswahl speaks of the chosen positions and does not use name; the other occasions put name
    // in front, as the step or the file that is held up. Datei leaves the switch for the last
    // return.
    switch (anlass) {
    case Sperranlass::Auswahl:
        if (anzahl == 1)
            return PositionAbgerechnet(fmt::format("Die Position „{}“ ist{}", erste, rest));
        return PositionAbgerechnet(fmt::format("{} der gewählten Positionen sind{}", anzahl, rest));
    case Sperranlass::Rueckgaengig:
    case Sperranlass::Wiederholen:
        return PositionAbgerechnet(fmt::format("„{}“ kann nicht {} werden: {}{}", name,
                                               anlass == Sperranlass::Rueckgaengig ? "rückgängig gemacht" : "wiederholt",
                                               teil("seiner"), rest));
    case Sperranlass::Datei:
        break;
    }
    return PositionAbgerechnet(
        fmt::format("Die Datei „{}“ kann nicht entfernt werden: {}{}", name, teil("ihrer"), rest));
}

void Datenbank::abgerechnete_ablehnen(const std::vector<std::int64_t>& position_ids) const
{
    // Meant to be called before a write to the positions: it changes nothing and throws if one of
    // them belongs to a document. The whole list is gone through before the throw, so the message
    // can give the full count and name each document.
    SQLite::Database& db = verbindung();
    SQLite::Statement q(db, "SELECT 1 FROM position WHERE id = ? AND gutschrift_id IS NOT NULL");
    std::vector<std::int64_t> abgerechnete;
    std::unordered_set<std::int64_t> gesehen;
    for (const std::int64_t id : position_ids) {
        // A position given twice would otherwise be counted twice in the message: the settled ids
        // 7, 7 and 9 are two positions.
        if (!gesehen.insert(id).second)
            continue;
        q.reset();
        q.bind(1, id);
        // A row comes back only for a settled position. An id that is open or not stored gives
        // none and is let through.
        if (q.executeStep())
            abgerechnete.push_back(id);
    }
    if (!abgerechnete.empty())
        throw abgerechnet_fehler(db, abgerechnete, Sperranlass::Auswahl);
}

// ---- Issuing and cancelling ----

std::vector<GutschriftZeile> Datenbank::gutschriften_ausstellen(std::int64_t abrechnung_id,
                                                                const std::vector<std::int64_t>& haendler_ids,
                                                                const std::string& datum, const GutschriftBauen& bauen)
{
    // Checked before the transaction begins, so a wrong date never takes the write lock. The year
    // goes to nummer_vergeben along with the database.
    const int jahr = datum_pruefen(datum).year();
    SQLite::Database& db = verbindung();
    // The write lock first: the positions read, the numbers drawn and the rows written all
    // belong to the same state of the file, and another PC waits until the documents are in.
    Transaktion t(db);
    stand_pruefen();
    const std::optional<AbrechnungZeile> abrechnung = this->abrechnung(abrechnung_id);
    if (!abrechnung)
        throw UngueltigerWert("Die Abrechnung ist nicht mehr gespeichert; bitte die Liste neu öffnen.");

    // One draft per dealer, each once, in the given order.
    std::vector<GutschriftEntwurf> entwuerfe;
    // Holds indexes and not pointers, because entwuerfe moves its elements as it grows.
    std::unordered_map<std::int64_t, std::size_t> platz;
    for (const std::int64_t id : haendler_ids) {
        if (platz.contains(id))
            continue;
        const std::optional<Haendler> h = haendler(id);
        // UNZUGEORDNET is what the matcher answers for positions without a dealer, so it is
        // refused by its id even if a row is stored under it.
        if (!h || id == UNZUGEORDNET)
            throw UngueltigerWert("Ein gewählter Händler ist nicht mehr gespeichert; bitte die Liste neu öffnen.");
        platz.emplace(id, entwuerfe.size());
        GutschriftEntwurf& e = entwuerfe.emplace_back();
        // The dealer's setting at this moment decides the kind of document, and with it whether a
        // number is drawn below and whether tax may be stated.
        e.art = h->gutschriftverfahren ? DokumentArt::Gutschrift : DokumentArt::Rechnung;
        e.datum = datum;
        e.abrechnung = *abrechnung;
        e.haendler = *h;
    }
    // Their open positions as the matcher gives them now.
    offene_lesen(db, zuordner(), abrechnung_id, platz, entwuerfe);
    // One dealer without open positions stops the whole call. Numbers already drawn for the drafts
    // before it are taken back with the transaction, so they leave no gap.
    for (GutschriftEntwurf& e : entwuerfe) {
        if (e.positionen.empty())
            throw UngueltigerWert(
                fmt::format("Für „{}“ gibt es in „{}“ keine offenen Positionen.", e.haendler.name, abrechnung->titel));
        // Drawn in this transaction: the numbers are taken exactly when their documents are stored.
        if (e.art == DokumentArt::Gutschrift)
            e.nummer = nummer_vergeben(db, jahr);
    }

    // The documents' ids are known before their rows exist: the positions' rows and marks are
    // written by a second thread while this one builds and draws the documents (which use no
    // store), and the documents follow.  The foreign keys are checked at the commit.
    db.exec("PRAGMA defer_foreign_keys = ON");
    // The next id stays free because the write lock keeps other connections from inserting until
    // the commit. An empty table gives 1, and a highest id of 40 gives 41.
    const std::int64_t erste_id = db.execAndGet("SELECT coalesce(max(id), 0) + 1 FROM gutschrift").getInt64();
    // An exception that left the thread's function would end the program, so it is caught there,
    // kept here and thrown again by this thread after the join.
    std::exception_ptr schreibfehler;
    // From here until the join the connection belongs to the writing thread, and this one must not
    // touch db. Both only read entwuerfe, which must not change meanwhile. The lambda holds
    // references to locals, so the thread has to end before they do.
    std::thread schreiber([&] {
        try {
            positionen_abrechnen(db, entwuerfe, erste_id);
        } catch (...) {
            schreibfehler = std::current_exception();
        }
    });
    // Joined on every way out, before the transaction is rolled back.
    struct Warten {
        // This t is the thread, not the transaction outside. Declared after the thread, warten is
        // destroyed before it; destroying a thread that is still joinable would end the program.
        std::thread& t;
        ~Warten()
        {
            // False after the ordinary join further down. A second join would throw, and from a
            // destructor that ends the program.
            if (t.joinable())
                t.join();
        }
    } warten{schreiber};
    std::vector<GutschriftInhalt> inhalte;
    inhalte.reserve(entwuerfe.size());
    for (const GutschriftEntwurf& e : entwuerfe) {
        // inhalte keeps the order of entwuerfe, so the same index finds both when the rows are
        // inserted. If bauen or the check throws, warten joins the writer first and the
        // transaction goes after it.
        inhalte.push_back(bauen(e));
        inhalt_pruefen(e, inhalte.back());
    }
    // schreibfehler may be read, and the connection used here again, only once the thread has
    // ended.
    schreiber.join();
    if (schreibfehler)
        std::rethrow_exception(schreibfehler);

    // Inserts the documents under the ids that the position rows already name. The service period
    // is the settlement's own at the time of issuing.
    for (std::size_t i = 0; i < entwuerfe.size(); ++i) {
        const GutschriftEntwurf& e = entwuerfe[i];
        dokument_einfuegen(db, erste_id + static_cast<std::int64_t>(i), e.art, e.nummer, std::nullopt, datum,
                           *abrechnung, e.haendler.id, abrechnung->leistung_von, abrechnung->leistung_bis, inhalte[i]);
    }
    SQLite::Statement stempel(db, "UPDATE abrechnung SET geaendert = ? WHERE id = ?");
    stempel.bind(1, _now());
    stempel.bind(2, abrechnung_id);
    stempel.exec();
    t.commit();

    // Read back by id, so the rows carry the joined names and position counts, in the order of the
    // drafts. A dealer given twice appears once.
    std::vector<GutschriftZeile> zeilen;
    for (std::size_t i = 0; i < entwuerfe.size(); ++i)
        zeilen.push_back(*gutschrift(erste_id + static_cast<std::int64_t>(i)));
    return zeilen;
}

GutschriftZeile Datenbank::gutschrift_stornieren(std::int64_t gutschrift_id, const std::string& datum,
                                                 const GutschriftBauen& bauen)
{
    // Kept as a date for the comparison with the original's date further down; the text is what
    // gets stored.
    const QDate tag = datum_pruefen(datum);
    SQLite::Database& db = verbindung();
    Transaktion t(db);
    stand_pruefen();
    // Read inside the transaction, so the checks below and the mark set at the end see the same
    // state, and two PCs cannot both cancel the document.
    const std::optional<GutschriftZeile> original = gutschrift(gutschrift_id);
    if (!original)
        throw UngueltigerWert("Der Beleg ist nicht mehr gespeichert; bitte die Liste neu öffnen.");
    if (original->art == DokumentArt::Storno)
        throw UngueltigerWert(fmt::format("„{}“ ist selbst eine Stornierung und kann nicht storniert werden.",
                                          original->bezeichnung()));
    // A document is cancelled at most once. The cancelling document may have no number, which the
    // message then says.
    if (original->storniert_durch)
        throw UngueltigerWert(fmt::format("„{}“ ist bereits storniert ({}).", original->bezeichnung(),
                                          original->storniert_durch_nummer.empty() ? std::string("ohne Nummer")
                                                                                   : original->storniert_durch_nummer));
    // The same day is allowed: a document of 2027-01-03 can be cancelled on 2027-01-03 but not on
    // 2027-01-02.
    if (tag < QDate::fromString(QString::fromStdString(original->ausgestellt), Qt::ISODate))
        throw UngueltigerWert(fmt::format("Die Stornierung kann nicht vor dem {}, dem Datum von „{}“, ausgestellt "
                                          "werden.",
                                          tt_mm_jjjj(original->ausgestellt), original->bezeichnung()));
    // The draft carries both records in full for bauen, so a document cannot be cancelled once its
    // settlement or dealer is gone.
    const std::optional<AbrechnungZeile> abrechnung = this->abrechnung(original->abrechnung_id);
    const std::optional<Haendler> h = haendler(original->haendler_id);
    if (!abrechnung || !h)
        throw UngueltigerWert("Die Abrechnung oder der Händler des Belegs ist nicht mehr gespeichert.");

    GutschriftEntwurf e;
    e.art = DokumentArt::Storno;
    // A dealer's own invoice has no number of ours, nor has its cancellation.
    if (original->art == DokumentArt::Gutschrift)
        e.nummer = nummer_vergeben(db, tag.year());
    e.datum = datum;
    e.abrechnung = *abrechnung;
    e.haendler = *h;
    // These come with the payouts as the original states them, not yet reversed. The totals that
    // bauen returns must have the opposite sign, which inhalt_pruefen tests against e.original.
    e.positionen = gutschrift_positionen(gutschrift_id);
    e.original = original;
    const GutschriftInhalt inhalt = bauen(e);
    inhalt_pruefen(e, inhalt);
    // The dealer and the service period come from the original and not from the settlement as it
    // stands now, so both documents state the same. No id is given, because nothing refers to this
    // document before its row exists.
    const std::int64_t id = dokument_einfuegen(db, std::nullopt, DokumentArt::Storno, e.nummer, gutschrift_id, datum, *abrechnung,
                                               original->haendler_id, original->leistung_von, original->leistung_bis,
                                               inhalt);
    {
        // The cancellation gets its own rows with the sign turned, so a payout of 1250 stands
        // against -1250 and the two documents add up to zero for each position. The original's
        // rows stay as they are.
        SQLite::Statement q(db, "INSERT INTO gutschrift_position (gutschrift_id, position_id, betrag) "
                                "SELECT ?1, position_id, -betrag FROM gutschrift_position WHERE gutschrift_id = ?2");
        q.bind(1, id);
        q.bind(2, gutschrift_id);
        q.exec();
    }
    {
        // The other direction of the link that the new row holds in storno_zu.
        // gutschriften_der_abrechnung leaves the original out from here on, and a second
        // cancellation is refused.
        SQLite::Statement q(db, "UPDATE gutschrift SET storniert_durch = ? WHERE id = ?");
        q.bind(1, id);
        q.bind(2, gutschrift_id);
        q.exec();
    }
    {
        // Open again with the payouts they had; their dealer is the matcher's from now on.
        SQLite::Statement q(db, "UPDATE position SET gutschrift_id = NULL, haendler_abgerechnet = NULL "
                                "WHERE gutschrift_id = ?");
        // Only the marks on the positions go; what each document contained stays in
        // gutschrift_position. The positions can therefore be settled anew without changing what
        // the old documents show.
        q.bind(1, gutschrift_id);
        q.exec();
    }
    SQLite::Statement stempel(db, "UPDATE abrechnung SET geaendert = ? WHERE id = ?");
    stempel.bind(1, _now());
    stempel.bind(2, original->abrechnung_id);
    stempel.exec();
    t.commit();
    return *gutschrift(id);
}

// ---- Reading ----

std::vector<GutschriftZeile> Datenbank::gutschriften(const GutschriftFilter& filter) const
{
    // Each value is used twice under its number: NULL switches its condition off, so an empty
    // filter lists every document. The year is compared as text, 2027 as '2027'. ISO dates sort
    // correctly as text, and the id puts the later of two documents of one day first.
    SQLite::Statement q(verbindung(),
                        std::string(ZEILE_SQL) +
                            "WHERE (?1 IS NULL OR g.abrechnung_id = ?1) AND (?2 IS NULL OR g.haendler_id = ?2) "
                            "AND (?3 IS NULL OR substr(g.ausgestellt, 1, 4) = printf('%04d', ?3)) "
                            "ORDER BY g.ausgestellt DESC, g.id DESC");
    binden(q, 1, filter.abrechnung_id);
    binden(q, 2, filter.haendler_id);
    binden(q, 3, filter.jahr);
    std::vector<GutschriftZeile> liste;
    while (q.executeStep())
        liste.push_back(zeile_aus(q));
    return liste;
}

std::optional<GutschriftZeile> Datenbank::gutschrift(std::int64_t id) const
{
    // An unknown id gives no value and no error; callers decide whether that is a refusal.
    SQLite::Statement q(verbindung(), std::string(ZEILE_SQL) + "WHERE g.id = ?");
    q.bind(1, id);
    if (!q.executeStep())
        return std::nullopt;
    return zeile_aus(q);
}

std::vector<Dokument> Datenbank::gutschrift_dokumente(std::int64_t gutschrift_id) const
{
    SQLite::Statement q(verbindung(), "SELECT art, dateiname, bytes FROM gutschrift_dokument WHERE gutschrift_id = ? "
                                      "ORDER BY art");
    q.bind(1, gutschrift_id);
    std::vector<Dokument> liste;
    while (q.executeStep()) {
        const SQLite::Column bytes = q.getColumn(2);
        // The length is passed along because the bytes may contain zeros, at which a plain C
        // string would end.
        liste.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                         std::string(static_cast<const char*>(bytes.getBlob()), static_cast<std::size_t>(bytes.getBytes()))});
    }
    return liste;
}

std::vector<PositionsZeile> Datenbank::gutschrift_positionen(std::int64_t gutschrift_id) const
{
    // The payout comes from gutschrift_position and the dealer from the document, so both are as
    // issued, with reversed amounts for a cancellation. The remaining fields are the position's
    // present ones, and a position whose row no longer exists is left out by the join.
    SQLite::Statement q(verbindung(),
                        "SELECT p.id, p.abrechnung_id, p.datei_id, p.reihenfolge, p.anbieter, p.zeitraum, p.provisionsart, "
                        "p.kennung, p.datum, p.rufnummer, p.imei, p.geraet, p.vorname, p.name, p.tarif, p.netz, p.dienst, "
                        "p.aktionscode, p.quelle, p.betrag_orig, gp.betrag, p.prozent, p.manuell, p.haendler_fest, "
                        "p.gutschrift_id, g.haendler_id FROM gutschrift_position gp "
                        "JOIN gutschrift g ON g.id = gp.gutschrift_id JOIN position p ON p.id = gp.position_id "
                        "WHERE gp.gutschrift_id = ? ORDER BY p.reihenfolge, p.id");
    q.bind(1, gutschrift_id);
    std::vector<PositionsZeile> liste;
    while (q.executeStep()) {
        PositionsZeile& p = liste.emplace_back();
        p.id = q.getColumn(0).getInt64();
        p.abrechnung_id = q.getColumn(1).getInt64();
        p.datei_id = ganzzahl_oder_null(q.getColumn(2));
        p.reihenfolge = q.getColumn(3).getInt64();
        // The order here must match columns 4 to 18 of the query, since the loop below pairs them
        // by index alone.
        std::string* const texte[] = {&p.anbieter, &p.zeitraum, &p.provisionsart, &p.kennung, &p.datum,
                                      &p.rufnummer, &p.imei, &p.geraet, &p.vorname, &p.name,
                                      &p.tarif, &p.netz, &p.dienst, &p.aktionscode, &p.quelle};
        for (int i = 0; i < 15; ++i)
            *texte[i] = text_oder_leer(q.getColumn(4 + i));
        p.betrag_orig = q.getColumn(19).getInt64();
        p.betrag = q.getColumn(20).getInt64();
        p.prozent = real_oder_null(q.getColumn(21));
        // Comes after prozent, because manuell_aus needs to know whether a percentage is set.
        p.manuell = manuell_aus(q.getColumn(22).getInt(), p.prozent.has_value());
        p.haendler_fest = ganzzahl_oder_null(q.getColumn(23));
        // The document the position belongs to now, which can differ from the one asked for: it is
        // empty after a cancellation and another id once the position has been settled again.
        p.gutschrift_id = ganzzahl_oder_null(q.getColumn(24));
        p.haendler_id = q.getColumn(25).getInt64();
    }
    return liste;
}

std::map<std::int64_t, GutschriftKurz> Datenbank::gutschriften_der_abrechnung(std::int64_t abrechnung_id) const
{
    // Gives the documents in force: neither the cancellations nor the documents they cancelled.
    SQLite::Statement q(verbindung(), "SELECT id, art, nummer, ausgestellt, haendler_id FROM gutschrift "
                                      "WHERE abrechnung_id = ? AND art <> 'storno' AND storniert_durch IS NULL");
    q.bind(1, abrechnung_id);
    std::map<std::int64_t, GutschriftKurz> map;
    while (q.executeStep()) {
        const std::int64_t id = q.getColumn(0).getInt64();
        map.emplace(id, GutschriftKurz{id, art_aus(q.getColumn(1).getString()), text_oder_leer(q.getColumn(2)),
                                       q.getColumn(3).getString(), q.getColumn(4).getInt64()});
    }
    return map;
}

std::map<std::int64_t, AbrechnungStatus> Datenbank::abrechnung_stati() const
{
    SQLite::Database& db = verbindung();
    std::map<std::int64_t, AbrechnungStatus> stati;
    {
        SQLite::Statement q(db, "SELECT id FROM abrechnung");
        // The bare index access creates an entry for each settlement, so those with nothing
        // settled also appear in the result and read "offen".
        while (q.executeStep())
            stati[q.getColumn(0).getInt64()];
    }
    // The dealers settled for, per settlement; only settlements with settled positions need the
    // matcher over their open ones (the others read "offen" whoever holds them).
    std::map<std::int64_t, std::set<std::int64_t>> abgerechnet;
    {
        // gutschrift_id and haendler_abgerechnet are set and cleared together, so a settled
        // position names its dealer here without the matcher.
        SQLite::Statement q(db, "SELECT DISTINCT abrechnung_id, haendler_abgerechnet FROM position "
                                "WHERE gutschrift_id IS NOT NULL");
        while (q.executeStep())
            abgerechnet[q.getColumn(0).getInt64()].insert(q.getColumn(1).getInt64());
    }
    if (abgerechnet.empty())
        return stati;
    const Zuordner zuordner = this->zuordner();
    // DISTINCT over exactly the four values the matcher is given, so many positions with the same
    // values cost one lookup.
    SQLite::Statement offen(db, "SELECT DISTINCT anbieter, kennung, name, haendler_fest FROM position "
                                "WHERE abrechnung_id = ? AND gutschrift_id IS NULL");
    for (const auto& [aid, settled] : abgerechnet) {
        std::set<std::int64_t> mit_offenen;
        offen.reset();
        offen.bind(1, aid);
        while (offen.executeStep()) {
            const std::int64_t h = zuordner.finde(text_oder_leer(offen.getColumn(0)), text_oder_leer(offen.getColumn(1)),
                                                  text_oder_leer(offen.getColumn(2)),
                                                  ganzzahl_oder_null(offen.getColumn(3)));
            // Open positions without a dealer count for nobody, so on their own they do not keep a
            // settlement from reading "abgerechnet".
            if (h != UNZUGEORDNET)
                mit_offenen.insert(h);
        }
        AbrechnungStatus& s = stati[aid];
        s.irgendwas_abgerechnet = true;
        // A dealer counts once however many positions he has, and as settled only if none of his
        // are open. With 1, 2 and 3 settled for and open positions of 3 and 4, there are four
        // dealers and two are done, 1 and 2.
        std::set<std::int64_t> alle = mit_offenen;
        alle.insert(settled.begin(), settled.end());
        s.haendler = static_cast<std::int64_t>(alle.size());
        s.abgerechnet = static_cast<std::int64_t>(
            std::count_if(settled.begin(), settled.end(), [&](std::int64_t h) { return !mit_offenen.contains(h); }));
    }
    return stati;
}

Datenbank::Verwendung Datenbank::haendler_verwendung(std::int64_t haendler_id) const
{
    SQLite::Database& db = verbindung();
    Verwendung v;
    // Counts the dealer's documents of every kind, cancellations and cancelled ones included.
    // count(*) gives a row even when there are none, so the column can be read without a test.
    v.dokumente = [&] {
        SQLite::Statement q(db, "SELECT count(*) FROM gutschrift WHERE haendler_id = ?");
        q.bind(1, haendler_id);
        q.executeStep();
        return q.getColumn(0).getInt64();
    }();
    // Only positions that can be his are looked at: settled for him, fixed to him, holding one of
    // his identifiers, or Vodafone ones when he holds the capitals rule.
    const Zuordner zuordner = this->zuordner();
    const bool caps = zuordner.caps_haendler() == haendler_id;
    // Only narrows the rows down; the matcher decides below. The conditions must cover each way in
    // which it can arrive at a dealer, so a new rule there needs its condition here, or positions
    // would be missing from the count.
    SQLite::Statement q(db, "SELECT p.abrechnung_id, p.anbieter, p.kennung, p.name, p.haendler_fest, "
                            "p.haendler_abgerechnet FROM position p WHERE p.haendler_abgerechnet = ?1 OR "
                            "p.haendler_fest = ?1 OR (?2 AND p.anbieter = 'vodafone') OR EXISTS (SELECT 1 FROM kennung k "
                            "WHERE k.haendler_id = ?1 AND k.anbieter = p.anbieter AND k.wert = p.kennung)");
    q.bind(1, haendler_id);
    q.bind(2, caps ? 1 : 0);
    std::map<std::int64_t, std::int64_t> je_abrechnung;
    // The dealer settled for is passed as well, since this query also returns settled positions;
    // the calls for open positions leave it out. A row that the conditions let in but the matcher
    // gives to another dealer is not counted.
    while (q.executeStep())
        if (zuordner.finde(text_oder_leer(q.getColumn(1)), text_oder_leer(q.getColumn(2)),
                           text_oder_leer(q.getColumn(3)), ganzzahl_oder_null(q.getColumn(4)),
                           ganzzahl_oder_null(q.getColumn(5))) == haendler_id)
            ++je_abrechnung[q.getColumn(0).getInt64()];
    // Goes through abrechnungen() so that the result has the order of that list. Settlements
    // without a position of his are left out.
    for (const AbrechnungUebersicht& a : abrechnungen())
        if (const auto it = je_abrechnung.find(a.id); it != je_abrechnung.end())
            v.positionen.emplace_back(a.id, it->second);
    return v;
}

} // namespace vardelo
