// Issued documents written out and mailed (see gutschrift_versand.hpp).
#include "vardelo/sitzung/gutschrift_versand.hpp"

#include "vardelo/export/mail.hpp"
#include "vardelo/export/namen.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/gutschriften.hpp"

#include <algorithm>

namespace vardelo {

namespace fs = std::filesystem;

std::vector<fs::path> dokumente_schreiben(const Abrechnungssitzung& sitzung, std::int64_t gutschrift_id,
                                          const fs::path& ordner)
{
    // Names too long for the file system are cut in the dealer's part; the number stays.
    const std::optional<GutschriftZeile> g = sitzung.db().gutschrift(gutschrift_id);
    // For an unknown id the dealer's part is empty.
    const std::string haendler = g ? g->haendler_name : std::string();
    // One name giver serves all files of the document, so it sees each name handed out in this
    // call.
    Dateinamen vergabe(ordner);
    std::vector<fs::path> pfade;
    for (const Dokument& d : dokumente(sitzung, gutschrift_id)) {
        const fs::path name = pfad_aus_utf8(d.dateiname);
        // The stored name is split at its last dot only: "Nord Co. KG - Gutschrift 7.pdf" gives
        // the stem "Nord Co. KG - Gutschrift 7" and the extension ".pdf". The dealer's name goes
        // along so that the name giver knows which part it may shorten.
        const fs::path ziel =
            vergabe.vergeben(utf8_aus_pfad(name.stem()), utf8_aus_pfad(name.extension()), haendler).pfad;
        // dokument_speichern throws when a file cannot be written. The loop then ends, and the
        // files written before it stay in the folder.
        pfade.push_back(dokument_speichern(d, ziel));
    }
    return pfade;
}

std::vector<GutschriftZeile> gueltige_dokumente(const Abrechnungssitzung& sitzung, std::int64_t haendler_id)
{
    // Without an open settlement there is nothing to list; the filter is never built with an empty
    // settlement id.
    if (!sitzung.aid())
        return {};
    GutschriftFilter filter;
    filter.abrechnung_id = sitzung.aid();
    filter.haendler_id = haendler_id;
    std::vector<GutschriftZeile> liste = gutschriften(sitzung, filter);
    std::erase_if(liste, [](const GutschriftZeile& g) { return !g.gueltig(); });
    // The store lists the newest first; the dealer reads them in the order they were issued.
    std::reverse(liste.begin(), liste.end());
    return liste;
}

bool gutschrift_entwurf_schreiben(const Abrechnungssitzung& sitzung, const GutschriftZeile& dokument,
                                  const fs::path& ziel, const std::vector<fs::path>& anhaenge,
                                  const Einstellungen& settings)
{
    // Address and contact come from the dealer's present record, while the name below is taken
    // from the document row first. A draft for an old document thus goes to the current address.
    const std::optional<Haendler> h = sitzung.db().haendler(dokument.haendler_id);
    if (!h || h->email.empty())
        return false;
    const Absender absender = absender_aus(settings);
    const std::string name = dokument.haendler_name.empty() ? h->name : dokument.haendler_name;
    const EntwurfWerte werte{dokument.abrechnung_titel, name, h->ansprechpartner, absender.firma};
    MailEntwurf entwurf;
    entwurf.von_name = absender.firma;
    entwurf.von_adresse = absender.email;
    // The recipient's display name is the contact person, or the dealer's name when no contact is
    // recorded.
    entwurf.an_name = h->ansprechpartner.empty() ? name : h->ansprechpartner;
    entwurf.an_adresse = h->email;
    // Only the plain statement uses the texts from the settings. The other kinds take the fixed
    // standard texts, which also receive the document's number and gross amount.
    if (dokument.art == DokumentArt::Rechnung) {
        entwurf.betreff = entwurf_fuellen(text_einstellung(settings, EMAIL_BETREFF, EMAIL_BETREFF_STANDARD), werte);
        entwurf.text = entwurf_fuellen(text_einstellung(settings, EMAIL_TEXT, EMAIL_TEXT_STANDARD), werte);
    } else {
        const BelegWerte beleg{dokument.nummer, dokument.brutto};
        entwurf.betreff = gutschrift_betreff_fuellen(GUTSCHRIFT_BETREFF_STANDARD, werte, beleg);
        entwurf.text = gutschrift_entwurf_fuellen(GUTSCHRIFT_TEXT_STANDARD, werte, beleg);
    }
    // Each path is attached as given, in the caller's order; the second field stays empty.
    for (const fs::path& datei : anhaenge)
        entwurf.anhaenge.push_back({datei, {}});
    entwurf.zeit = mail_zeit_jetzt();
    schreibe_entwurf(ziel, entwurf);
    // True is reached only after the draft was written, since a failed write leaves by exception.
    return true;
}

} // namespace vardelo
