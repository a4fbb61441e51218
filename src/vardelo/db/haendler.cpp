// Dealers, identifiers and payout rules in the database; the capitals test and the matcher.

#include "vardelo/db/haendler.hpp"

#include <QChar>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/intern.hpp"
#include "vardelo/db/transaktion.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/stammdaten_pruefen.hpp"

namespace vardelo {

namespace {

// Decodes the code point at text[i] and advances i.  A malformed sequence yields U+FFFD (no
// letter) and advances by one byte.
char32_t naechstes_zeichen(std::string_view text, std::size_t& i)
{
    // Plain char may be signed, and a byte such as 0xC3 would then compare as negative, so each
    // byte is widened as unsigned before the range checks.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    int laenge = 0;
    char32_t cp = 0;
    // Lead bytes only. Continuation bytes (0x80 to 0xBF), 0xC0, 0xC1 and everything above 0xF4
    // match no branch and keep laenge at 0. So does ASCII, which the caller must therefore handle
    // itself before calling.
    if (c >= 0xC2 && c <= 0xDF) {
        laenge = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        laenge = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        laenge = 4;
        cp = c & 0x07;
    }
    // A sequence cut off by the end of the text is rejected here, before the loop could read past
    // text.size().
    if (laenge == 0 || i + laenge > text.size()) {
        ++i;
        return U'\uFFFD';
    }
    // Each continuation byte adds six bits. "Ü" is C3 9C: 0xC3 & 0x1F gives 3, shifted by six
    // 0xC0, and with 0x1C the result is 0xDC, U+00DC.
    for (int k = 1; k < laenge; ++k) {
        const unsigned char f = byte(i + k);
        // Only the lead byte is skipped, so the byte that broke the sequence is read again as a
        // character of its own: after C3 41 the "A" still counts as a letter.
        if ((f & 0xC0) != 0x80) {
            ++i;
            return U'\uFFFD';
        }
        cp = (cp << 6) | (f & 0x3F);
    }
    i += laenge;
    return cp;
}

// Trims through QString so that Unicode blanks such as a no-break space go as well, not just ASCII
// ones. Blanks inside the text stay.
std::string getrimmt(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .trimmed()
        .toStdString();
}

// Reads the row by column position, so the indexes 0 to 19 must follow the select list of
// HAENDLER_SPALTEN. The statement must already stand on a row.
Haendler haendler_aus(SQLite::Statement& q)
{
    Haendler h;
    h.id = q.getColumn(0).getInt64();
    h.name = q.getColumn(1).getString();
    h.ansprechpartner = q.getColumn(2).getString();
    h.email = q.getColumn(3).getString();
    h.notiz = q.getColumn(4).getString();
    h.standard_prozent = q.getColumn(5).getDouble();
    h.aktiv = q.getColumn(6).getInt() != 0;
    h.strasse = q.getColumn(7).getString();
    h.plz = q.getColumn(8).getString();
    h.ort = q.getColumn(9).getString();
    h.land = q.getColumn(10).getString();
    h.telefon = q.getColumn(11).getString();
    h.steuernummer = q.getColumn(12).getString();
    h.ust_idnr = q.getColumn(13).getString();
    h.kleinunternehmer = q.getColumn(14).getInt() != 0;
    h.iban = q.getColumn(15).getString();
    h.bic = q.getColumn(16).getString();
    h.kontoinhaber = q.getColumn(17).getString();
    h.gutschriftverfahren = q.getColumn(18).getInt() != 0;
    // NULL means the dealer has no row in haendler_kreditor. The field then stays empty, which
    // haendler_speichern takes as the account KREDITOR_BASIS + id; reading it as 0 would look like
    // a chosen account.
    if (!q.getColumn(19).isNull())
        h.kreditor = q.getColumn(19).getInt64();
    return h;
}

// The order of the columns is the contract with haendler_aus: a new column goes at the end or
// shifts the indexes there. The text ends in a blank because callers append WHERE or ORDER BY
// directly.
constexpr const char* HAENDLER_SPALTEN =
    "SELECT id, name, ansprechpartner, email, notiz, standard_prozent, aktiv, strasse, plz, ort, land, "
    "telefon, steuernummer, ust_idnr, kleinunternehmer, iban, bic, kontoinhaber, gutschriftverfahren, "
    "(SELECT konto FROM haendler_kreditor WHERE haendler_id = haendler.id) FROM haendler ";

} // namespace

// True when the name has at least two letters and none that is not a capital; digits, blanks and
// punctuation are ignored. "MÜLLER 24" passes, "MEIER GmbH" fails at the "m", and "A 1" fails
// because a single letter proves nothing.
bool ist_grossgeschrieben(std::string_view name)
{
    int buchstaben = 0;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {  // the common case without a table lookup
            ++i;
            if (c >= 'a' && c <= 'z')
                return false;
            if (c >= 'A' && c <= 'Z')
                ++buchstaben;
            continue;
        }
        const char32_t cp = naechstes_zeichen(name, i);
        // "ß" is a lowercase letter to Unicode and would make "STRAßE" fail, so it is passed over
        // without being counted: that name has five counted letters. The U+FFFD of a malformed
        // sequence is no letter and is skipped the same way.
        if (cp == U'ß' || !QChar::isLetter(cp))
            continue;
        // Tests for "not upper" rather than "lower", so a letter of a script without case also
        // ends the test with false.
        if (!QChar::isUpper(cp))
            return false;
        ++buchstaben;
    }
    return buchstaben >= 2;
}

// ---- Matcher ----

Zuordner::Zuordner(const std::map<Kennung, std::int64_t>& kennungen,
                   std::unordered_set<std::int64_t> aktive)
    : aktive_(std::move(aktive))
{
    // Regrouped by provider first and value second, so that finde can look up the two parts one
    // after the other.
    for (const auto& [kennung, id] : kennungen)
        kennungen_[kennung.anbieter][kennung.wert] = id;
    // The capitals rule is stored as an ordinary identifier under a reserved pair. If no dealer in
    // the map holds it, caps_ stays empty and finde skips the rule.
    if (const auto it = kennungen.find(Kennung{CAPS_ANBIETER, CAPS_WERT}); it != kennungen.end())
        caps_ = it->second;
}

// Decides the dealer of a position; the first rule that applies wins: the dealer it was settled
// for, the dealer fixed by hand, the capitals rule, the identifier. Whatever is left over is
// UNZUGEORDNET.
std::int64_t Zuordner::finde(std::string_view anbieter, std::string_view kennung,
                             std::string_view name, std::optional<std::int64_t> fest,
                             std::optional<std::int64_t> abgerechnet) const
{
    // Returned without asking aktive_, so a settled position stays with its dealer even after he
    // is set inactive.
    if (abgerechnet)
        return *abgerechnet;
    // A fixed dealer who is not active gives UNZUGEORDNET and does not fall through to the rules
    // below; otherwise the position could quietly move to another dealer. UNZUGEORDNET can itself
    // be the fixed choice.
    if (fest)
        return (*fest == UNZUGEORDNET || aktive_.contains(*fest)) ? *fest : UNZUGEORDNET;
    // Stands before the identifier lookup, so for Vodafone a name in capitals wins even if the
    // identifier belongs to another dealer.
    if (caps_ && anbieter == VODAFONE && ist_grossgeschrieben(name))
        return *caps_;
    const auto a = kennungen_.find(anbieter);
    if (a == kennungen_.end())
        return UNZUGEORDNET;
    const auto w = a->second.find(kennung);
    return w == a->second.end() ? UNZUGEORDNET : w->second;
}

// ---- Dealers ----

std::vector<Haendler> Datenbank::haendler_liste(bool nur_aktive) const
{
    // The id breaks ties between dealers of the same name, which keeps the order stable from call
    // to call.
    SQLite::Statement q(verbindung(), std::string(HAENDLER_SPALTEN) +
                                          (nur_aktive ? "WHERE aktiv = 1 " : "") +
                                          "ORDER BY name, id");
    std::vector<Haendler> liste;
    while (q.executeStep())
        liste.push_back(haendler_aus(q));
    return liste;
}

std::optional<Haendler> Datenbank::haendler(std::int64_t id) const
{
    SQLite::Statement q(verbindung(), std::string(HAENDLER_SPALTEN) + "WHERE id = ?");
    q.bind(1, id);
    if (!q.executeStep())
        return std::nullopt;
    return haendler_aus(q);
}

// An id of 0 inserts a dealer, any other updates that one. Master data, creditor account and
// identifiers are written in one transaction, and commit is reached only after every check has
// passed. Returns the id, which for a new dealer is known only now.
std::int64_t Datenbank::haendler_speichern(const Haendler& eingabe, const std::vector<Kennung>& kennungen)
{
    // Stored only in the checked form (an IBAN without blanks), whoever calls.
    const Haendler h = haendler_pruefen(eingabe);
    SQLite::Database& db = verbindung();
    Transaktion t(db, im_schritt());

    std::int64_t id = h.id;
    // Both statements number their first eighteen parameters alike, so one series of binds serves
    // either. Only the UPDATE has ?19, the id.
    SQLite::Statement felder(
        db, id != 0 ? "UPDATE haendler SET name = ?1, ansprechpartner = ?2, email = ?3, "
                      "notiz = ?4, standard_prozent = ?5, aktiv = ?6, strasse = ?7, plz = ?8, ort = ?9, "
                      "land = ?10, telefon = ?11, steuernummer = ?12, ust_idnr = ?13, kleinunternehmer = ?14, "
                      "iban = ?15, bic = ?16, kontoinhaber = ?17, gutschriftverfahren = ?18 WHERE id = ?19"
                    : "INSERT INTO haendler (name, ansprechpartner, email, notiz, standard_prozent, aktiv, "
                      "strasse, plz, ort, land, telefon, steuernummer, ust_idnr, kleinunternehmer, iban, bic, "
                      "kontoinhaber, gutschriftverfahren) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                      "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)");
    felder.bind(1, h.name);
    felder.bind(2, h.ansprechpartner);
    felder.bind(3, h.email);
    felder.bind(4, h.notiz);
    felder.bind(5, h.standard_prozent);
    felder.bind(6, h.aktiv ? 1 : 0);
    felder.bind(7, h.strasse);
    felder.bind(8, h.plz);
    felder.bind(9, h.ort);
    felder.bind(10, h.land);
    felder.bind(11, h.telefon);
    felder.bind(12, h.steuernummer);
    felder.bind(13, h.ust_idnr);
    felder.bind(14, h.kleinunternehmer ? 1 : 0);
    felder.bind(15, h.iban);
    felder.bind(16, h.bic);
    felder.bind(17, h.kontoinhaber);
    felder.bind(18, h.gutschriftverfahren ? 1 : 0);
    if (id != 0) {
        felder.bind(19, id);
        // A dealer deleted meanwhile (in another window or on another PC) is not silently
        // reported as saved.
        if (felder.exec() == 0)
            throw UngueltigerWert(fmt::format(
                "Der Händler „{}“ ist nicht mehr gespeichert; bitte die Liste neu öffnen.",
                h.name));
    } else {
        felder.exec();
        // Must be read before the inserts into the tables below, since each of them can replace
        // the last rowid.
        id = db.getLastInsertRowid();
    }

    // Two dealers on one creditor account would merge their balances in the adviser's books.
    const std::int64_t konto = h.kreditor.value_or(KREDITOR_BASIS + id);
    // A dealer without a row of his own counts with KREDITOR_BASIS + his id, so these implied
    // accounts are compared too: giving dealer 7 the account KREDITOR_BASIS + 9 is refused while
    // dealer 9 has no row. The dealer being saved is left out, or his own account would block him.
    SQLite::Statement gleich(db, "SELECT h.name FROM haendler h LEFT JOIN haendler_kreditor c "
                                 "ON c.haendler_id = h.id WHERE h.id <> ?1 AND coalesce(c.konto, ?2 + h.id) = ?3");
    gleich.bind(1, id);
    gleich.bind(2, KREDITOR_BASIS);
    gleich.bind(3, konto);
    if (gleich.executeStep())
        throw UngueltigerWert(fmt::format("Das Kreditorenkonto {} hat schon der Händler „{}“.", konto,
                                          gleich.getColumn(0).getString()));
    // Removed in every case and written again only if an account is given, so clearing the field
    // returns the dealer to KREDITOR_BASIS + id.
    SQLite::Statement kreditor_weg(db, "DELETE FROM haendler_kreditor WHERE haendler_id = ?");
    kreditor_weg.bind(1, id);
    kreditor_weg.exec();
    if (h.kreditor) {
        SQLite::Statement kreditor(db, "INSERT INTO haendler_kreditor (haendler_id, konto) VALUES (?, ?)");
        kreditor.bind(1, id);
        kreditor.bind(2, *h.kreditor);
        kreditor.exec();
    }

    // The given list replaces the dealer's identifiers as a whole.
    SQLite::Statement loeschen(db, "DELETE FROM kennung WHERE haendler_id = ?");
    loeschen.bind(1, id);
    loeschen.exec();

    // The dealer's own identifiers are already deleted, so a hit is either another dealer's or one
    // inserted earlier in this loop. The same identifier twice in the list, such as "12" and " 12
    // ", is therefore refused as well, naming the dealer himself.
    SQLite::Statement inhaber(db, "SELECT h.name FROM kennung k JOIN haendler h "
                                  "ON h.id = k.haendler_id WHERE k.anbieter = ? AND k.wert = ?");
    SQLite::Statement neu(db, "INSERT INTO kennung (haendler_id, anbieter, wert) VALUES (?, ?, ?)");
    for (const Kennung& k : kennungen) {
        const std::string wert = getrimmt(k.wert);
        if (wert.empty())
            continue;
        // Both statements are reused for each identifier; SQLite accepts new bindings only after a
        // reset.
        inhaber.reset();
        inhaber.bind(1, k.anbieter);
        inhaber.bind(2, wert);
        if (inhaber.executeStep()) {
            const std::string name = inhaber.getColumn(0).getString();
            if (k.anbieter == CAPS_ANBIETER)
                throw UngueltigerWert(fmt::format(
                    "Die Regel „Vodafone-Kundenname in GROSSBUCHSTABEN“ ist bereits dem Händler "
                    "„{}“ zugeordnet – sie kann nur einen Händler haben.",
                    name));
            throw UngueltigerWert(fmt::format(
                "Die Kennung {} ({}) ist bereits dem Händler „{}“ zugeordnet.", wert, k.anbieter,
                name));
        }
        neu.reset();
        neu.bind(1, id);
        neu.bind(2, k.anbieter);
        neu.bind(3, wert);
        neu.exec();
    }
    t.commit();
    return id;
}

// Deletes a dealer to whom no document was ever issued. An id that is not stored passes without an
// error.
void Datenbank::haendler_loeschen(std::int64_t id)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db);
    // The documents issued to him keep him: he can only be set inactive.
    {
        // The inner join with GROUP BY gives no row at all when there is no document; without the
        // grouping, count would always return a row, and every deletion would be refused. The kind
        // of document is not asked, so cancelled ones and cancellations hold the dealer too.
        SQLite::Statement q(db, "SELECT h.name, count(g.id) FROM haendler h JOIN gutschrift g "
                                "ON g.haendler_id = h.id WHERE h.id = ? GROUP BY h.id");
        q.bind(1, id);
        if (q.executeStep())
            throw PositionAbgerechnet(fmt::format(
                "Der Händler „{}“ kann nicht gelöscht werden: an ihn {} ausgestellt. Er kann nur auf inaktiv "
                "gesetzt werden.",
                q.getColumn(0).getString(),
                q.getColumn(1).getInt64() == 1 ? std::string("wurde ein Beleg")
                                               : fmt::format("wurden {} Belege", q.getColumn(1).getInt64())));
    }
    SQLite::Statement q(db, "DELETE FROM haendler WHERE id = ?");
    q.bind(1, id);
    q.exec();
    t.commit();
}

std::vector<Kennung> Datenbank::kennungen(std::int64_t haendler_id) const
{
    SQLite::Statement q(verbindung(), "SELECT anbieter, wert FROM kennung WHERE haendler_id = ? "
                                      "ORDER BY anbieter, wert");
    q.bind(1, haendler_id);
    std::vector<Kennung> liste;
    while (q.executeStep())
        liste.push_back({q.getColumn(0).getString(), q.getColumn(1).getString()});
    return liste;
}

std::map<Kennung, std::int64_t> Datenbank::kennung_map() const
{
    // Identifiers of inactive dealers are left out but stay stored, so they match again once the
    // dealer is active.
    SQLite::Statement q(verbindung(), "SELECT k.anbieter, k.wert, k.haendler_id FROM kennung k "
                                      "JOIN haendler h ON h.id = k.haendler_id WHERE h.aktiv = 1");
    std::map<Kennung, std::int64_t> map;
    while (q.executeStep())
        map[{q.getColumn(0).getString(), q.getColumn(1).getString()}] = q.getColumn(2).getInt64();
    return map;
}

// Both queries take active dealers only. finde relies on this: it checks aktive_ for a fixed
// dealer, but returns hits of the capitals rule and of the identifiers unchecked.
Zuordner Datenbank::zuordner() const
{
    std::map<Kennung, std::int64_t> kennungen = kennung_map();
    SQLite::Statement q(verbindung(), "SELECT id FROM haendler WHERE aktiv = 1");
    std::unordered_set<std::int64_t> aktive;
    while (q.executeStep())
        aktive.insert(q.getColumn(0).getInt64());
    return Zuordner(kennungen, std::move(aktive));
}

// ---- Payout rules ----

std::map<std::string, double> Datenbank::regeln(std::int64_t haendler_id) const
{
    // Holds only the rules set for this dealer; for a kind that is missing here, prozent_fuer
    // falls back to his standard_prozent.
    SQLite::Statement q(verbindung(),
                        "SELECT provisionsart, prozent FROM regel WHERE haendler_id = ?");
    q.bind(1, haendler_id);
    std::map<std::string, double> map;
    while (q.executeStep())
        map[q.getColumn(0).getString()] = q.getColumn(1).getDouble();
    return map;
}

// Sets or, with no percentage, removes one rule. 0 is a rule like any other and differs from none.
// It opens no transaction; regel_setzen calls it inside its own.
void regel_schreiben(SQLite::Database& db, std::int64_t haendler_id, const std::string& provisionsart,
                     std::optional<double> prozent)
{
    if (prozent) {
        SQLite::Statement q(db, "INSERT INTO regel (haendler_id, provisionsart, prozent) "
                                "VALUES (?, ?, ?) ON CONFLICT (haendler_id, provisionsart) "
                                "DO UPDATE SET prozent = excluded.prozent");
        q.bind(1, haendler_id);
        q.bind(2, provisionsart);
        q.bind(3, *prozent);
        q.exec();
    } else {
        SQLite::Statement q(db, "DELETE FROM regel WHERE haendler_id = ? AND provisionsart = ?");
        q.bind(1, haendler_id);
        q.bind(2, provisionsart);
        q.exec();
    }
}

void Datenbank::regel_setzen(std::int64_t haendler_id, const std::string& provisionsart,
                             std::optional<double> prozent)
{
    SQLite::Database& db = verbindung();
    Transaktion t(db, im_schritt());
    // Inside a step the rule as it was goes with it, so that undoing restores it.
    if (im_schritt()) {
        // Must be read before regel_schreiben overwrites it.
        const std::map<std::string, double> vorher = regeln(haendler_id);
        const auto it = vorher.find(provisionsart);
        // prozent stays null when there was no rule before, which keeps that case apart from a
        // rule of 0 percent.
        nlohmann::ordered_json r{{"haendler", haendler_id}, {"art", provisionsart}, {"prozent", nullptr}};
        if (it != vorher.end())
            r["prozent"] = it->second;
        schritt_daten("regel", r.dump());
    }
    regel_schreiben(db, haendler_id, provisionsart, prozent);
    t.commit();
}

// The rule for this kind comes first, then the dealer's standard_prozent. With a standard of 80
// and a rule of 65 for one kind, that kind gives 65 and the others 80. Unassigned positions and
// ids that are not stored give 100.
double Datenbank::prozent_fuer(std::int64_t haendler_id, const std::string& provisionsart) const
{
    if (haendler_id == UNZUGEORDNET)
        return 100.0;
    SQLite::Database& db = verbindung();
    SQLite::Statement regel(db, "SELECT prozent FROM regel WHERE haendler_id = ? "
                                "AND provisionsart = ?");
    regel.bind(1, haendler_id);
    regel.bind(2, provisionsart);
    // The existence of the row decides, not its value, so a rule of 0 percent does not fall back
    // to the standard.
    if (regel.executeStep())
        return regel.getColumn(0).getDouble();
    SQLite::Statement standard(db, "SELECT standard_prozent FROM haendler WHERE id = ?");
    standard.bind(1, haendler_id);
    if (standard.executeStep())
        return standard.getColumn(0).getDouble();
    return 100.0;
}

// Adds one identifier by reading the dealer with his list and saving both again.
// haendler_speichern replaces the list as a whole, so passing it only the new identifier would
// delete the others.
void Datenbank::kennung_hinzufuegen(std::int64_t haendler_id, const Kennung& kennung)
{
    const std::optional<Haendler> h = haendler(haendler_id);
    if (!h)
        throw UngueltigerWert("Der Händler ist nicht mehr gespeichert.");
    std::vector<Kennung> liste = kennungen(haendler_id);
    // Trimmed as haendler_speichern does it, so that the comparison below meets the stored form: "
    // 12 " is found as "12".
    const Kennung neu{kennung.anbieter, getrimmt(kennung.wert)};
    // A dealer who holds it already keeps it; appending it again would only be refused.
    if (neu.wert.empty() || std::find(liste.begin(), liste.end(), neu) != liste.end())
        return;
    liste.push_back(neu);
    haendler_speichern(*h, liste);
    // Recorded only after the save succeeded. An identifier refused because another dealer holds
    // it throws before this, and one the dealer already had returned earlier, so neither leaves an
    // entry.
    schritt_daten("kennung", nlohmann::ordered_json{{"haendler", haendler_id}, {"anbieter", neu.anbieter},
                                  {"wert", neu.wert}, {"da", true}}.dump());
}

} // namespace vardelo
