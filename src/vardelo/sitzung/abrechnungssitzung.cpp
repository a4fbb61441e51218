// The session's store and open settlement: the refresh, opening and creating settlements.
#include "vardelo/sitzung/abrechnungssitzung.hpp"

#include <algorithm>
#include <utility>

namespace vardelo {

Abrechnungssitzung::Abrechnungssitzung(std::unique_ptr<Datenbank> db) : db_(std::move(db)) {}

Abrechnungssitzung::~Abrechnungssitzung() = default;

std::unique_ptr<Datenbank> Abrechnungssitzung::datenbank_tauschen(std::unique_ptr<Datenbank> neu)
{
    // The id belongs to the former store; kept, it would make the next refresh look up that number
    // in the new one.
    aid_.reset();
    abrechnung_.reset();
    return std::exchange(db_, std::move(neu));
}

const PositionsZeile* Abrechnungssitzung::position(std::int64_t id) const
{
    // An empty index beside existing positions means it has not been built since the last refresh,
    // so the first lookup builds it and later ones reuse it. It maps ids to places in positionen_,
    // so that vector must not be reordered, shortened or given other ids without clearing the
    // index.
    if (index_.empty() && !positionen_.empty()) {
        index_.reserve(positionen_.size());
        for (std::size_t i = 0; i < positionen_.size(); ++i)
            index_.emplace(positionen_[i].id, i);
    }
    const auto it = index_.find(id);
    return it != index_.end() ? &positionen_[it->second] : nullptr;
}

PositionsZeile* Abrechnungssitzung::position_mut(std::int64_t id)
{
    // The cast is sound because positionen_ is a non-const member and this method is itself
    // non-const; it saves a second copy of the lookup.
    return const_cast<PositionsZeile*>(position(id));
}

QString Abrechnungssitzung::name_von(std::int64_t haendler_id) const
{
    const auto it = haendler_namen_.find(haendler_id);
    // An unknown id 7 is shown as "7".
    return it != haendler_namen_.end() ? it->second : QString::number(haendler_id);
}

std::int64_t Abrechnungssitzung::von_hand() const
{
    return std::count_if(positionen_.begin(), positionen_.end(), [](const PositionsZeile& p) { return p.von_hand(); });
}

// Reads everything into locals first and moves it into the members at the end, so a read that
// throws leaves the previous records in place. Pointers into positionen_ and ursprunge_ are stale
// afterwards.
void Abrechnungssitzung::aktualisieren()
{
    // Before reading: whatever another writer commits from now on is noticed by the next command.
    if (db_->offen())
        db_->ansicht_gelesen(db_->datenstand());
    std::vector<Haendler> haendler = db_->haendler_liste();
    std::map<std::int64_t, QString> namen;
    for (const Haendler& h : haendler)
        namen.emplace(h.id, QString::fromStdString(h.name));
    std::optional<AbrechnungZeile> abrechnung;
    if (aid_)
        abrechnung = db_->abrechnung(*aid_);
    std::vector<PositionsZeile> positionen;
    std::unordered_map<std::int64_t, StornoUrsprung> ursprunge;
    // Without a settlement row both containers stay empty, and the moves below then clear the old
    // records.
    if (abrechnung) {
        positionen = db_->positionen(*aid_, false);
        ursprunge = db_->ursprunge(*aid_);
    }

    // Everything read: the records change only now, all together.
    haendler_ = std::move(haendler);
    haendler_namen_ = std::move(namen);
    abrechnung_ = std::move(abrechnung);
    // The id was set but the store returned no row: the settlement is gone, so the id is dropped
    // too.
    if (!abrechnung_)
        aid_.reset();
    positionen_ = std::move(positionen);
    ursprunge_ = std::move(ursprunge);
    // The old places refer to the replaced vector; position() rebuilds the index when next asked.
    index_.clear();
}

const StornoUrsprung* Abrechnungssitzung::ursprung(std::int64_t position_id) const
{
    const auto it = ursprunge_.find(position_id);
    return it != ursprunge_.end() ? &it->second : nullptr;
}

std::int64_t Abrechnungssitzung::stornos_ohne_ursprung() const
{
    return std::count_if(positionen_.begin(), positionen_.end(),
                         [](const PositionsZeile& p) { return storno_ohne_ursprung(p); });
}

void Abrechnungssitzung::oeffnen(std::optional<std::int64_t> aid)
{
    aid_ = aid;
    // The refresh reads by aid_, so the id has to be set before it.
    aktualisieren();
}

void Abrechnungssitzung::neueste_oeffnen()
{
    const std::vector<AbrechnungUebersicht> liste = db_->abrechnungen();
    // Relies on the store listing the most recently changed settlement first; an empty list closes
    // the open one.
    oeffnen(liste.empty() ? std::nullopt : std::optional<std::int64_t>(liste.front().id));
}

bool Abrechnungssitzung::fremd_geschrieben() const
{
    if (!db_->offen())
        return false;
    const std::optional<std::int64_t> gelesen = db_->ansicht_stand();
    // Without a remembered stand there is nothing to compare, and the answer is false.
    return gelesen && db_->datenstand() != *gelesen;
}

std::optional<AbrechnungUebersicht> Abrechnungssitzung::abrechnung_namens(const std::string& titel) const
{
    // Titles are compared exactly, including case and spaces; among equal titles the first one
    // listed is returned.
    for (const AbrechnungUebersicht& a : db_->abrechnungen())
        if (a.titel == titel)
            return a;
    return std::nullopt;
}

std::int64_t Abrechnungssitzung::abrechnung_neu(const std::string& titel)
{
    const std::int64_t neu = db_->abrechnung_neu(titel);
    oeffnen(neu);
    return neu;
}

} // namespace vardelo
