#pragma once
// The booking batch for the tax adviser from what the store holds: the Gutschriften and
// cancellations issued in the period (by issue date) and, when chosen, the transfers of the
// payment runs executed in it, written as "EXTF_Buchungsstapel_{Zeitraum}.csv" in the export
// folder beside its target, read back and renamed over it.
//
// Failures: UngueltigerWert for a period without Gutschriften ("… keine Gutschriften …"; no file
// is written) and whatever datev::buchungsstapel refuses (the adviser's numbers missing, an
// account too long), ExportFehler naming the file that could not be written.

#include <filesystem>
#include <string>

#include <QDateTime>

#include "vardelo/export/datev.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"

namespace vardelo {

struct DatevWahl {
    datev::Zeitraum zeitraum;
    bool zahlungen = false;  // the payment runs' transfers as bookings against the bank account
    std::filesystem::path ordner;
    QDateTime erzeugt;  // "Erzeugt am" of the header
};

struct DatevErgebnis {
    std::filesystem::path datei;
    int gutschriften = 0;  // bookings of Gutschriften and cancellations
    int zahlungen = 0;     // bookings of transfers
    Cent summe = 0;        // the documents' gross amounts, signed
};

// The batch of the period as datev::buchungsstapel takes it, without writing anything.
datev::Stapel datev_stapel(const Abrechnungssitzung& sitzung, const datev::Mandant& mandant, const DatevWahl& wahl);

// Builds the batch and writes it.  Nothing is written for a period without Gutschriften.
DatevErgebnis datev_exportieren(const Abrechnungssitzung& sitzung, const datev::Mandant& mandant,
                                const DatevWahl& wahl);

} // namespace vardelo
