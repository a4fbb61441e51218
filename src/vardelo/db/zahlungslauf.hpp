#pragma once
// Payment runs as the data store keeps them: one SEPA transfer file with its transfers and the
// issued documents (Gutschriften, their cancellations) each transfer pays or nets.
//
// The invariant the store keeps with its caller (sitzung/zahlungen.hpp): a run is recorded only
// while its file exists, as the complete file under its temporary name (temp) or, once renamed,
// under its own name (pfad).  The caller writes the temporary file whole before the run is
// stored, stores the run naming both paths, renames, then marks the run complete (temp NULL).
// Opening the store reconciles a run a crash left incomplete: the rename is finished when the
// temporary file is still there, the run is marked complete when only the final file is, and it
// is dropped (its documents open again) when neither is.  The run's payment list travels with
// its file under the names liste_zu gives, written before the run is stored and renamed before
// the file, so that a finished run has its list too.  A document is in at most one run unless
// it was included again with the user's confirmation (erneut): a partial unique index on
// zahlung_beleg refuses a second plain inclusion whatever the caller does.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vardelo/fehler.hpp"
#include "vardelo/money.hpp"

namespace vardelo {

// The payment list that goes with a transfer file or its temporary file: "Überweisungen
// 2027-01-03.xml" → "Überweisungen 2027-01-03.pdf", "~Überweisungen 2027-01-03.xml.tmp" →
// "~Überweisungen 2027-01-03.pdf.tmp".
std::filesystem::path liste_zu(const std::filesystem::path& datei);

// One transfer as the caller builds it: the dealer's account as written into the file, the
// amount (the sum of the documents' gross amounts, above 0) and the documents it consists of.
struct ZahlungEntwurf {
    std::int64_t haendler_id = 0;
    std::string empfaenger;
    std::string iban;
    std::string bic;
    Cent betrag = 0;
    std::string ende_zu_ende;
    std::string verwendungszweck;
    std::vector<std::int64_t> belege;  // gutschrift ids, positive and negative ones
};

// A run about to be stored.
struct ZahlungslaufEntwurf {
    std::string dateiname;    // "Überweisungen 2027-01-03.xml", unique among all runs
    std::string pfad;         // the final file, UTF-8
    std::string temp;         // the complete file under its temporary name beside it, UTF-8
    std::string datum;        // ISO date of the run
    std::string ausfuehrung;  // requested execution date, ISO
    std::string nachricht_id; // MsgId of the file
    std::vector<ZahlungEntwurf> zahlungen;
    // Documents already in an earlier run that the user confirmed to pay again.
    std::set<std::int64_t> erneut;
};

// A stored run.
struct ZahlungslaufZeile {
    std::int64_t id = 0;
    std::string dateiname;
    std::string pfad;
    std::optional<std::string> temp;  // set while the rename is not done
    std::string datum;
    std::string ausfuehrung;
    std::string erstellt;  // "YYYY-MM-DD HH:MM:SS"
    std::string nachricht_id;
    Cent summe = 0;
    std::int64_t anzahl = 0;  // transfers

    bool fertig() const { return !temp; }
};

// A stored transfer with its documents.
struct ZahlungZeile {
    std::int64_t id = 0;
    std::int64_t lauf_id = 0;
    std::int64_t haendler_id = 0;
    std::string empfaenger;
    std::string iban;
    std::string bic;
    Cent betrag = 0;
    std::string ende_zu_ende;
    std::string verwendungszweck;
    std::vector<std::int64_t> belege;
};

// Where a document was paid or netted: the newest run holding it.
struct BelegImLauf {
    std::int64_t lauf_id = 0;
    std::string dateiname;
    std::string datum;  // ISO
    Cent brutto = 0;    // the document's gross amount: below 0 it was netted, not paid
    bool erneut = false;
};

// A document is in a run already and its inclusion was not confirmed.  The message names the
// document and the earlier run; nothing was stored.
class BereitsGezahlt : public UngueltigerWert {
public:
    BereitsGezahlt(const std::string& meldung, std::int64_t gutschrift_id)
        : UngueltigerWert(meldung), gutschrift_id_(gutschrift_id)
    {
    }
    std::int64_t gutschrift_id() const { return gutschrift_id_; }

private:
    std::int64_t gutschrift_id_;
};

} // namespace vardelo
