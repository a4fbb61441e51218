// The session and the month of a statement file: which settlement a file belongs to by its
// period, the question before one of another month is stored, and the settlement opened at start.
#include "vardelo/sitzung/abrechnungssitzung.hpp"
#include "vardelo/sitzung/abrechnungsmonat.hpp"

namespace vardelo {

void Abrechnungssitzung::letzte_oeffnen(std::optional<std::int64_t> aid)
{
    if (aid && db_->abrechnung(*aid)) {
        oeffnen(aid);
        return;
    }
    neueste_oeffnen();
}

Monatsziel monatsziel(const Abrechnungssitzung& sitzung, const MonatsZaehlung& monate)
{
    std::optional<AbrechnungZeile> offen = sitzung.abrechnung();
    if (sitzung.aid() && !offen)
        offen = sitzung.db().abrechnung(*sitzung.aid());
    // The list of every settlement only when it is looked into: a file of the open month, the
    // usual case, costs no query.
    if (offen) {
        Monatsziel ziel = monatsziel(monate, offen, {});
        if (ziel.passt)
            return ziel;
    }
    return monatsziel(monate, offen, sitzung.db().abrechnungen());
}

std::optional<std::string> Abrechnungssitzung::in_seinen_monat(const std::string& name, const ImportErgebnis& gelesen,
                                                               const ImportRueckfragen& fragen, bool abgebrochen)
{
    if (!fragen.anderer_monat)
        return std::nullopt;
    const Monatsziel ziel = monatsziel(*this, zeitraum_monate(gelesen.positionen));
    if (ziel.passt)
        return std::nullopt;
    if (abgebrochen)
        return "abgebrochen";
    const auto wechseln = [this](std::int64_t id) {
        // Only the row: the window still shows the former records until the refresh after the run.
        aid_ = id;
        abrechnung_ = db_->abrechnung(id);
    };
    switch (fragen.anderer_monat(name, ziel)) {
    case MonatsAntwort::Offene:
        return std::nullopt;
    case MonatsAntwort::Passende:
        if (ziel.abrechnung && db_->abrechnung(ziel.abrechnung->id)) {
            wechseln(ziel.abrechnung->id);
            return std::nullopt;
        }
        break;
    case MonatsAntwort::Neue:
        wechseln(db_->abrechnung_neu(ziel.vorschlag));
        return std::nullopt;
    case MonatsAntwort::Ueberspringen:
        break;
    }
    return "übersprungen (Zeitraum " + ziel.vorschlag + ")";
}

} // namespace vardelo
