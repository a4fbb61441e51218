// Rows of a read statement that repeat stored positions (see wiederholung.hpp).
//
// Each file's entry names the periods of its rows, so the files whose periods overlap one of the
// read file's are found among a few hundred rows; only their positions' contract keys are read.
// A month that is new to the store costs no more than that.  Only rows whose key meets one of
// these are compared field by field with the stored position, which settles a collision of keys.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vardelo/db/datenbank.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/importer/position_felder.hpp"
#include "vardelo/importer/vertrag.hpp"
#include "vardelo/importer/zeitraum.hpp"

namespace vardelo {

std::string zeitraeume_text(const std::vector<std::string>& texte)
{
    return nlohmann::json(texte).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> zeitraeume_aus(const std::string& text)
{
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    std::vector<std::string> texte;
    if (j.is_array())
        for (const nlohmann::json& t : j)
            if (t.is_string())
                texte.push_back(t.get<std::string>());
    return texte;
}

std::string fundort_text(const Fundort& ort)
{
    return fmt::format("„{}“ (aus „{}“)", ort.titel, ort.dateiname);
}

namespace {

// A stored position whose key one of the read rows has.
struct Kandidat {
    std::int64_t schluessel = 0;
    std::int64_t id = 0;
    std::size_t zeitraum = 0;  // its period among the stored ones
    bool vergeben = false;     // already repeated by an earlier row
};

} // namespace

Wiederholungen Datenbank::wiederholungen(const ImportErgebnis& ergebnis) const
{
    SQLite::Database& db = verbindung();
    Wiederholungen aus;
    const Positionen& zeilen = ergebnis.positionen;
    if (zeilen.empty())
        return aus;

    // The file's periods, each read once.
    std::vector<GelesenerZeitraum> eigene;
    std::unordered_map<std::string_view, std::size_t> eigener_index;
    std::vector<std::size_t> zeitraum_der_zeile(zeilen.size());
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const std::string_view z = zeilen[i].zeitraum;
        auto [it, neu] = eigener_index.try_emplace(z, eigene.size());
        if (neu)
            eigene.emplace_back(z);
        zeitraum_der_zeile[i] = it->second;
    }

    // The stored files with a period overlapping one of them, by settlement; each stored
    // period text is read once.
    std::vector<GelesenerZeitraum> gespeichert;
    std::unordered_map<std::string, std::size_t> gespeichert_index;
    const auto gelesener = [&](const std::string& t) {
        auto [it, neu] = gespeichert_index.try_emplace(t, gespeichert.size());
        if (neu)
            gespeichert.emplace_back(t);
        return it->second;
    };
    const auto trifft = [&](std::size_t k) {
        return std::any_of(eigene.begin(), eigene.end(),
                           [&](const GelesenerZeitraum& e) { return ueberlappen(e, gespeichert[k]); });
    };
    std::map<std::int64_t, std::unordered_set<std::int64_t>> dateien_je_abrechnung;
    {
        SQLite::Statement q(db, "SELECT id, abrechnung_id, zeitraeume FROM abrechnung_datei");
        while (q.executeStep()) {
            const std::vector<std::string> texte =
                zeitraeume_aus(q.getColumn(2).isNull() ? std::string() : q.getColumn(2).getString());
            if (std::any_of(texte.begin(), texte.end(), [&](const std::string& t) { return trifft(gelesener(t)); }))
                dateien_je_abrechnung[q.getColumn(1).getInt64()].insert(q.getColumn(0).getInt64());
        }
    }
    if (dateien_je_abrechnung.empty())
        return aus;

    // Their positions' keys, sorted for the lookup; one pass over each settlement.
    std::vector<Kandidat> kandidaten;
    {
        SQLite::Statement q(db, "SELECT vertrag, id, datei_id, zeitraum FROM position WHERE abrechnung_id = ?");
        for (const auto& [aid, dateien] : dateien_je_abrechnung) {
            q.reset();
            q.bind(1, aid);
            while (q.executeStep()) {
                if (q.getColumn(0).isNull() || q.getColumn(2).isNull() || !dateien.count(q.getColumn(2).getInt64()))
                    continue;
                const std::size_t k = gelesener(q.getColumn(3).getString());
                if (trifft(k))
                    kandidaten.push_back({q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), k, false});
            }
        }
    }
    std::sort(kandidaten.begin(), kandidaten.end(), [](const Kandidat& a, const Kandidat& b) {
        return std::pair(a.schluessel, a.id) < std::pair(b.schluessel, b.id);
    });

    // A stored position's fields, read when a row's key meets it.
    std::string spalten = "abrechnung_id, coalesce(datei_id, 0)";
    for (const PositionsFeld& f : POSITIONS_FELDER)
        spalten += fmt::format(", {}", f.spalte);
    SQLite::Statement lies(db, fmt::format("SELECT {} FROM position WHERE id = ?", spalten));
    struct Gelesen {
        PositionsZeile zeile;
        std::int64_t datei_id = 0;
    };
    std::unordered_map<std::int64_t, Gelesen> gelesen;
    const auto gespeicherte = [&](std::int64_t id) -> const Gelesen& {
        auto [it, neu] = gelesen.try_emplace(id);
        if (neu) {
            lies.reset();
            lies.bind(1, id);
            if (lies.executeStep()) {
                it->second.zeile.id = id;
                it->second.zeile.abrechnung_id = lies.getColumn(0).getInt64();
                it->second.datei_id = lies.getColumn(1).getInt64();
                int spalte = 2;
                for (const PositionsFeld& f : POSITIONS_FELDER) {
                    const SQLite::Column c = lies.getColumn(spalte++);
                    if (f.art == FeldArt::Betrag)
                        it->second.zeile.betrag_orig = c.getInt64();
                    else
                        it->second.zeile.*f.gespeichert = c.isNull() ? std::string() : c.getString();
                }
            }
        }
        return it->second;
    };

    // Row by row in the file's order: each takes the oldest stored position of its contract
    // that overlaps its period and no earlier row has taken.
    std::vector<std::pair<std::size_t, std::int64_t>> treffer;  // (row, stored datei_id)
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const Position p = zeilen[i];
        const std::int64_t schluessel = schluessel_gespeichert(vertragsschluessel(p));
        auto it = std::lower_bound(kandidaten.begin(), kandidaten.end(), schluessel,
                                   [](const Kandidat& k, std::int64_t s) { return k.schluessel < s; });
        for (; it != kandidaten.end() && it->schluessel == schluessel; ++it) {
            if (it->vergeben || !ueberlappen(eigene[zeitraum_der_zeile[i]], gespeichert[it->zeitraum]))
                continue;
            const Gelesen& g = gespeicherte(it->id);
            if (g.zeile.id == 0 || !gleicher_vertrag(p, g.zeile))
                continue;
            it->vergeben = true;
            treffer.emplace_back(i, g.datei_id);
            break;
        }
    }
    if (treffer.empty())
        return aus;

    // The files they stand in, by settlement, then in import order.
    std::map<std::int64_t, std::int64_t> je_datei;
    for (const auto& [zeile, datei_id] : treffer)
        ++je_datei[datei_id];
    SQLite::Statement ort(db, "SELECT a.id, a.titel, d.dateiname FROM abrechnung_datei d "
                              "JOIN abrechnung a ON a.id = d.abrechnung_id WHERE d.id = ?");
    for (const auto& [datei_id, anzahl] : je_datei) {
        Fundort f;
        f.datei_id = datei_id;
        f.anzahl = anzahl;
        ort.reset();
        ort.bind(1, datei_id);
        if (ort.executeStep()) {
            f.abrechnung_id = ort.getColumn(0).getInt64();
            f.titel = ort.getColumn(1).getString();
            f.dateiname = ort.getColumn(2).getString();
        }
        aus.fundorte.push_back(std::move(f));
    }
    std::stable_sort(aus.fundorte.begin(), aus.fundorte.end(),
                     [](const Fundort& a, const Fundort& b) { return a.abrechnung_id < b.abrechnung_id; });
    std::map<std::int64_t, std::size_t> platz;
    for (std::size_t k = 0; k < aus.fundorte.size(); ++k)
        platz[aus.fundorte[k].datei_id] = k;
    for (const auto& [zeile, datei_id] : treffer)
        aus.zeilen.push_back({zeile, platz[datei_id]});
    return aus;
}

} // namespace vardelo
