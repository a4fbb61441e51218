#pragma once
// The Gutschriften of the session, without widgets: which dealers of the open settlement can get
// one, issuing them, cancelling one, the list of every document issued and its stored files, and
// what the window shows of what is settled.
//
// Issuing is a legal act, not an edit, and no undo step: Strg+Z never takes back an issued
// Gutschrift, because its number may neither be given a second time nor be missing from the
// series.  What corrects an issued Gutschrift is its cancellation, a document with a number of its
// own; both stay.
//
// Each issued document is stored in the transaction that draws its number (db/datenbank.hpp,
// gutschriften_ausstellen): number, issue date, settlement, dealer, service period, net, rate,
// VAT, gross, both parties as printed, the positions with their payouts, and the bytes of its
// files.  A crash at any moment leaves either all of that or none of it; no number is given
// twice, none is skipped.  The files are drawn inside that transaction, after the number is
// drawn, by the DokumentErzeuger the caller passes: the core cannot draw PDFs (the window passes
// gui::gutschrift_pdf, the tests a renderer of their own).
//
// From then on the positions are locked: they keep the dealer they were settled for and their
// payout.  Every store write that would change them is refused with PositionAbgerechnet
// (db/gutschriftzeile.hpp, a kind of UngueltigerWert) naming the Gutschrift, and nothing is
// written: the payout and assignment commands (a selection holding a settled position is refused
// whole), undo and redo of a step touching them, removing their file, deleting their dealer.
// Recomputations (neu_berechnen, after dealer changes) pass over them silently.  Positions of the
// same settlement without a Gutschrift stay editable.
//
// Failures: as the session's (sitzung/abrechnungssitzung.hpp), and UngueltigerWert for missing
// mandatory data, an issue date that is no ISO date or lies before the series' year, a document
// already cancelled; whatever the DokumentErzeuger throws passes through.  A failed operation
// has stored nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vardelo/db/gutschriftzeile.hpp"
#include "vardelo/export/gutschrift.hpp"
#include "vardelo/export/xrechnung.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"

namespace vardelo {

// Draws the files of one document (a Gutschrift, a cancellation or a plain statement) to bytes:
// e.g. {{"pdf", "GS-2026-0012 Handy-Eck Müller.pdf", <bytes>}}.  A file with an empty dateiname
// gets dokument_dateiname's.  Called on the calling thread inside the store's transaction, while
// the store writes the positions' rows on a second thread, so it must not use the store; what it
// throws rolls the whole operation back.  The same document must give the same bytes (they are stored once and
// written again on every export).
using DokumentErzeuger = std::function<std::vector<Dokument>(const GutschriftBeleg&)>;

// The shop's side of every document, from the settings (Datei ▸ Einstellungen): its name,
// address and tax numbers as printed, and the VAT rate.
struct Aussteller {
    Partei partei;
    double satz = UST_SATZ_STANDARD;
};

// A dealer of the open settlement with open positions, as "Gutschriften ausstellen…" lists him.
struct AusstellKandidat {
    std::int64_t haendler_id = 0;
    std::string name;
    // Without the agreement he invoices the shop himself: his document is his plain statement,
    // without number and VAT (DokumentArt::Rechnung).
    bool gutschriftverfahren = true;
    std::int64_t positionen = 0;  // his open positions
    // Net (sum of the open payouts), VAT and gross as his document would state them: no VAT for a
    // Kleinunternehmer or without self-billing.
    Steuerbetraege betraege;
    double satz = 0;  // the rate the document would apply; 0 without VAT
    std::int64_t auffaellige = 0;  // payouts that deserve a second look (auffaellig)
    // The missing mandatory data, one German sentence each, e.g. "Für „Handy-Eck Müller“ fehlt
    // die Anschrift."  Empty: he can be issued.
    std::vector<std::string> fehlt;
    // Gutschriften already issued to him in this settlement (for positions imported before).
    std::vector<GutschriftKurz> bisher;
};

// The dealers of the open settlement who have open positions, by lower-cased name, then id, with
// what each one's document would state now (db state of the last refresh).  Empty without an
// open settlement.
std::vector<AusstellKandidat> ausstell_kandidaten(const Abrechnungssitzung& sitzung, const Aussteller& aussteller);

// What issuing did.
struct Ausstellung {
    Aenderung aenderung;  // Art::Alles: the settlement is to be read again (aktualisieren())
    std::vector<GutschriftZeile> gutschriften;  // the documents stored, in the order of haendler_ids
};

// Issues the documents of the given dealers of the open settlement, dated `datum` (ISO), in one
// transaction: each dealer's open positions (as the store holds them in that transaction), his
// next number (a dealer with self-billing), his files drawn by `erzeuger`.  Refused whole, with
// nothing stored, when a dealer has no open positions, mandatory data is missing (UngueltigerWert
// listing ausstell_kandidaten's sentences), another PC has written since the last refresh
// (FremdGeaendert), the date is no ISO date or lies before the year of the last number given.
// Not an undo step (see above); the undo steps recorded before stay, and undoing one that
// touches the settled positions is refused from now on.
Ausstellung gutschriften_ausstellen(Abrechnungssitzung& sitzung, const std::vector<std::int64_t>& haendler_ids,
                                    const std::string& datum, const Aussteller& aussteller,
                                    const DokumentErzeuger& erzeuger);

// What a cancellation did.
struct Stornierung {
    Aenderung aenderung;    // Art::Alles
    GutschriftZeile storno; // the cancellation stored
};

// Cancels an issued document, dated `datum` (ISO): a cancellation with its own next number
// ("Storno zu Gutschrift GS-2026-0012 vom 03.01.2027"), the original's amounts negated, its
// files drawn by `erzeuger` from the original's parties as printed and its positions as settled.
// The positions become open again (no Gutschrift, the dealer the matcher gives) and editable,
// their payouts as they were; both documents stay; a new Gutschrift for them gets a new number.
// A plain statement (Rechnung) is cancelled likewise, without a number.  Throws UngueltigerWert
// for a document that does not exist, is a cancellation or is cancelled already; nothing stored.
// Not an undo step.
Stornierung gutschrift_stornieren(Abrechnungssitzung& sitzung, std::int64_t gutschrift_id, const std::string& datum,
                                  const DokumentErzeuger& erzeuger);

// Every document issued (Gutschriften, cancellations, plain statements) that the filter lets
// through, newest first (issue date, then id).
std::vector<GutschriftZeile> gutschriften(const Abrechnungssitzung& sitzung, const GutschriftFilter& filter = {});

// The stored files of a document, by art; empty for an id that does not exist.
std::vector<Dokument> dokumente(const Abrechnungssitzung& sitzung, std::int64_t gutschrift_id);

// Writes the stored bytes to `ziel` byte for byte: beside it under a temporary name, read back
// and compared, then renamed over it (a failure leaves a former file as it was and no temporary
// file).  Missing folders are created.  Returns ziel.  Throws ExportFehler (export/export.hpp)
// naming the file.
std::filesystem::path dokument_speichern(const Dokument& dokument, const std::filesystem::path& ziel);

// The file name of a document's file without folder: "Handy-Eck Müller - Oktober 2026 - Gutschrift
// GS-2026-0012.pdf" (and ".xml"), "… - Storno-Gutschrift GS-2027-0003.pdf", "Handy-Eck Müller -
// Oktober 2026 - Abrechnung.pdf", through the file-name rule (export/export.hpp, dateiname).
// Documents issued before these names keep the names they were stored with.
std::string dokument_dateiname(const GutschriftBeleg& beleg, const std::string& endung = "pdf");

// The files of a document with its e-invoice: what `pdf` draws, and for a Gutschrift or a
// cancellation, as `wahl` says, the XRechnung beside it ("xml", export/xrechnung.hpp) carrying
// the PDF as drawn as the position list, and the PDF made a ZUGFeRD PDF with the Factur-X XML
// inside (export/zugferd.hpp; that XML differs from the XRechnung only in its guideline
// id and in carrying no attachment).  Built inside the issuing transaction like the PDF,
// from the same GutschriftBeleg, so that both state the same cents.  Throws UngueltigerWert when
// the dealer's contact the e-invoice asks for is missing (erechnung_fehlende_angaben),
// ExportFehler when the PDF cannot be made a ZUGFeRD PDF.  A plain statement gets its PDF only.
DokumentErzeuger mit_erechnung(DokumentErzeuger pdf, ERechnungWahl wahl);

// The GutschriftBeleg of a stored document as it was issued (its parties from the copy stored
// with it, its positions with the payouts it settled), e.g. to show it again; a cancellation's
// with its reference.  std::nullopt for an id that does not exist.
std::optional<GutschriftBeleg> gutschrift_beleg(const Abrechnungssitzung& sitzung, std::int64_t gutschrift_id);

// ---- What the window shows of what is settled ----

// The valid documents (not cancelled, no cancellations) that settle positions of the open
// settlement, as read now from the store: for the locked style of a position and the dealer
// list's column.  Read it again after every refresh of the session.
struct Abrechnungsstand {
    std::map<std::int64_t, GutschriftKurz> gutschriften;  // by document id

    // The document that settled the position; nullptr for an open one (p.gutschrift_id empty).
    const GutschriftKurz* von(const PositionsZeile& p) const;
    // The dealer's documents in the open settlement: "GS-2026-0012", several joined by ", ", a
    // plain statement as "Abrechnung vom 03.01.2027"; empty when he has none.
    std::string nummern_von(std::int64_t haendler_id) const;
};
Abrechnungsstand abrechnungsstand(const Abrechnungssitzung& sitzung);

// Every settlement's state, by settlement id ("offen", "teilweise abgerechnet (3 von 5)",
// "abgerechnet": AbrechnungStatus::text()); a settlement without documents reads "offen".
std::map<std::int64_t, AbrechnungStatus> abrechnung_stati(const Abrechnungssitzung& sitzung);

// Throws PositionAbgerechnet naming the Gutschrift when one of the positions is settled; for a
// command of the window that reaches the store without naming positions (an identifier given
// from a position's context menu).  Reads the session's records, not the store.
void abgerechnete_ablehnen(const Abrechnungssitzung& sitzung, const std::vector<std::int64_t>& pids);

// What deleting the dealer would touch: his positions per settlement (settled ones for the
// dealer they were settled for, open ones by the matcher now), and how many documents were
// issued to him: with documents he can only be set inactive (Datenbank::haendler_loeschen refuses
// with PositionAbgerechnet).
struct HaendlerVerwendung {
    struct Teil {
        std::int64_t abrechnung_id = 0;
        std::string titel;
        std::int64_t positionen = 0;
    };
    std::vector<Teil> abrechnungen;  // settlements holding his positions, newest change first
    std::int64_t dokumente = 0;      // documents issued to him (any kind)
};
HaendlerVerwendung haendler_verwendung(const Abrechnungssitzung& sitzung, std::int64_t haendler_id);

} // namespace vardelo
