#pragma once
// The data store: one SQLite file with dealers, identifiers, payout rules, settlements, imported
// files and positions, the undo steps, the issued Gutschriften with their number series, and the
// payment runs that pay them.
//
// Ownership: a Datenbank owns its one connection for its whole life (until close() or the
// destructor).  It is used by one thread.  Records it returns are plain values owned by the
// caller.
//
// Transactions: every writing operation is one transaction, committed when the operation
// returns and rolled back when it throws, so it takes effect whole or not at all.  No
// transaction stays open between two operations; reads run in autocommit and see the last
// committed state.  The one grouping: the operations of a command recorded as an undo step
// (SchrittAufnahme, schritt.hpp) join the step's transaction, so a command with its step takes
// effect whole or not at all.
//
// Failures: SQLite's own errors arrive as SQLite::Exception (a std::runtime_error whose text
// names the violated constraint, e.g. "UNIQUE constraint failed: haendler.name"); identifier
// conflicts and other invalid input as vardelo::UngueltigerWert; failures to open, back up or
// restore a file as vardelo::DatenbankFehler with a German message naming the file.  Reads of
// ids that do not exist give std::nullopt, an empty list or an empty map, never an error.
// Every operation on a closed Datenbank throws DatenbankFehler.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "vardelo/db/abrechnung.hpp"
#include "vardelo/db/auswertung.hpp"
#include "vardelo/db/gutschriftzeile.hpp"
#include "vardelo/db/haendler.hpp"
#include "vardelo/db/nummernkreis.hpp"
#include "vardelo/db/positionszeile.hpp"
#include "vardelo/db/schritt.hpp"
#include "vardelo/db/zahlungslauf.hpp"
#include "vardelo/db/wiederholung.hpp"
#include "vardelo/db/zuordner.hpp"

namespace SQLite {
class Database;
class Statement;
}

namespace vardelo {

struct ImportErgebnis;
struct Rechenzeile;

// Schema version of the files this program writes; stored as text in table meta.  Version 3
// marks a percentage the user chose with manuell = 2 and keeps the undo steps with the history
// of the positions (tables schritt, schritt_position, and the removed files' rows in
// datei_entfernt and position_entfernt).  Version 4 adds what a settled month needs:
//
// - haendler: strasse (street and number), plz, ort, land ('DE'), telefon, steuernummer,
//   ust_idnr, kleinunternehmer (0/1, § 19 UStG), iban (without blanks), bic, kontoinhaber (''
//   stands for the dealer's name), gutschriftverfahren (1: the dealer agreed to self-billing).
//   All texts NOT NULL with '' for "not given", so old dealers read as dealers without them.
// - abrechnung: leistung_von, leistung_bis, the service period as ISO dates, NULL when unknown.
// - gutschrift: one issued document, never changed or deleted once written; its number, art
//   ('gutschrift'; 'storno', the cancellation of storno_zu with the amounts negated; 'rechnung',
//   a dealer without self-billing whose statement is stored as his document, without a number
//   of ours), ausgestellt (ISO date), erstellt (timestamp), settlement, dealer, service period,
//   netto, satz (the VAT rate applied, 0 without VAT), ust, brutto (cents, brutto = netto + ust)
//   and both parties as printed (aussteller_json, empfaenger_json).  storniert_durch names the
//   cancellation of a cancelled document; a document is cancelled once at most and a
//   cancellation never.  The settlement and the dealer have no ON DELETE: one with documents
//   cannot be deleted (FOREIGN KEY constraint failed).
// - gutschrift_position: the positions of a document with their payouts as issued.
//   position_id has no foreign key: a cancelled document keeps its list even when the file of
//   those positions is removed afterwards.
// - gutschrift_dokument: the bytes of a document's files by art ('pdf', 'xml', …) with the file
//   name they are exported under; every export writes these bytes.
// - nummernkreis: per series (kreis 'gutschrift') the number format, the year of the running
//   number (NULL before the first number) and the next running number.  It is read and moved
//   on in the transaction that stores the document, so a number is given once and none is
//   skipped; the format lives here, not in a PC's settings, because the series belongs to the
//   file that several PCs may share.
// - position: gutschrift_id, the valid document that settled the position (NULL: open), and
//   haendler_abgerechnet, the dealer it was settled for; both set when issuing and cleared
//   together by the cancellation.  A position with a gutschrift_id is locked.
//
// Version 5 adds the payment runs (db/zahlungslauf.hpp tells their invariant):
//
// - zahlungslauf: one SEPA transfer file: its name (unique), its full path, temp (the complete
//   file's temporary name while it is not renamed yet, NULL afterwards), the run's date, the
//   requested execution date, when it was stored and the file's MsgId.
// - zahlung: one transfer of a run: the dealer, his name, IBAN and BIC as written, the amount
//   (above 0), EndToEndId and remittance text.
// - zahlung_beleg: the documents a transfer pays (gross above 0) or nets (below 0).  erneut = 1
//   marks a document included again with the user's confirmation; without it a document is in
//   one transfer at most (unique index ux_zahlung_beleg_einmal).
//
// Version 6 recognises a contract line that a statement repeats (wiederholung.hpp):
//
// - position: vertrag, the contract key of its statement fields (vertragsschluessel,
//   importer/vertrag.hpp), filled by the migration for the positions stored before.
//   wiederholung: where the position stood already when the user took it anyway (text,
//   „Dezember 2026“ (aus „freenet_KW49_2026.csv“)), NULL otherwise.
// - abrechnung_datei: wiederholung, the user's choice for the file's repeated rows (text), NULL
//   when none repeated; zeitraeume, the periods of its rows (zeitraeume_text), so that only the
//   positions of files overlapping a new one's periods are read, and a new month costs no
//   index on the million positions.
//
// Version 7 adds position_suche, the full-text index (FTS5, three-character pieces) of each
// position's customer first name and name, phone number and identifier, kept by triggers on
// table position; it holds no copy of the texts.
//
// Version 8 links a cancellation to the contract it cancels:
//
// - position: ursprung_id, the id of the positive position (of the same dealer, provider, phone
//   number and commission type, in this or an earlier settlement) whose payout the cancellation
//   takes back; NULL for every other position and a cancellation without original.  No foreign
//   key: the original may wait with its removed file for the undo of the removal.
// - schritt_position: ursprung_id, the link as the step keeps it with the other payout state.
//
// Version 9 gives a dealer his creditor account for the tax adviser's bookings:
//
// - haendler_kreditor: the account a dealer was given by hand; a dealer without a row has the
//   default 70000 + id (Haendler::kreditor_konto).  Two dealers never share one account, given
//   or default (haendler_speichern refuses it).  A table of its own, so that the dealers' rows
//   stay as they were.
//
// Versions 1 to 8 are migrated.
inline constexpr int SCHEMA_VERSION = 9;

// A database file that cannot be opened, created, backed up or restored.  The message is German
// and names the file.
class DatenbankFehler : public std::runtime_error {
public:
    explicit DatenbankFehler(const std::string& meldung) : std::runtime_error(meldung) {}
};

class Datenbank {
public:
    // Opens or creates the file (and its missing parent folders) and brings it to the current
    // schema; an older file is migrated.  A lock held by another process is waited for up to
    // five seconds.  Throws DatenbankFehler when the folder cannot be created, the file cannot
    // be opened, is no SQLite database or stays locked; folders and a file created by the
    // failed attempt are removed again.
    explicit Datenbank(const std::filesystem::path& pfad);
    ~Datenbank();
    Datenbank(Datenbank&&) noexcept;
    Datenbank& operator=(Datenbank&&) noexcept;
    Datenbank(const Datenbank&) = delete;
    Datenbank& operator=(const Datenbank&) = delete;

    // The path the database was opened with.
    const std::filesystem::path& path() const { return path_; }

    // Closes the connection; later operations throw DatenbankFehler.  Closing twice is harmless.
    void close();
    bool offen() const { return static_cast<bool>(db_); }

    // Whether the file could only be opened for reading (a write-protected file or medium):
    // everything can be read, every write fails with SQLite's READONLY.
    bool nur_lesen() const;

    // The file's change counter as this connection sees it (SQLite's data_version): it moves
    // when another connection (another PC, another program) commits, never with this
    // connection's own writes.
    std::int64_t datenstand() const;

    // The stand (datenstand()) at which the caller read what it shows.  From then on a recorded
    // step (SchrittAufnahme) and an undo or redo compare it inside their transaction, before
    // they write: when another connection has committed since, they throw FremdGeaendert
    // (speicherfehler.hpp) and write nothing.  std::nullopt, the default, compares nothing.
    void ansicht_gelesen(std::optional<std::int64_t> stand) { gelesen_ = stand; }
    std::optional<std::int64_t> ansicht_stand() const { return gelesen_; }

    // Writes a complete, consistent copy of the open database to ziel with SQLite's online
    // backup; the target's former content is replaced.  The copy is written beside ziel under a
    // temporary name and renamed over it when complete, so ziel is never half-written.  Throws
    // DatenbankFehler naming the cause (a full disk, a write-protected file); ziel then stays
    // as it was and no temporary file is left.
    void backup(const std::filesystem::path& ziel) const;

    // Replaces ziel by a byte copy of quelle, after testing that quelle is a database of this
    // program (it has a table haendler).  The copy goes to a temporary file beside ziel that is
    // then renamed over it, so ziel is either the old or the new file, never a half-copied one.
    // The caller closes its own connection to ziel first.  Throws DatenbankFehler; ziel stays
    // untouched on failure.
    static void restore(const std::filesystem::path& quelle, const std::filesystem::path& ziel);

    // Local wall-clock time as "YYYY-MM-DD HH:MM:SS"; such texts sort in time order.
    static std::string _now();

    // ---- Dealers, identifiers, payout rules ----

    // All dealers (or only the active ones) ordered by name, ASCII letters without case.
    std::vector<Haendler> haendler_liste(bool nur_aktive = false) const;
    std::optional<Haendler> haendler(std::int64_t id) const;

    // Stores the dealer (new when h.id is 0) with exactly the given identifiers, values trimmed,
    // empty values skipped.  Returns the dealer id.  Throws UngueltigerWert when a pair is held
    // already (by another dealer or earlier in the same list) or when h.id names no stored
    // dealer, SQLite::Exception for a duplicate name ("UNIQUE … haendler.name").  The fields are
    // stored as haendler_pruefen (stammdaten_pruefen.hpp) gives them, which throws
    // UngueltigerWert naming a malformed one (IBAN, USt-IdNr., …).  On any failure nothing is
    // changed.
    std::int64_t haendler_speichern(const Haendler& h, const std::vector<Kennung>& kennungen);

    // Deletes the dealer with his identifiers and rules.  Fixed assignments to him stay and
    // from then on count as no dealer.  A dealer documents were issued to is kept: throws
    // PositionAbgerechnet ("… kann nur auf inaktiv gesetzt werden.").
    void haendler_loeschen(std::int64_t id);

    // The dealer's identifiers ordered by provider key, then value as plain text.
    std::vector<Kennung> kennungen(std::int64_t haendler_id) const;

    // Every identifier of an active dealer, mapped to that dealer's id.
    std::map<Kennung, std::int64_t> kennung_map() const;

    // A matcher on a snapshot of the current dealers and identifiers.
    Zuordner zuordner() const;

    // The dealer's payout rules: commission type → percentage.
    std::map<std::string, double> regeln(std::int64_t haendler_id) const;

    // Sets (or with std::nullopt removes) the dealer's rule for one commission type.
    void regel_setzen(std::int64_t haendler_id, const std::string& provisionsart,
                      std::optional<double> prozent);

    // The payout percentage for a dealer and commission type: 100 for no dealer, else his rule
    // for exactly that type, else his standard percentage, else (no such dealer) 100.
    double prozent_fuer(std::int64_t haendler_id, const std::string& provisionsart) const;

    // ---- Settlements, imported files, positions ----

    // Creates a settlement and returns its id.
    std::int64_t abrechnung_neu(const std::string& titel);

    // Every settlement with its position count and file names, most recently changed first.
    std::vector<AbrechnungUebersicht> abrechnungen() const;
    std::optional<AbrechnungZeile> abrechnung(std::int64_t id) const;

    // Sets the title and the change time.
    void abrechnung_umbenennen(std::int64_t id, const std::string& titel);

    // Sets the service period (ISO dates, none for unknown) and the change time.  Throws
    // UngueltigerWert for a date that is no ISO date or an end before the start.
    void leistungszeitraum_setzen(std::int64_t id, const std::optional<std::string>& von,
                                  const std::optional<std::string>& bis);

    // Deletes the settlement with its imported files and positions.  One with issued documents
    // is kept: throws PositionAbgerechnet.
    void abrechnung_loeschen(std::int64_t id);

    // Sets the settlement's change time to now.
    void touch(std::int64_t id);

    // The settlement's imported files in import order.
    std::vector<DateiZeile> dateien(std::int64_t abrechnung_id) const;

    // The title of the settlement of every imported file with this digest (one per file row, so
    // a settlement may appear twice); empty when the file was never imported.
    std::vector<std::string> datei_schon_importiert(const std::string& sha256) const;

    // Deletes an imported file and its positions; the settlement's change time stays.  A file
    // holding settled positions stays: throws PositionAbgerechnet naming their documents.
    void datei_entfernen(std::int64_t datei_id);

    // The rows of the read file that repeat positions stored in any settlement, with the files
    // those stand in (wiederholung.hpp).  Only reads; the positions of the periods the file
    // overlaps are looked at, found through their contract keys.
    Wiederholungen wiederholungen(const ImportErgebnis& ergebnis) const;

    // Stores one read statement file with its positions in one transaction: each position
    // numbered on after the settlement's highest number, matched to its dealer and paid out by
    // his percentage, with its contract key.  `uebernahme` says what becomes of the rows that
    // repeat stored positions (left out, or stored with where they stood) and the note the
    // file's entry keeps; by default every row is stored.  Returns the number of positions
    // stored.  A settlement that does not
    // exist fails on the foreign key (SQLite::Exception); a fault of the machine (a full disk, a
    // write-protected medium) throws SpeicherFehler naming the file; any failure stores nothing.
    std::int64_t importieren(std::int64_t abrechnung_id, const ImportErgebnis& ergebnis,
                             const Uebernahme& uebernahme = {});

    // The settlement's positions ordered by their running number, each with the dealer the
    // matcher assigns now (a settled one: the dealer it was settled for) and the document that
    // settled it.  Without mit_roh the statement rows (roh) stay empty.
    std::vector<PositionsZeile> positionen(std::int64_t abrechnung_id, bool mit_roh = true) const;

    // Fixes the dealer of the given positions (a dealer id, 0 for no dealer, std::nullopt for
    // automatic assignment) and recomputes the amounts of those whose payout is not the user's
    // decision, in one transaction: assignments and amounts are stored together or not at all.
    // This and the two payout operations below refuse a list holding a settled position whole
    // (PositionAbgerechnet naming its document; nothing written).
    void haendler_zuweisen(const std::vector<std::int64_t>& position_ids,
                           std::optional<std::int64_t> haendler_id);

    // Sets a position's amount by hand (manuell 1, prozent NULL).
    void betrag_setzen(std::int64_t position_id, std::int64_t cent);

    // Computes the given positions with the percentage (those carrying a decision of the user
    // only with the flag) and returns how many were changed.  `art` says whose percentage it is:
    // Manuell::Nein for the rule's (the position is an ordinary computed one again),
    // Manuell::Prozent for the user's own choice, which later recomputations keep.  Throws
    // UngueltigerWert for a percentage that is no number.
    std::int64_t prozent_anwenden(const std::vector<std::int64_t>& position_ids, double prozent,
                                  bool auch_manuelle = true, Manuell art = Manuell::Nein);

    // Recomputes the settlement by the current dealers and rules (positions carrying a decision
    // of the user only with the flag, which ends their decisions), writes only positions whose
    // values change and returns their number.  Settled positions are passed over.
    std::int64_t neu_berechnen(std::int64_t abrechnung_id, bool auch_manuelle = false);

    // "Auf Regel zurücksetzen": each given position computed as an import or recomputation of
    // today computes it, ending the user's decisions: by its dealer's percentage, a cancellation
    // by the original it follows.  Refuses a list holding a settled position whole, as the
    // operations above.  Returns the number of positions reached.
    std::int64_t nach_regel_berechnen(const std::vector<std::int64_t>& position_ids);

    // Cancellations and the contracts they take back (ursprung.hpp tells the rule).  Every
    // operation that computes a payout by the rules (importieren, haendler_zuweisen,
    // neu_berechnen, nach_regel_berechnen) gives a cancellation of a dealer the share of its
    // original's payout that it cancels, and stores the link; a stored link is kept while its
    // original still qualifies.  A cancellation without original is computed by the percentage.
    //
    // The settlement's linked cancellations with their originals, by cancellation id; a link whose
    // original is no longer stored is left out.
    std::unordered_map<std::int64_t, StornoUrsprung> ursprunge(std::int64_t abrechnung_id) const;

    // ---- Undo steps and history (schritte.cpp; a command records its step with a
    //      SchrittAufnahme around its operations) ----

    // The step Strg+Z would undo (the newest one done) and the one Strg+Y would redo (the one
    // undone last); none when there is nothing.
    std::optional<SchrittZeile> rueckgaengig_schritt(std::int64_t abrechnung_id) const;
    std::optional<SchrittZeile> wiederholen_schritt(std::int64_t abrechnung_id) const;

    // Undoes or redoes that step whole in one transaction and stamps the settlement.  A step
    // that can no longer be applied whole (its positions were removed with their file, its
    // identifier went to another dealer) is dropped unapplied and reported as skipped.  A step
    // touching settled positions is refused and kept (PositionAbgerechnet; nothing changes).
    SchrittErgebnis rueckgaengig(std::int64_t abrechnung_id);
    SchrittErgebnis wiederholen(std::int64_t abrechnung_id);

    // The positions the step being recorded has changed so far, each with its payout state now,
    // read in the step's transaction; empty outside a step.  What a command hands on instead of
    // the caller reading the settlement again (schritt_aenderungen.cpp).
    std::vector<SchrittStand> schritt_aenderungen() const;

    // The position's history, oldest first: its import, then every step done that changed it.
    // Empty for a position that does not exist.
    std::vector<VerlaufZeile> verlauf(std::int64_t position_id) const;

    // ---- Number series of the Gutschriften (nummernkreis.cpp) ----

    // The series as stored; the default format when the file has no row for it.
    Nummernkreis nummernkreis() const;

    // Sets the format and the running number the next document of year `jahr` (this year)
    // gets.  Throws UngueltigerWert for a format nummernformat_pruefen refuses, a number below 1,
    // or a number that would give one already given in this format ("Die Nummer GS-2027-0012
    // ist bereits vergeben …").  A number above the last one given is allowed (a series carried
    // on from elsewhere).
    void nummernkreis_setzen(const std::string& format, std::int64_t naechste, int jahr);
    // The checks of nummernkreis_setzen alone, writing nothing (for a dialog before it closes).
    void nummernkreis_pruefen(const std::string& format, std::int64_t naechste, int jahr) const;

    // ---- An identifier added by a command (haendler.cpp) ----
    // Gives the dealer one more identifier, as haendler_speichern with the pair appended (the
    // same refusal when another dealer holds it).  Inside a step, undoing removes it again.
    void kennung_hinzufuegen(std::int64_t haendler_id, const Kennung& kennung);

    // ---- Issued documents (gutschriften.cpp) ----
    //
    // A document is stored whole in the transaction that draws its number and is never changed
    // afterwards but for the mark of its cancellation.  The positions it settles are locked from
    // then on: position_schreiben refuses every write to them (PositionAbgerechnet), so do
    // undo and redo of a step touching them, removing their file and deleting their dealer or
    // settlement; recomputations pass over them.

    // Issues the documents of the given dealers (each once, in the given order) for the
    // settlement's open positions, dated `datum` (ISO), in one transaction: for each dealer his
    // open positions as the matcher gives them in that transaction, the next number of the series
    // (a dealer with self-billing; DokumentArt::Rechnung without), then `bauen`, whose content is
    // checked and stored with the positions' payouts and the files, and the positions marked as
    // settled for that dealer.  `bauen` runs on the calling thread while the positions' rows are
    // written on a second one: it must not use the store.  Throws UngueltigerWert for a date that is no ISO date or lies
    // before the series' year, a settlement or dealer that is not stored, a dealer without open
    // positions, a content that does not match (net not the payouts' sum, gross not net + VAT, a
    // file art twice); FremdGeaendert when another connection has written since the stand read;
    // whatever `bauen` throws passes.  On any failure nothing is stored and no number is taken.
    std::vector<GutschriftZeile> gutschriften_ausstellen(std::int64_t abrechnung_id,
                                                         const std::vector<std::int64_t>& haendler_ids,
                                                         const std::string& datum, const GutschriftBauen& bauen);

    // Cancels the document, dated `datum` (not before the original's date): a cancellation with
    // the next number (none for a Rechnung), the amounts `bauen` gives (exactly the original's
    // negated), its positions with their payouts negated and its files; the original marked as
    // cancelled; its positions open again (no document, no settled dealer), payouts unchanged.
    // Throws UngueltigerWert for an unknown id, a cancellation, a document cancelled already, a
    // date before the original's; FremdGeaendert as above.  Nothing stored on failure.
    GutschriftZeile gutschrift_stornieren(std::int64_t gutschrift_id, const std::string& datum,
                                          const GutschriftBauen& bauen);

    // Every document the filter lets through, newest issue date first, then the higher id.
    std::vector<GutschriftZeile> gutschriften(const GutschriftFilter& filter = {}) const;
    std::optional<GutschriftZeile> gutschrift(std::int64_t id) const;
    // The document's stored files ordered by art.
    std::vector<Dokument> gutschrift_dokumente(std::int64_t gutschrift_id) const;
    // The document's positions as it lists them: each position's row with the payout the
    // document states (a cancellation's negated) and the document's dealer, in the settlement's
    // order; positions no longer stored are left out.
    std::vector<PositionsZeile> gutschrift_positionen(std::int64_t gutschrift_id) const;

    // The valid documents that settle positions of the settlement, by document id.
    std::map<std::int64_t, GutschriftKurz> gutschriften_der_abrechnung(std::int64_t abrechnung_id) const;

    // Every settlement's state of settlement, by settlement id.
    std::map<std::int64_t, AbrechnungStatus> abrechnung_stati() const;

    // Throws PositionAbgerechnet naming the document when one of the positions is settled.
    void abgerechnete_ablehnen(const std::vector<std::int64_t>& position_ids) const;

    // The dealer's positions per settlement (settled ones by the dealer they were settled for,
    // open ones by the matcher now), newest changed settlement first, and how many documents
    // were issued to him.
    struct Verwendung {
        std::vector<std::pair<std::int64_t, std::int64_t>> positionen;  // (settlement id, count)
        std::int64_t dokumente = 0;
    };
    Verwendung haendler_verwendung(std::int64_t haendler_id) const;

    // ---- Across settlements (auswertung.cpp) ----

    // Per settlement of the list and dealer holding positions in it, their totals (see
    // AbrechnungsSumme); unassigned positions under UNZUGEORDNET.  Ordered by settlement id,
    // then dealer id.  Two queries whatever the number of settlements: the positions summed up
    // in SQL per what decides their dealer, the documents per settlement and dealer.
    std::vector<AbrechnungsSumme> abrechnungs_summen(const std::vector<std::int64_t>& abrechnung_ids) const;

    // The positions of every settlement that hold all words of suchbegriffe(text), newest
    // imported first, at most `hoechstens`; empty when the text has no word to look for.  Uses
    // the full-text index position_suche, so it does not read every position.
    std::vector<SuchTreffer> positionen_suchen(const std::string& text, std::size_t hoechstens) const;

    // ---- Payment runs (zahlungen.cpp) ----

    // The documents in no payment run, oldest first (issue date, then id): what is still to be
    // paid or netted.  A Gutschrift cancelled before it was paid and its cancellation net to
    // nothing and are left out, both.
    std::vector<GutschriftZeile> offene_belege() const;
    // Per document id, the newest run holding it.
    std::map<std::int64_t, BelegImLauf> belege_in_laeufen() const;

    // Stores the run in one transaction, after checking it against what the store holds then:
    // each transfer's documents belong to its dealer, are no plain statements (a dealer's own
    // invoice is not ours to pay) and sum to its amount, which is above 0; a document already in
    // a run is refused (BereitsGezahlt naming it and that run) unless it is in e.erneut; the file
    // name is not taken by another run.  Throws UngueltigerWert for the rest, FremdGeaendert
    // when another connection has written since the stand read.  The run is stored with its
    // temporary file (temp): the caller has written that file completely before and renames it
    // afterwards, then calls zahlungslauf_abschliessen.  Nothing stored on failure.
    ZahlungslaufZeile zahlungslauf_speichern(const ZahlungslaufEntwurf& e);
    // Marks the run complete: its file is in place under its own name.
    void zahlungslauf_abschliessen(std::int64_t lauf_id);
    // Every run, newest first.
    std::vector<ZahlungslaufZeile> zahlungslaeufe() const;
    std::optional<ZahlungslaufZeile> zahlungslauf(std::int64_t id) const;
    std::optional<ZahlungslaufZeile> zahlungslauf_namens(const std::string& dateiname) const;
    // The run's transfers in the order stored, each with its documents.
    std::vector<ZahlungZeile> zahlungen(std::int64_t lauf_id) const;
    // Finishes or drops the runs a crash left incomplete (see db/zahlungslauf.hpp); runs on
    // opening.  A file opened read-only is left as it is.  Returns how many it finished and
    // dropped.
    std::pair<int, int> zahlungslaeufe_abgleichen();

private:
    friend class SchrittAufnahme;
    // True while a command's step is being recorded: operations join its transaction.
    bool im_schritt() const { return schritt_.has_value(); }
    // The one write of a position's payout state (amount, percentage, mark, fixed dealer), for
    // every operation and for undo and redo.  `vorher` is the position's state as read in the
    // running transaction, `neu` the state to give it (same position_id).  Inside a step the
    // state before goes into the step first (the first state of a position in a step is the one
    // kept).  An unchanged state writes and records nothing.  Returns whether it wrote.
    bool position_schreiben(const SchrittStand& vorher, const SchrittStand& neu);
    // Keeps what else the step stored under `schluessel` (JSON text), the first value winning.
    void schritt_daten(const std::string& schluessel, const std::string& json);
    SchrittErgebnis tauschen(std::int64_t abrechnung_id, bool rueck);
    // Computes every row meant to be computed by the current rules and writes each through
    // position_schreiben, the others first, then the cancellations (matched to their originals
    // in one search over what is written by then).  Returns how many positions were written.
    std::int64_t nach_regeln_schreiben(std::vector<Rechenzeile>& zeilen, const Zuordner& zuordner);

    SQLite::Database& verbindung() const;
    // Inside a write transaction: throws FremdGeaendert when the stand read is outdated.
    void stand_pruefen() const;
    void oeffnen();
    void schema_anlegen();

    std::filesystem::path path_;
    std::unique_ptr<SQLite::Database> db_;
    // The step being recorded and whether it changed anything yet.
    std::optional<std::int64_t> schritt_;
    bool schritt_geaendert_ = false;
    std::unique_ptr<SQLite::Statement> merken_;
    // position_schreiben's statement, prepared once for the connection.
    std::unique_ptr<SQLite::Statement> schreib_;
    std::optional<std::int64_t> gelesen_;
};

} // namespace vardelo
