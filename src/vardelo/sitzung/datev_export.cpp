// Collecting the period's documents and runs and writing the booking batch.

#include "vardelo/sitzung/datev_export.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/pfad.hpp"

namespace vardelo {

namespace fs = std::filesystem;

namespace {

// Both ends of the period count: with von 1 March and bis 31 March, "2024-03-01" and "2024-03-31"
// are in, "2024-04-01" is out. Empty or unreadable text gives an invalid QDate and counts as
// outside, so a row without a usable date is left out rather than raising an error.
bool im_zeitraum(const std::string& iso, const datev::Zeitraum& z)
{
    const QDate d = QDate::fromString(QString::fromStdString(iso), Qt::ISODate);
    return d.isValid() && d >= z.von && d <= z.bis;
}

// The documents of the period that are booked, oldest first.
std::vector<GutschriftZeile> belege_im_zeitraum(const Datenbank& db, const datev::Zeitraum& z)
{
    std::vector<GutschriftZeile> belege;
    // The loop runs over a list of its own, so rows can be moved out of it. A document without a
    // number is passed over even when its date fits.
    for (GutschriftZeile& g : db.gutschriften())
        if (im_zeitraum(g.ausgestellt, z) && !g.nummer.empty())
            belege.push_back(std::move(g));
    // Documents of the same day are ordered by id, which makes the order of the bookings the same
    // on every export.
    std::sort(belege.begin(), belege.end(), [](const GutschriftZeile& a, const GutschriftZeile& b) {
        return std::tie(a.ausgestellt, a.id) < std::tie(b.ausgestellt, b.id);
    });
    return belege;
}

// The batch with its counts.
std::pair<datev::Stapel, DatevErgebnis> stapel_bauen(const Abrechnungssitzung& sitzung, const datev::Mandant& mandant,
                                                     const DatevWahl& wahl)
{
    DatevErgebnis ergebnis;
    const Datenbank& db = sitzung.db();
    // Dealer id to creditor account, shared by the document bookings and the transfer bookings
    // below so that both name the same account for a dealer.
    std::map<std::int64_t, std::int64_t> kreditoren;
    for (const Haendler& h : db.haendler_liste())
        kreditoren[h.id] = h.kreditor_konto();

    datev::Stapel s;
    s.mandant = mandant;
    s.zeitraum = wahl.zeitraum;
    s.erzeugt = wahl.erzeugt;
    s.bezeichnung = "Provisionen " + wahl.zeitraum.text;
    s.buchungen = datev::gutschrift_buchungen(belege_im_zeitraum(db, wahl.zeitraum), kreditoren, mandant);
    // Count and sum are taken here, while the batch holds nothing but document bookings. Once the
    // transfers are appended, s.buchungen.size() would count them too.
    ergebnis.gutschriften = static_cast<int>(s.buchungen.size());
    for (const datev::Buchung& b : s.buchungen)
        ergebnis.summe += b.betrag;
    if (wahl.zahlungen) {
        std::vector<std::pair<ZahlungslaufZeile, std::vector<ZahlungZeile>>> laeufe;
        // Only finished runs are taken, and the execution date decides the period. The payments
        // are loaded just for the runs that pass.
        for (const ZahlungslaufZeile& l : db.zahlungslaeufe())
            if (l.fertig() && im_zeitraum(l.ausfuehrung, wahl.zeitraum))
                laeufe.emplace_back(l, db.zahlungen(l.id));
        std::sort(laeufe.begin(), laeufe.end(), [](const auto& a, const auto& b) {
            return std::tie(a.first.ausfuehrung, a.first.id) < std::tie(b.first.ausfuehrung, b.first.id);
        });
        // Transfers go behind the documents and raise only their own counter; summe stays the
        // total of the documents.
        for (datev::Buchung& b : datev::zahlung_buchungen(laeufe, kreditoren, mandant)) {
            s.buchungen.push_back(std::move(b));
            ++ergebnis.zahlungen;
        }
    }
    return {std::move(s), ergebnis};
}

} // namespace

datev::Stapel datev_stapel(const Abrechnungssitzung& sitzung, const datev::Mandant& mandant, const DatevWahl& wahl)
{
    return stapel_bauen(sitzung, mandant, wahl).first;
}

DatevErgebnis datev_exportieren(const Abrechnungssitzung& sitzung, const datev::Mandant& mandant, const DatevWahl& wahl)
{
    auto [stapel, ergebnis] = stapel_bauen(sitzung, mandant, wahl);
    // The document count alone decides: a period with transfers but no document bookings is
    // refused too, before any file is touched.
    if (ergebnis.gutschriften == 0)
        throw UngueltigerWert(fmt::format("Im Zeitraum {} wurden keine Gutschriften ausgestellt. Es wurde keine "
                                          "DATEV-Datei geschrieben.",
                                          wahl.zeitraum.text));
    // The bytes are complete before the target is opened for replacement, so a batch that
    // buchungsstapel refuses leaves an existing file as it was.
    const std::string bytes = datev::buchungsstapel(stapel);
    const fs::path ziel = wahl.ordner / pfad_aus_utf8(datev::dateiname(wahl.zeitraum));
    export_datei::ersetze_vollstaendig(ziel, [&](const fs::path& temp) {
        const auto fehler = [&](const char* was) {
            return ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden{}.", utf8_aus_pfad(ziel), was),
                                ziel, false);
        };
        {
            std::ofstream aus(temp, std::ios::binary | std::ios::trunc);
            aus.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the buffer, and a failed flush shows only in the stream state
            // afterwards. The check must therefore follow close(), not write().
            aus.close();
            if (!aus)
                throw fehler("");
        }
        // Compared in binary, byte for byte. A file that cannot be opened reads as empty and so
        // differs from the batch as well.
        std::ifstream ein(temp, std::ios::binary);
        const std::string gelesen((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
        if (gelesen != bytes)
            throw fehler(" (zurückgelesen weicht sie ab)");
    });
    // Set only after the replacement went through; on failure the exception leaves before a result
    // is returned.
    ergebnis.datei = ziel;
    return ergebnis;
}

} // namespace vardelo
