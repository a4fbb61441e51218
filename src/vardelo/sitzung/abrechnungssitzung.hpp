#pragma once
// The month's work on one store, without widgets: the open settlement with its positions, the
// import, the payout and assignment commands, undo and redo, what the export and the print
// take, and restoring a backup.
//
// Ownership: an Abrechnungssitzung owns the one open Datenbank, the id of the open settlement,
// its positions as read at the last refresh and the dealers with their names.  It is used by one
// thread.  Whoever shows the positions (the main window) holds pointers into positionen(): an
// operation that changes only payouts changes the records in place, so the pointers stay valid;
// they go stale only with a refresh (aktualisieren(), oeffnen(), neueste_oeffnen(),
// abrechnung_neu(), wiederherstellen()), after which the caller refills what it shows before it
// touches them again.
//
// Transactions: each payout or assignment command is one undo step (SchrittAufnahme): its store
// writes and the step are one transaction, committed when the command returns and rolled back
// when it throws, and then the records are as before.  A command returns what it changed
// (Aenderung): the payouts of the positions it changed as the store holds them now, which the
// records have taken over already, or, when it changed more than payouts (fixed dealers,
// identifiers), the request to read the settlement again, which the caller does with
// aktualisieren() as soon as it may drop its pointers (after the dialog that ran the command has
// closed).  An import stores each file in a transaction of its own and is no step (removing the
// file is).  Refreshes only read; each remembers the store's stand, so that the next command is
// refused when another PC or program has committed since (FremdGeaendert, db/speicherfehler.hpp).
//
// Failures: the store's errors pass through unchanged (db/datenbank.hpp): SQLite::Exception,
// UngueltigerWert, DatenbankFehler, FremdGeaendert, SpeicherFehler.  A statement file that cannot
// be read is no failure of the import but a line of its report.  A command on no open settlement
// or on no positions does nothing and returns Aenderung::Art::Nichts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

#include "vardelo/config.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/export/beleg.hpp"
#include "vardelo/money.hpp"
#include "vardelo/sitzung/bericht_zeile.hpp"
#include "vardelo/sitzung/export_haendler.hpp"

namespace vardelo {

// Where a file of another month goes (sitzung/abrechnungsmonat.hpp).
struct Monatsziel;
enum class MonatsAntwort;

// What a command did to the open settlement.
struct Aenderung {
    enum class Art {
        Nichts,        // nothing stored: what was read is what the store holds
        Auszahlungen,  // only payouts, of the positions listed (possibly none); taken over already
        Alles,         // more than payouts: the settlement is to be read again (aktualisieren())
    };
    Art art = Art::Nichts;
    // Art::Auszahlungen: each changed position's payout state as the store holds it now.
    std::vector<SchrittStand> positionen;
    // How many positions the store wrote or recomputed, for the messages.
    std::int64_t anzahl = 0;
    // A percentage without the overwrite: the chosen positions that kept the user's own payout.
    std::int64_t behalten = 0;
};

// What undo or redo did.
struct SchrittTausch {
    std::optional<SchrittZeile> schritt;  // none: nothing to undo or redo
    bool uebersprungen = false;           // its positions are gone: dropped, nothing changed
    Aenderung aenderung;
};

// Where an import run stands, for its progress display.
struct ImportFortschritt {
    int datei = 0;                      // the file's place among the chosen ones, from 0
    int dateien = 0;                    // how many were chosen
    std::string name;                   // its base name
    std::optional<std::size_t> zeilen;  // rows read so far, while it is read
    bool speichern = false;             // its positions are being stored
    double anteil = 0;                  // of the whole run, 0 to 1
};

// What becomes of a file's rows that stand in the store already (a weekly list's rows in the
// monthly list, Datenbank::wiederholungen).
enum class WiederholtAntwort : std::uint8_t {
    NurNeue,        // "Nur neue übernehmen": the repeated rows are left out
    Alle,           // "Alle übernehmen": stored as well, marked with where they stood
    Ueberspringen,  // "Datei überspringen": nothing of the file is stored
};

// The question before a file whose rows stand in the store already.
struct WiederholungsFrage {
    std::string name;             // the file's base name
    std::size_t wiederholt = 0;   // its rows that stand in the store
    std::size_t gesamt = 0;       // all its rows
    std::vector<Fundort> fundorte;

    // "36 von 40 Positionen aus „…“ stehen schon in „Dezember 2026“ (aus „…“, „…“)", then why it
    // matters.
    std::string text() const;
};

// Where repeated rows stand, for the question and the report: each settlement with its files,
// „November 2026“ (aus „a.csv“) und „Dezember 2026“ (aus „b.csv“, „c.csv“).
std::string fundorte_text(const std::vector<Fundort>& fundorte);

// What an import run asks its caller while it runs.  Each may wait for the user (a question, a
// progress window that lets events through); after each, vorbei() is asked.  Empty functions:
// no file is imported twice, nothing is reported, nothing cancels.
struct ImportRueckfragen {
    // The file was imported before, into these settlements (one title per earlier import):
    // import it again?
    std::function<bool(const std::string& name, const std::vector<std::string>& titel)> nochmal;
    // Some of its rows stand in the store already (a file not known byte for byte; for one
    // that is, nochmal is the one question): what becomes of them?  Empty: only the new ones
    // are stored.
    std::function<WiederholtAntwort(const WiederholungsFrage&)> wiederholt;
    std::function<void(const ImportFortschritt&)> fortschritt;
    // The user asked to stop: the file being read is still stored, the rest is not.
    std::function<bool()> abgebrochen;
    // Whoever asked goes away (the window is shutting down): the run stops where it is.
    std::function<bool()> vorbei;
    // The file's period names another month than the open settlement (Monatsziel::passt is
    // false): where it goes.  Asked before any other question about the file.  Empty: into the
    // open one.
    std::function<MonatsAntwort(const std::string& name, const Monatsziel& ziel)> anderer_monat;
};

// What restoring a backup did.
struct Wiederherstellung {
    // The backup is the safety copy itself and cannot be copied aside to be read: nothing changed.
    bool unlesbar = false;
    // The safety copy could not be written (the store's message): nothing was replaced.
    std::optional<std::string> kopie_fehler;
    // The backup proved no database of this program (the store's message): the file is the
    // safety copy again.
    std::optional<std::string> ungueltig;
};

// What a cancellation's tooltip and its history say of its original: "Storno zu 12.11.2026 ·
// Jürgen Wagner · ausgezahlt 0,00 € (November 2026)", and when several contracts qualify, among
// how many it was chosen.
std::string ursprung_text(const StornoUrsprung& u);
// Why a cancellation is computed by today's rule (storno_ohne_ursprung): "Storno ohne Ursprung:
// …", naming the percentage.
std::string ohne_ursprung_text(const PositionsZeile& p);

// A dealer's payout rule for one commission type.
struct Regel {
    std::int64_t haendler_id = 0;
    std::string provisionsart;
};

class Abrechnungssitzung {
public:
    // Takes the open store; no settlement is open until oeffnen() or neueste_oeffnen().
    explicit Abrechnungssitzung(std::unique_ptr<Datenbank> db);
    ~Abrechnungssitzung();
    Abrechnungssitzung(const Abrechnungssitzung&) = delete;
    Abrechnungssitzung& operator=(const Abrechnungssitzung&) = delete;

    Datenbank& db() { return *db_; }
    const Datenbank& db() const { return *db_; }
    // Puts another store in place of this one (a switch of the database file, a restored
    // backup) and returns the former one.  No settlement is open then; the records stay as they
    // were until the next refresh, which the caller runs next.
    std::unique_ptr<Datenbank> datenbank_tauschen(std::unique_ptr<Datenbank> neu);
    // The safety copy a restore writes beside the store's file: "*.vor-wiederherstellung.db".
    std::filesystem::path sicherheitskopie() const;
    // Replaces the store's file by the backup `quelle`, after the safety copy; then opens it with
    // its newest settlement and calls `zeigen` (the caller shows it).  A backup that cannot be
    // opened or read, also by `zeigen` (DatenbankFehler, SQLite::Exception), gives way to the
    // safety copy, which is opened and shown likewise: the program never goes on without its
    // data.  Throws DatenbankFehler when no temporary folder can be made, and whatever putting
    // back the safety copy throws (sitzung_sicherung.cpp).
    Wiederherstellung wiederherstellen(const std::filesystem::path& quelle, const std::function<void()>& zeigen = {});

    // ---- The open settlement as read at the last refresh (abrechnungssitzung.cpp) ----

    std::optional<std::int64_t> aid() const { return aid_; }
    // The settlement's row; none when no settlement is open.
    const std::optional<AbrechnungZeile>& abrechnung() const { return abrechnung_; }
    // In the settlement's order, without the statement rows (roh).
    const std::vector<PositionsZeile>& positionen() const { return positionen_; }
    // The record of a position of the open settlement; nullptr when it is not among them.
    const PositionsZeile* position(std::int64_t id) const;
    // Every dealer, ordered as the store orders them, and their names by id.
    const std::vector<Haendler>& haendler_liste() const { return haendler_; }
    const std::map<std::int64_t, QString>& haendler_namen() const { return haendler_namen_; }
    // The dealer's name, or his id as text when he is not known (deleted meanwhile).
    QString name_von(std::int64_t haendler_id) const;
    // How many positions carry a decision of the user (a typed amount, a chosen percentage).
    std::int64_t von_hand() const;
    // The original a cancellation of the open settlement follows, as read at the last refresh;
    // nullptr for a position without one.
    const StornoUrsprung* ursprung(std::int64_t position_id) const;
    const std::unordered_map<std::int64_t, StornoUrsprung>& ursprunge() const { return ursprunge_; }
    // How many cancellations are computed by today's rule for want of an original
    // (storno_ohne_ursprung).
    std::int64_t stornos_ohne_ursprung() const;

    // Reads dealers, the settlement and its positions again; a settlement deleted meanwhile is
    // closed.  The store's stand is remembered with it.
    void aktualisieren();
    // Opens that settlement (none: closes it) and reads it.
    void oeffnen(std::optional<std::int64_t> aid);
    // Opens the settlement changed last, or none when there is none.
    void neueste_oeffnen();
    // Opens that settlement (the one open at the last end) when it is still stored, else the
    // one changed last (sitzung_monat.cpp).
    void letzte_oeffnen(std::optional<std::int64_t> aid);
    // Whether another connection (another PC, another program) has committed since the last
    // refresh, so that what was read may be outdated.
    bool fremd_geschrieben() const;

    // ---- Settlements (abrechnungssitzung.cpp) ----

    // A stored settlement of exactly that title, if there is one.
    std::optional<AbrechnungUebersicht> abrechnung_namens(const std::string& titel) const;
    // Creates a settlement, opens it and reads it; returns its id.
    std::int64_t abrechnung_neu(const std::string& titel);

    // ---- Import (sitzung_import.cpp) ----

    // Reads the statement files one by one and stores each whole into the open settlement, or,
    // for a file of another month, where anderer_monat chooses (the settlement chosen is the
    // open one from then on): a line per file in the order given, saying what became of it
    // (read, skipped, failed and why, which of its rows stood in the store already, the
    // settlement it went into).  The settlement is then to be read again (aktualisieren()).  None when vorbei()
    // stopped the run (the files stored before stay), or when no settlement is open.  A store
    // that fails throws (SpeicherFehler for a fault of the machine), the files stored before
    // it stay.
    std::optional<std::vector<BerichtZeile>> importieren(const std::vector<std::filesystem::path>& dateien,
                                                         const ImportRueckfragen& rueckfragen = {});
    // Every (provider, identifier) among the positions without dealer, ordered by both, with
    // count and commission sum.
    std::vector<UnzugeordneteKennung> unzugeordnete_kennungen() const;

    // ---- Payouts and assignment, undo and redo (sitzung_auszahlung.cpp) ----

    // The percentage for the positions (those carrying a decision of the user only with
    // auch_manuelle).  With a rule it is remembered as the dealer's rule for that commission
    // type and the positions follow the rule from then on; without one it is the user's own
    // decision for exactly these positions, which later recomputations keep.
    Aenderung prozent_setzen(const std::vector<std::int64_t>& pids, double prozent, bool auch_manuelle,
                             const std::optional<Regel>& regel = std::nullopt);
    // Each position back to the percentage its dealer's rule gives now, ending every decision.
    Aenderung auf_regel(const std::vector<std::int64_t>& pids);
    // "nicht auszahlen": 0 % as the user's decision, also over typed amounts.
    Aenderung null_setzen(const std::vector<std::int64_t>& pids);
    // An amount typed by hand.
    Aenderung betrag_setzen(std::int64_t pid, Cent betrag);
    // The settlement by the current dealers and rules; the user's decisions only with
    // auch_manuelle, which ends them.  Art::Alles when a position changed, else Nichts.
    Aenderung neu_berechnen(bool auch_manuelle);
    // Fixes the positions' dealer (0: no dealer), or with none gives them back to the automatic
    // assignment.  Art::Alles.
    Aenderung haendler_zuweisen(const std::vector<std::int64_t>& pids, std::optional<std::int64_t> ziel);
    // Gives the dealer the identifier and recomputes the open settlement, both one step; without
    // an open settlement only the identifier is stored.  Art::Alles, anzahl: positions recomputed.
    Aenderung kennung_geben(std::int64_t haendler_id, const Kennung& kennung);
    // After dealers, identifiers or rules were changed elsewhere (the dealer management): the
    // positions not set by hand follow them, as a step of its own.  Art::Alles.
    Aenderung nach_haendler_aenderung();
    // The open settlement's last step taken back, or made again, whole.
    SchrittTausch rueckgaengig();
    SchrittTausch wiederholen();

    // ---- What the export and the print take (sitzung_export.cpp) ----

    // The dealers holding positions (never the unassigned ones), by lower-cased name, then id.
    std::vector<ExportHaendler> haendler_mit_positionen() const;
    // Each chosen dealer's positions in the settlement's order (an unknown id gets none).
    std::unordered_map<std::int64_t, std::vector<PositionsZeile>>
    positionen_von(const std::vector<std::int64_t>& haendler_ids) const;
    // How many payouts deserve a second look (auffaellig).
    std::int64_t auffaellige() const;
    // A dealer's statement for the open settlement as the print and the PDF show it: from the
    // shop in the settings, dated `datum` (ISO), with the given positions.
    Beleg beleg(std::int64_t haendler_id, const std::string& name, const std::vector<PositionsZeile>& positionen,
                const Einstellungen& settings, const std::string& datum) const;
    // Writes a dealer's e-mail draft to `ziel` with the files attached, from the shop, subject and
    // text in the settings; false (and nothing written) when he has no e-mail address.  Throws
    // ExportFehler.
    bool entwurf_schreiben(std::int64_t haendler_id, const std::string& name, const std::filesystem::path& ziel,
                           const std::vector<std::filesystem::path>& anhaenge, const Einstellungen& settings) const;

private:
    // Takes the payouts the store reports into the records; Art::Alles instead when a position
    // is not among them or changed more than its payout.
    Aenderung uebernehmen(std::vector<SchrittStand> neu, std::int64_t anzahl);
    SchrittTausch tauschen(bool rueck);
    // Before a read file is stored: a file of another month goes where the user chooses
    // (anderer_monat), into the settlement of its month or a new one, which becomes the open
    // one; its records are read with the refresh after the run.  After a cancel (abgebrochen)
    // nothing is asked.  Returns the note of a file that is skipped, none when it is stored.
    std::optional<std::string> in_seinen_monat(const std::string& name, const ImportErgebnis& gelesen,
                                               const ImportRueckfragen& fragen, bool abgebrochen);
    PositionsZeile* position_mut(std::int64_t id);

    std::unique_ptr<Datenbank> db_;
    std::optional<std::int64_t> aid_;
    std::optional<AbrechnungZeile> abrechnung_;
    std::vector<PositionsZeile> positionen_;
    std::vector<Haendler> haendler_;
    std::map<std::int64_t, QString> haendler_namen_;
    std::unordered_map<std::int64_t, StornoUrsprung> ursprunge_;
    // Index of positionen_ by id, made on the first lookup after a refresh.
    mutable std::unordered_map<std::int64_t, std::size_t> index_;
};

} // namespace vardelo
