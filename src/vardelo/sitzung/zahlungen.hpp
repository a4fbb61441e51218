#pragma once
// Paying the dealers, without widgets: what each dealer is owed from his issued documents, the
// SEPA transfer file (pain.001.001.09) of one payment run with its payment list, and each
// document's state of payment.
//
// A dealer's open amount is the sum of the gross amounts of his documents that are in no run yet
// (Datenbank::offene_belege).  A negative amount is carried: it stays open and reduces the next
// payment, whose run nets those documents ("verrechnet").  A Gutschrift cancelled after it was
// paid leaves its cancellation open in the same way; one cancelled before it was paid nets with
// its cancellation to nothing.
//
// Never paid twice.  A document in a run is left out of every later one; including it again
// takes the user's confirmation (ZahlungslaufWahl::erneut), which the store checks as well.  The
// order of a run keeps that under a crash at any moment (db/zahlungslauf.hpp): the file is
// written whole under a temporary name beside its target and read back, the run is stored naming
// it, the file is renamed, the run marked complete; opening the store finishes or drops a run a
// crash left in between.  So no run is recorded whose file is missing, and a document is in at
// most one file the program wrote unless the user confirmed it.
//
// Failures: UngueltigerWert for what the bank would refuse (sepa.hpp: the shop's IBAN missing or
// wrong, a town missing), for nothing to pay, BereitsGezahlt (db/zahlungslauf.hpp) for a document
// paid meanwhile, FremdGeaendert when another PC wrote since the last refresh, ExportFehler
// (export/export.hpp) naming the file that could not be written.  Nothing is stored on failure.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDate>

#include "vardelo/db/zahlungslauf.hpp"
#include "vardelo/export/sepa.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"

namespace vardelo {

// A dealer with open documents, as "Überweisungen erstellen…" lists him.
struct OffenerBetrag {
    std::int64_t haendler_id = 0;
    std::string name;
    Cent betrag = 0;                      // sum of the documents' gross amounts
    std::vector<GutschriftZeile> belege;  // oldest first
    std::string iban;
    std::string bic;
    // Why he is not paid now: "keine IBAN", "rechnet selbst ab", "Betrag zu seinen Lasten:
    // −105,00 € – wird mit der nächsten Gutschrift verrechnet", …; empty: he is paid.
    std::string grund;
    // Documents in the set that an earlier run holds (included again): that run, by document id.
    std::map<std::int64_t, BelegImLauf> frueher;

    bool wird_bezahlt() const { return grund.empty(); }
};

// Every dealer with open documents (and those of `erneut`, documents of earlier runs to be
// included again), by lower-cased name, then id, with his amount and the reason when he is not
// paid.
std::vector<OffenerBetrag> offene_betraege(const Abrechnungssitzung& sitzung,
                                           const std::vector<std::int64_t>& erneut = {});

// The remittance text of a transfer, in the SEPA character set and at most 140 characters:
// "Gutschrift GS-2026-0012 Provision November 2026"; several documents "Gutschriften
// GS-2027-0006, GS-2027-0009 abzgl. Storno GS-2027-0005 Provision Dezember 2026"; when that is
// too long, the first numbers with "u. a." and the count of documents.
std::string verwendungszweck(const std::vector<GutschriftZeile>& belege);
// The EndToEndId: the documents' numbers joined by "+", or, beyond 35 characters, the first
// one and the count of the others ("GS-2027-0006+3").
std::string ende_zu_ende_id(const std::vector<GutschriftZeile>& belege);

// The requested execution date a run proposes: the next weekday after `heute`.
QDate naechster_werktag(const QDate& heute);

// The file name of a run of day `datum` (ISO): "Überweisungen 2027-01-03.xml", the n-th of the
// same day "Überweisungen 2027-01-03 (n).xml".
std::string zahlungsdatei_name(const std::string& datum, int n = 1);

// What a run is made with.
struct ZahlungslaufWahl {
    QDate datum;        // the run's day (today)
    QDate ausfuehrung;  // requested execution date
    std::filesystem::path ordner;  // the export folder
    // Documents of earlier runs the user confirmed to pay again.
    std::vector<std::int64_t> erneut;
};

// The moments of a run, for whoever watches it (the crash test waits there).
enum class ZahlungsSchritt { DateiGeschrieben, Gespeichert, Umbenannt };

// What a run did.
struct Zahlungslauf {
    ZahlungslaufZeile lauf;
    std::vector<ZahlungZeile> zahlungen;
    std::filesystem::path datei;  // the transfer file
    std::filesystem::path liste;  // the payment list (PDF); empty without one or when its rename failed
    std::vector<OffenerBetrag> nicht_bezahlt;  // the dealers left open, with their reasons
};

// Draws the payment list of a file's transfers to bytes (the window passes
// gui::zahlungsliste_pdf; the core cannot draw).
using ZahlungslisteErzeuger = std::function<std::string(const sepa::Zahlungsdatei&)>;

// Pays every dealer offene_betraege gives with an empty reason: one transfer each, the
// documents he has open, from the shop's account `auftraggeber`, in one file "Überweisungen
// {Datum}.xml" (the first free name of the day) in wahl.ordner, and its payment list beside it
// with the same name as PDF (liste_zu).  The order keeps the invariant above, for the list too;
// temporary transfer files a
// crash left in the folder before their run was stored are removed.  Throws UngueltigerWert when
// nobody is to be paid.  `schritt` is told each moment of the run.
Zahlungslauf zahlungslauf_erstellen(Abrechnungssitzung& sitzung, const ZahlungslaufWahl& wahl,
                                    const sepa::Konto& auftraggeber, bool sammelbuchung,
                                    const ZahlungslisteErzeuger& liste = {},
                                    const std::function<void(ZahlungsSchritt)>& schritt = {});

// Each document's state of payment, by document id: "offen", "zur Zahlung übergeben am
// 03.01.2027 („Überweisungen 2027-01-03.xml“)", "verrechnet" (a negative document netted in a
// run, or a Gutschrift and its cancellation that were both unpaid), "rechnet selbst ab" (a
// dealer's own invoice, which is not paid through a run).
std::map<std::int64_t, std::string> zahlungsstaende(const Abrechnungssitzung& sitzung);

} // namespace vardelo
