// Payment runs in the database: the documents still to be paid, storing a run with its
// transfers and documents, marking it complete, and reconciling what a crash left between the
// commit and the rename of its file (db/zahlungslauf.hpp).

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/intern.hpp"
#include "vardelo/db/transaktion.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"

namespace vardelo {

namespace fs = std::filesystem;

namespace {

// Both totals come from subselects, so each run stays one row, and coalesce turns the NULL sum of
// a run without transfers into 0. The text ends in a blank because the callers append their own
// WHERE or ORDER BY to it.
constexpr const char* LAUF_SQL =
    "SELECT l.id, l.dateiname, l.pfad, l.temp, l.datum, l.ausfuehrung, l.erstellt, l.nachricht_id, "
    "(SELECT coalesce(sum(z.betrag), 0) FROM zahlung z WHERE z.lauf_id = l.id), "
    "(SELECT count(*) FROM zahlung z WHERE z.lauf_id = l.id) FROM zahlungslauf l ";

// Reads the columns by position, so the order here must follow the select list of LAUF_SQL: a
// column inserted there shifts each index after it. The statement must already stand on a row.
// Only temp is tested for NULL, since its absence is what marks a run as complete.
ZahlungslaufZeile lauf_aus(SQLite::Statement& q)
{
    ZahlungslaufZeile l;
    l.id = q.getColumn(0).getInt64();
    l.dateiname = q.getColumn(1).getString();
    l.pfad = q.getColumn(2).getString();
    if (!q.getColumn(3).isNull())
        l.temp = q.getColumn(3).getString();
    l.datum = q.getColumn(4).getString();
    l.ausfuehrung = q.getColumn(5).getString();
    l.erstellt = q.getColumn(6).getString();
    l.nachricht_id = q.getColumn(7).getString();
    l.summe = q.getColumn(8).getInt64();
    l.anzahl = q.getColumn(9).getInt64();
    return l;
}

// "2027-01-03" -> "03.01.2027".
std::string datum_de(const std::string& iso)
{
    // Only the length is tested; a text of any other length, the empty one included, is returned
    // unchanged instead of making substr throw.
    if (iso.size() != 10)
        return iso;
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

// Uses the overload with an error code, so a failed lookup counts as not present instead of
// throwing.
bool vorhanden(const std::string& pfad)
{
    std::error_code ec;
    return fs::exists(pfad_aus_utf8(pfad), ec);
}

} // namespace

// Swaps only the ending and keeps the folder, so a list lies beside its transfer file in both
// stages. The endings compare with regard to case, and a name with neither gets ".pdf" appended:
// "lauf" becomes "lauf.pdf".
fs::path liste_zu(const fs::path& datei)
{
    std::string name = utf8_aus_pfad(datei.filename());
    if (name.ends_with(".xml.tmp"))
        name.replace(name.size() - 8, 8, ".pdf.tmp");
    else if (name.ends_with(".xml"))
        name.replace(name.size() - 4, 4, ".pdf");
    else
        name += ".pdf";
    return datei.parent_path() / pfad_aus_utf8(name);
}

// A document is open when no run holds it, except that an original and its cancellation are both
// left out while neither has been in a run, as they settle each other. Once the original has been
// in a run, its cancellation becomes open and can be netted: a Gutschrift of 100,00 in run 3,
// cancelled later, leaves the -100,00 open.
std::vector<GutschriftZeile> Datenbank::offene_belege() const
{
    // The query yields ids only; the full rows come from gutschriften(), whose order the list then
    // takes over in reverse, oldest first.
    std::set<std::int64_t> offen;
    {
        SQLite::Statement q(verbindung(),
                            "SELECT g.id FROM gutschrift g WHERE NOT EXISTS (SELECT 1 FROM zahlung_beleg zb "
                            "WHERE zb.gutschrift_id = g.id) AND NOT (g.storniert_durch IS NOT NULL AND NOT EXISTS "
                            "(SELECT 1 FROM zahlung_beleg zb WHERE zb.gutschrift_id = g.storniert_durch)) AND NOT "
                            "(g.storno_zu IS NOT NULL AND NOT EXISTS (SELECT 1 FROM zahlung_beleg zb "
                            "WHERE zb.gutschrift_id = g.storno_zu))");
        while (q.executeStep())
            offen.insert(q.getColumn(0).getInt64());
    }
    std::vector<GutschriftZeile> liste;
    if (offen.empty())
        return liste;
    for (GutschriftZeile& g : gutschriften())
        if (offen.contains(g.id))
            liste.push_back(std::move(g));
    // gutschriften() gives the newest first.
    std::reverse(liste.begin(), liste.end());
    return liste;
}

// Rows arrive by ascending run id and each assignment overwrites the one before, so a document
// paid again shows its newest run: held by runs 3 and 7, it maps to 7. Dropping the ORDER BY would
// make that choice arbitrary.
std::map<std::int64_t, BelegImLauf> Datenbank::belege_in_laeufen() const
{
    SQLite::Statement q(verbindung(), "SELECT zb.gutschrift_id, l.id, l.dateiname, l.datum, g.brutto, zb.erneut "
                                      "FROM zahlung_beleg zb JOIN zahlung z ON z.id = zb.zahlung_id "
                                      "JOIN zahlungslauf l ON l.id = z.lauf_id JOIN gutschrift g ON g.id = zb.gutschrift_id "
                                      "ORDER BY l.id");
    std::map<std::int64_t, BelegImLauf> map;
    while (q.executeStep())
        map[q.getColumn(0).getInt64()] = BelegImLauf{q.getColumn(1).getInt64(), q.getColumn(2).getString(),
                                                     q.getColumn(3).getString(), q.getColumn(4).getInt64(),
                                                     q.getColumn(5).getInt() != 0};
    return map;
}

// Checks the whole draft before the first INSERT, all in one transaction, so a refused draft has
// written nothing. The caller must already have written the file under e.temp, because a stored
// run whose files are both absent is dropped by zahlungslaeufe_abgleichen.
ZahlungslaufZeile Datenbank::zahlungslauf_speichern(const ZahlungslaufEntwurf& e)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db);
    stand_pruefen();
    if (e.zahlungen.empty())
        throw UngueltigerWert("Der Zahlungslauf enthält keine Überweisung.");
    if (zahlungslauf_namens(e.dateiname))
        throw UngueltigerWert(fmt::format("Einen Zahlungslauf „{}“ gibt es bereits.", e.dateiname));

    // Both lookups are prepared once and reused for each document; the reset before each bind is
    // required, as SQLite refuses to bind to a statement that has been stepped and not reset.
    SQLite::Statement beleg(db, "SELECT g.haendler_id, g.art, g.brutto, g.nummer FROM gutschrift g WHERE g.id = ?");
    SQLite::Statement frueher(db, "SELECT l.dateiname, l.datum FROM zahlung_beleg zb JOIN zahlung z ON z.id = zb.zahlung_id "
                                  "JOIN zahlungslauf l ON l.id = z.lauf_id WHERE zb.gutschrift_id = ? ORDER BY l.id DESC");
    // Spans all transfers of the draft, so a document listed in two different transfers is caught
    // as well. The query for earlier runs could not find it, since nothing of this draft is stored
    // yet.
    std::set<std::int64_t> gesehen;
    for (const ZahlungEntwurf& z : e.zahlungen) {
        Cent summe = 0;
        for (const std::int64_t id : z.belege) {
            beleg.reset();
            beleg.bind(1, id);
            if (!beleg.executeStep())
                throw UngueltigerWert("Ein Beleg des Zahlungslaufs ist nicht mehr gespeichert; bitte neu öffnen.");
            // A missing number becomes the empty string, which the check below takes as the sign
            // of a dealer who issues the settlement himself.
            const std::string nummer = beleg.getColumn(3).isNull() ? std::string() : beleg.getColumn(3).getString();
            if (beleg.getColumn(0).getInt64() != z.haendler_id)
                throw UngueltigerWert(fmt::format("Der Beleg {} gehört nicht zu „{}“.", nummer, z.empfaenger));
            if (nummer.empty())
                throw UngueltigerWert(fmt::format("„{}“ rechnet selbst ab: seine Abrechnung wird nicht überwiesen.",
                                                  z.empfaenger));
            if (!gesehen.insert(id).second)
                throw UngueltigerWert(fmt::format("Der Beleg {} steht zweimal im Zahlungslauf.", nummer));
            // Cancellations enter with their negative gross amount: 11900 and -1900 cents give a
            // transfer of 10000.
            summe += beleg.getColumn(2).getInt64();
            frueher.reset();
            frueher.bind(1, id);
            // The query sorts by run id descending, so the first row, and with it the message,
            // names the latest run holding the document. A document in e.erneut passes.
            if (frueher.executeStep() && !e.erneut.contains(id))
                throw BereitsGezahlt(fmt::format("{} wurde bereits am {} mit „{}“ zur Zahlung übergeben.",
                                                 beleg.getColumn(1).getString() == "storno" ? "Das Storno " + nummer
                                                                                            : "Die Gutschrift " + nummer,
                                                 datum_de(frueher.getColumn(1).getString()),
                                                 frueher.getColumn(0).getString()),
                                     id);
        }
        // A transfer without documents fails here too: its sum is 0, and an amount of 0 is refused
        // even though it matches. So are documents that net to a negative amount.
        if (summe != z.betrag || z.betrag <= 0)
            throw UngueltigerWert(fmt::format("Die Überweisung an „{}“ über {} ist nicht die Summe ihrer Belege ({}).",
                                              z.empfaenger, vardelo::fmt(z.betrag), vardelo::fmt(summe)));
    }

    SQLite::Statement lauf(db, "INSERT INTO zahlungslauf (dateiname, pfad, temp, datum, ausfuehrung, erstellt, "
                               "nachricht_id) VALUES (?, ?, ?, ?, ?, ?, ?)");
    lauf.bind(1, e.dateiname);
    lauf.bind(2, e.pfad);
    // Stored as set, so the run counts as incomplete until zahlungslauf_abschliessen clears it
    // after the rename.
    lauf.bind(3, e.temp);
    lauf.bind(4, e.datum);
    lauf.bind(5, e.ausfuehrung);
    lauf.bind(6, _now());
    lauf.bind(7, e.nachricht_id);
    lauf.exec();
    // Taken before any further insert, as the next one replaces the last row id; the same holds
    // for zahlung_id below, which the inserts into zahlung_beleg would overwrite.
    const std::int64_t lauf_id = db.getLastInsertRowid();
    SQLite::Statement zahlung(db, "INSERT INTO zahlung (lauf_id, haendler_id, empfaenger, iban, bic, betrag, "
                                  "ende_zu_ende, verwendungszweck) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement zb(db, "INSERT INTO zahlung_beleg (zahlung_id, gutschrift_id, erneut) VALUES (?, ?, ?)");
    for (const ZahlungEntwurf& z : e.zahlungen) {
        zahlung.reset();
        zahlung.bind(1, lauf_id);
        zahlung.bind(2, z.haendler_id);
        zahlung.bind(3, z.empfaenger);
        zahlung.bind(4, z.iban);
        zahlung.bind(5, z.bic);
        zahlung.bind(6, z.betrag);
        zahlung.bind(7, z.ende_zu_ende);
        zahlung.bind(8, z.verwendungszweck);
        zahlung.exec();
        const std::int64_t zahlung_id = db.getLastInsertRowid();
        for (const std::int64_t id : z.belege) {
            zb.reset();
            zb.bind(1, zahlung_id);
            zb.bind(2, id);
            // The mark exempts a confirmed repetition from the partial unique index, which still
            // refuses a second row without it.
            zb.bind(3, e.erneut.contains(id) ? 1 : 0);
            zb.exec();
        }
    }
    t.commit();
    // Read back through LAUF_SQL so that the sum and the number of transfers are computed from the
    // stored rows.
    return *zahlungslauf(lauf_id);
}

// To be called only after the file has its final name, since a run with temp NULL is no longer
// looked at by zahlungslaeufe_abgleichen. An unknown id changes nothing and raises no error.
void Datenbank::zahlungslauf_abschliessen(std::int64_t lauf_id)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db);
    SQLite::Statement q(db, "UPDATE zahlungslauf SET temp = NULL WHERE id = ?");
    q.bind(1, lauf_id);
    q.exec();
    t.commit();
}

std::vector<ZahlungslaufZeile> Datenbank::zahlungslaeufe() const
{
    SQLite::Statement q(verbindung(), std::string(LAUF_SQL) + "ORDER BY l.id DESC");
    std::vector<ZahlungslaufZeile> liste;
    while (q.executeStep())
        liste.push_back(lauf_aus(q));
    return liste;
}

std::optional<ZahlungslaufZeile> Datenbank::zahlungslauf(std::int64_t id) const
{
    SQLite::Statement q(verbindung(), std::string(LAUF_SQL) + "WHERE l.id = ?");
    q.bind(1, id);
    if (!q.executeStep())
        return std::nullopt;
    return lauf_aus(q);
}

// Compares the exact file name; zahlungslauf_speichern uses it to keep names unique among the
// runs.
std::optional<ZahlungslaufZeile> Datenbank::zahlungslauf_namens(const std::string& dateiname) const
{
    SQLite::Statement q(verbindung(), std::string(LAUF_SQL) + "WHERE l.dateiname = ?");
    q.bind(1, dateiname);
    if (!q.executeStep())
        return std::nullopt;
    return lauf_aus(q);
}

// Transfers come in the order they were stored, the documents of each by date of issue. An unknown
// run gives an empty list.
std::vector<ZahlungZeile> Datenbank::zahlungen(std::int64_t lauf_id) const
{
    SQLite::Database& db = verbindung();
    SQLite::Statement q(db, "SELECT id, haendler_id, empfaenger, iban, bic, betrag, ende_zu_ende, verwendungszweck "
                            "FROM zahlung WHERE lauf_id = ? ORDER BY id");
    SQLite::Statement belege(db, "SELECT zb.gutschrift_id FROM zahlung_beleg zb JOIN gutschrift g ON g.id = zb.gutschrift_id "
                                 "WHERE zb.zahlung_id = ? ORDER BY g.ausgestellt, g.id");
    q.bind(1, lauf_id);
    std::vector<ZahlungZeile> liste;
    while (q.executeStep()) {
        // The reference stays valid for this pass only: the next emplace_back may move the
        // elements.
        ZahlungZeile& z = liste.emplace_back();
        z.id = q.getColumn(0).getInt64();
        z.lauf_id = lauf_id;
        z.haendler_id = q.getColumn(1).getInt64();
        z.empfaenger = q.getColumn(2).getString();
        z.iban = q.getColumn(3).getString();
        z.bic = q.getColumn(4).getString();
        z.betrag = q.getColumn(5).getInt64();
        z.ende_zu_ende = q.getColumn(6).getString();
        z.verwendungszweck = q.getColumn(7).getString();
        belege.reset();
        belege.bind(1, z.id);
        while (belege.executeStep())
            z.belege.push_back(belege.getColumn(0).getInt64());
    }
    return liste;
}

// Returns how many runs were completed and how many dropped; a run whose rename fails counts in
// neither and stays as it is.
std::pair<int, int> Datenbank::zahlungslaeufe_abgleichen()
{
    SQLite::Database& db = verbindung();
    std::vector<ZahlungslaufZeile> offen;
    {
        // Read first, so that a file without such runs is opened without a write lock.
        SQLite::Statement q(db, std::string(LAUF_SQL) + "WHERE l.temp IS NOT NULL");
        while (q.executeStep())
            offen.push_back(lauf_aus(q));
    }
    // A store opened read-only leaves its incomplete runs untouched.
    if (offen.empty() || nur_lesen())
        return {0, 0};
    int fertig = 0;
    int verworfen = 0;
    for (const ZahlungslaufZeile& l : offen) {
        // One transaction for each run, so the runs already settled stay settled if a later one
        // throws.
        Transaktion t(db);
        // The temporary file exists only complete (it was written before the run was stored):
        // the rename is finished.  Without it, the final file shows that the rename was done.
        // A rename that fails now (the folder locked) leaves the run for the next opening.
        const fs::path temp = pfad_aus_utf8(*l.temp);
        const fs::path ziel = pfad_aus_utf8(l.pfad);
        std::error_code ec;
        bool da = false;
        if (vorhanden(*l.temp)) {
            // The list first, as the run itself renames them.
            if (fs::exists(liste_zu(temp), ec))
                plattform::ersetzen(liste_zu(temp), liste_zu(ziel));
            // A result that tests true is taken as failure. Nothing has been written to the
            // database by then, so temp stays set; the next attempt copes with a list already
            // renamed, because it looks for the list before moving it.
            if (plattform::ersetzen(temp, ziel))
                continue;
            da = true;
        } else {
            da = vorhanden(l.pfad);
            // A list can be left under its temporary name without its transfer file: it follows a
            // run that was finished and is deleted with one that is dropped.
            if (fs::exists(liste_zu(temp), ec)) {
                if (da)
                    plattform::ersetzen(liste_zu(temp), liste_zu(ziel));
                else
                    fs::remove(liste_zu(temp), ec);
            }
        }
        // da decides the fate of the row: true once the final file is in place, false when neither
        // file was found.
        SQLite::Statement q(db, da ? "UPDATE zahlungslauf SET temp = NULL WHERE id = ?"
                                   : "DELETE FROM zahlungslauf WHERE id = ?");
        q.bind(1, l.id);
        q.exec();
        t.commit();
        ++(da ? fertig : verworfen);
    }
    return {fertig, verworfen};
}

} // namespace vardelo
