#include "vardelo/importer/vertrag.hpp"

#include "vardelo/importer/position_felder.hpp"
#include "vardelo/zelle.hpp"

#include <string>
#include <string_view>

namespace vardelo {

namespace {

class Fnv1a {
public:
    void bytes(const void* daten, std::size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(daten);
        for (std::size_t i = 0; i < n; ++i) {
            wert_ ^= b[i];
            wert_ *= 1099511628211ull;
        }
    }
    // Little-endian whatever the machine: the key is stored in files other PCs read.
    void zahl(std::uint64_t z, int breite)
    {
        unsigned char b[8];
        for (int i = 0; i < breite; ++i)
            b[i] = static_cast<unsigned char>(z >> (8 * i));
        bytes(b, static_cast<std::size_t>(breite));
    }
    void text(std::string_view t)
    {
        zahl(t.size(), 4);
        bytes(t.data(), t.size());
    }
    std::uint64_t wert() const { return wert_; }

private:
    std::uint64_t wert_ = 14695981039346656037ull;
};

} // namespace

std::uint64_t vertragsschluessel(const Position& p)
{
    Fnv1a h;
    for (const PositionsFeld& f : POSITIONS_FELDER) {
        if (f.herkunft != Herkunft::Zeile)
            continue;
        switch (f.art) {
        case FeldArt::Text:
            h.text(p.*f.gelesen);
            break;
        case FeldArt::Datum:
            h.text(p.datum ? datum_iso(*p.datum) : std::string());
            break;
        case FeldArt::Betrag:
            h.zahl(static_cast<std::uint64_t>(p.betrag_cent), 8);
            break;
        }
    }
    return h.wert();
}

std::uint64_t vertragsschluessel(const PositionsZeile& z)
{
    Fnv1a h;
    for (const PositionsFeld& f : POSITIONS_FELDER) {
        if (f.herkunft != Herkunft::Zeile)
            continue;
        if (f.art == FeldArt::Betrag)
            h.zahl(static_cast<std::uint64_t>(z.betrag_orig), 8);
        else
            h.text(z.*f.gespeichert);
    }
    return h.wert();
}

bool gleicher_vertrag(const Position& p, const PositionsZeile& z)
{
    for (const PositionsFeld& f : POSITIONS_FELDER) {
        if (f.herkunft != Herkunft::Zeile)
            continue;
        switch (f.art) {
        case FeldArt::Text:
            if (p.*f.gelesen != z.*f.gespeichert)
                return false;
            break;
        case FeldArt::Datum:
            if ((p.datum ? datum_iso(*p.datum) : std::string()) != z.datum)
                return false;
            break;
        case FeldArt::Betrag:
            if (p.betrag_cent != z.betrag_orig)
                return false;
            break;
        }
    }
    return true;
}

} // namespace vardelo
