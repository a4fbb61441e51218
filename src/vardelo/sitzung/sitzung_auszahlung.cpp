// The payout and assignment commands of the session, undo and redo: each command one step,
// each returning what the store now holds of what it changed.
#include "vardelo/sitzung/abrechnungssitzung.hpp"

#include <utility>

namespace vardelo {

Aenderung Abrechnungssitzung::uebernehmen(std::vector<SchrittStand> neu, std::int64_t anzahl)
{
    Aenderung alles{Aenderung::Art::Alles, {}, anzahl, 0};
    // Worked out completely first: a disagreement must leave no half-changed records behind.
    std::vector<std::pair<PositionsZeile*, const SchrittStand*>> ziele;
    ziele.reserve(neu.size());
    for (const SchrittStand& s : neu) {
        PositionsZeile* p = position_mut(s.position_id);
        // Not read here, moved to another dealer, or following another original: the records
        // show another state than the one changed.
        if (!p || p->haendler_fest != s.haendler_fest || p->ursprung_id != s.ursprung_id)
            return alles;
        ziele.emplace_back(p, &s);
    }
    for (const auto& [p, s] : ziele) {
        p->betrag = s->betrag;
        p->prozent = s->prozent;
        p->manuell = s->manuell;
    }
    return Aenderung{Aenderung::Art::Auszahlungen, std::move(neu), anzahl, 0};
}

Aenderung Abrechnungssitzung::prozent_setzen(const std::vector<std::int64_t>& pids, double prozent,
                                             bool auch_manuelle, const std::optional<Regel>& regel)
{
    if (!aid_ || pids.empty())
        return {};
    std::int64_t behalten = 0;
    if (!auch_manuelle)
        for (const std::int64_t id : pids)
            if (const PositionsZeile* p = position(id); p && p->von_hand())
                ++behalten;
    SchrittAufnahme schritt(*db_, *aid_, SchrittArt::Prozent,
                            "Prozent " + fmt_percent(prozent) + (regel ? " (Regel gemerkt)" : ""));
    // The rule first: it is what later imports and recomputations use.
    if (regel)
        db_->regel_setzen(regel->haendler_id, regel->provisionsart, prozent);
    const std::int64_t n =
        db_->prozent_anwenden(pids, prozent, auch_manuelle, regel ? Manuell::Nein : Manuell::Prozent);
    // A rule is what the positions follow from then on; a cancellation that follows its contract
    // follows that instead, as every later recomputation would compute it.
    if (regel) {
        std::vector<std::int64_t> stornos;
        for (const std::int64_t id : pids)
            if (const PositionsZeile* p = position(id); p && p->ursprung_id && (auch_manuelle || !p->von_hand()))
                stornos.push_back(id);
        if (!stornos.empty())
            db_->nach_regel_berechnen(stornos);
    }
    db_->touch(*aid_);
    std::vector<SchrittStand> neu = db_->schritt_aenderungen();
    schritt.abschliessen();
    Aenderung a = uebernehmen(std::move(neu), n);
    a.behalten = behalten;
    return a;
}

Aenderung Abrechnungssitzung::auf_regel(const std::vector<std::int64_t>& pids)
{
    if (!aid_ || pids.empty())
        return {};
    SchrittAufnahme schritt(*db_, *aid_, SchrittArt::Regel, "Auf Regel zurückgesetzt");
    // The rule's percentage, or a cancellation's original, ends every decision of the user on
    // these positions.
    const std::int64_t n = db_->nach_regel_berechnen(pids);
    db_->touch(*aid_);
    std::vector<SchrittStand> neu = db_->schritt_aenderungen();
    schritt.abschliessen();
    return uebernehmen(std::move(neu), n);
}

Aenderung Abrechnungssitzung::null_setzen(const std::vector<std::int64_t>& pids)
{
    if (!aid_ || pids.empty())
        return {};
    // "nicht auszahlen" is the user's decision: no recomputation pays these again unasked.
    SchrittAufnahme schritt(*db_, *aid_, SchrittArt::Null, "0 € – nicht auszahlen");
    const std::int64_t n = db_->prozent_anwenden(pids, 0, true, Manuell::Prozent);
    db_->touch(*aid_);
    std::vector<SchrittStand> neu = db_->schritt_aenderungen();
    schritt.abschliessen();
    return uebernehmen(std::move(neu), n);
}

Aenderung Abrechnungssitzung::betrag_setzen(std::int64_t pid, Cent betrag)
{
    if (!aid_)
        return {};
    SchrittAufnahme schritt(*db_, *aid_, SchrittArt::Betrag, "Betrag von Hand");
    db_->betrag_setzen(pid, betrag);
    db_->touch(*aid_);
    std::vector<SchrittStand> neu = db_->schritt_aenderungen();
    schritt.abschliessen();
    return uebernehmen(std::move(neu), 1);
}

Aenderung Abrechnungssitzung::neu_berechnen(bool auch_manuelle)
{
    if (!aid_)
        return {};
    // The change time stays: nothing the user decided has changed.
    SchrittAufnahme schritt(*db_, *aid_, SchrittArt::NeuBerechnen, "Neu berechnet");
    const std::int64_t n = db_->neu_berechnen(*aid_, auch_manuelle);
    schritt.abschliessen();
    // Nothing written: the records are the stored state already.
    return Aenderung{n > 0 ? Aenderung::Art::Alles : Aenderung::Art::Nichts, {}, n, 0};
}

Aenderung Abrechnungssitzung::haendler_zuweisen(const std::vector<std::int64_t>& pids,
                                                std::optional<std::int64_t> ziel)
{
    if (!aid_ || pids.empty())
        return {};
    std::string text = "Automatisch zugeordnet";
    if (ziel && *ziel == UNZUGEORDNET)
        text = "Händler fest: keiner (nicht auszahlen)";
    else if (ziel)
        text = "Händler fest: " + name_von(*ziel).toStdString();
    SchrittAufnahme schritt(*db_, *aid_, SchrittArt::Fest, text);
    db_->haendler_zuweisen(pids, ziel);
    db_->touch(*aid_);
    schritt.abschliessen();
    return Aenderung{Aenderung::Art::Alles, {}, static_cast<std::int64_t>(pids.size()), 0};
}

Aenderung Abrechnungssitzung::kennung_geben(std::int64_t haendler_id, const Kennung& kennung)
{
    if (!aid_) {
        db_->kennung_hinzufuegen(haendler_id, kennung);
        return Aenderung{Aenderung::Art::Alles, {}, 0, 0};
    }
    // The identifier and the recomputation it causes are one step. Not a change of the
    // settlement itself: its change time stays.
    const std::optional<Haendler> h = db_->haendler(haendler_id);
    SchrittAufnahme schritt(*db_, *aid_, SchrittArt::Kennung,
                            "Kennung " + kennung.wert + " → " + (h ? h->name : std::to_string(haendler_id)));
    db_->kennung_hinzufuegen(haendler_id, kennung);
    const std::int64_t n = db_->neu_berechnen(*aid_, false);
    schritt.abschliessen();
    return Aenderung{Aenderung::Art::Alles, {}, n, 0};
}

Aenderung Abrechnungssitzung::nach_haendler_aenderung()
{
    // Not a change of the settlement itself: its change time stays. What it changed is a step
    // of its own, so that the history says why and Strg+Z can take the amounts back.
    std::int64_t n = 0;
    if (aid_) {
        SchrittAufnahme schritt(*db_, *aid_, SchrittArt::NeuBerechnen, "Neu berechnet (Händlerdaten geändert)");
        n = db_->neu_berechnen(*aid_, false);
        schritt.abschliessen();
    }
    return Aenderung{Aenderung::Art::Alles, {}, n, 0};
}

SchrittTausch Abrechnungssitzung::rueckgaengig()
{
    return tauschen(true);
}

SchrittTausch Abrechnungssitzung::wiederholen()
{
    return tauschen(false);
}

SchrittTausch Abrechnungssitzung::tauschen(bool rueck)
{
    if (!aid_)
        return {};
    SchrittErgebnis ergebnis = rueck ? db_->rueckgaengig(*aid_) : db_->wiederholen(*aid_);
    SchrittTausch tausch{ergebnis.schritt, ergebnis.uebersprungen, {}};
    if (!ergebnis.schritt || ergebnis.uebersprungen)
        return tausch;
    const auto anzahl = static_cast<std::int64_t>(ergebnis.positionen.size());
    // Positions back, moved to other dealers, rules changed: the settlement is read again.
    if (ergebnis.nur_auszahlungen)
        tausch.aenderung = uebernehmen(std::move(ergebnis.positionen), anzahl);
    else
        tausch.aenderung = Aenderung{Aenderung::Art::Alles, {}, anzahl, 0};
    return tausch;
}

} // namespace vardelo
