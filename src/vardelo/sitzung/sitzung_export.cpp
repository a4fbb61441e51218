// What the export, the print and the e-mail drafts take from the open settlement: the dealers
// holding positions, each dealer's positions, the payouts to look at twice, a dealer's statement
// and his e-mail draft.
#include "vardelo/sitzung/abrechnungssitzung.hpp"

#include "vardelo/export/mail.hpp"
#include "vardelo/export/versand.hpp"

#include <algorithm>

namespace vardelo {

// Adds up the held positions per dealer in one pass, so that each name is looked up once per
// dealer and not once per position. A dealer without positions does not appear.
std::vector<ExportHaendler> Abrechnungssitzung::haendler_mit_positionen() const
{
    std::unordered_map<std::int64_t, ExportHaendler> je_haendler;
    for (const PositionsZeile& p : positionen_) {
        // Positions of no dealer never leave the program.
        if (p.haendler_id == UNZUGEORDNET)
            continue;
        ExportHaendler& h = je_haendler[p.haendler_id];
        h.id = p.haendler_id;
        ++h.anzahl;
        h.summe += p.betrag;
    }
    std::vector<ExportHaendler> liste;
    liste.reserve(je_haendler.size());
    for (auto& [id, h] : je_haendler) {
        h.name = name_von(id);
        liste.push_back(std::move(h));
    }
    // The map has no dependable order. Names are compared without regard to case, and dealers of
    // the same name go by id, which keeps the order the same from one call to the next.
    std::sort(liste.begin(), liste.end(), [](const ExportHaendler& a, const ExportHaendler& b) {
        const QString x = a.name.toLower();
        const QString y = b.name.toLower();
        return x != y ? x < y : a.id < b.id;
    });
    return liste;
}

// The records are copied, so the result does not follow later changes of positionen_. Within a
// dealer they keep the order of positionen_.
std::unordered_map<std::int64_t, std::vector<PositionsZeile>>
Abrechnungssitzung::positionen_von(const std::vector<std::int64_t>& haendler_ids) const
{
    std::unordered_map<std::int64_t, std::vector<PositionsZeile>> je_id;
    // An entry for every requested dealer first: one without positions then comes back with an
    // empty list instead of missing, and the lookup below doubles as the filter. An id given twice
    // changes nothing.
    for (const std::int64_t id : haendler_ids)
        je_id[id];
    for (const PositionsZeile& p : positionen_)
        if (const auto it = je_id.find(p.haendler_id); it != je_id.end())
            it->second.push_back(p);
    return je_id;
}

std::int64_t Abrechnungssitzung::auffaellige() const
{
    return std::count_if(positionen_.begin(), positionen_.end(), [](const PositionsZeile& p) { return auffaellig(p); });
}

// The name is the caller's, the contact person comes from the store. With no such dealer or no
// settlement row the text concerned stays empty and the statement is built all the same.
Beleg Abrechnungssitzung::beleg(std::int64_t haendler_id, const std::string& name,
                                const std::vector<PositionsZeile>& positionen, const Einstellungen& settings,
                                const std::string& datum) const
{
    const std::optional<Haendler> h = db_->haendler(haendler_id);
    return beleg_bauen(absender_aus(settings), name, h ? h->ansprechpartner : std::string(),
                       abrechnung_ ? abrechnung_->titel : std::string(), datum, positionen);
}

// Returns false, with nothing written, when the dealer is not in the store or has no e-mail
// address; the caller has to look at the result to know whether there is a draft at ziel.
bool Abrechnungssitzung::entwurf_schreiben(std::int64_t haendler_id, const std::string& name,
                                           const std::filesystem::path& ziel,
                                           const std::vector<std::filesystem::path>& anhaenge,
                                           const Einstellungen& settings) const
{
    const std::optional<Haendler> h = db_->haendler(haendler_id);
    if (!h || h->email.empty())
        return false;
    const Absender absender = absender_aus(settings);
    const EntwurfWerte werte{abrechnung_ ? abrechnung_->titel : std::string(), name, h->ansprechpartner, absender.firma};
    MailEntwurf entwurf;
    entwurf.von_name = absender.firma;
    entwurf.von_adresse = absender.email;
    // Without a contact person the mail is addressed to the dealer by name.
    entwurf.an_name = h->ansprechpartner.empty() ? name : h->ansprechpartner;
    entwurf.an_adresse = h->email;
    entwurf.betreff = entwurf_fuellen(text_einstellung(settings, EMAIL_BETREFF, EMAIL_BETREFF_STANDARD), werte);
    entwurf.text = entwurf_fuellen(text_einstellung(settings, EMAIL_TEXT, EMAIL_TEXT_STANDARD), werte);
    for (const std::filesystem::path& datei : anhaenge)
        entwurf.anhaenge.push_back({datei, {}});
    entwurf.zeit = mail_zeit_jetzt();
    schreibe_entwurf(ziel, entwurf);
    return true;
}

} // namespace vardelo
