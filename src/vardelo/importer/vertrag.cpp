/*
 * Tells whether a row just read and a stored position are the same contract line, by a hash key
 * and by a direct comparison. All three functions walk POSITIONS_FELDER and skip what is not the
 * row's own. The two key functions feed Schluessel the same bytes from different types, so any
 * change to how one of them writes a field must be made in the other too.
 */
#include "vardelo/importer/vertrag.hpp"

#include "vardelo/importer/position_felder.hpp"
#include "vardelo/zelle.hpp"

#include <bit>
#include <cstring>
#include <string>
#include <string_view>

namespace vardelo {

namespace {

// The primes of xxHash64; another value would no longer match the keys already stored.
constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t P3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t P4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t P5 = 0x27D4EB2F165667C5ull;

// r must lie between 1 and 63, since a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// The canonical bytes of a line's compared fields, built into one buffer and hashed at once.
class Schluessel {
public:
    void text(std::string_view t)
    {
        // The length in front keeps neighbouring fields apart: without it "ab", "c" and "a", "bc"
        // would give the same bytes.
        zahl(t.size(), 4);
        schreiben(t.data(), t.size());
    }
    // Little-endian whatever the machine: the key is stored in files other PCs read.
    void zahl(std::uint64_t z, int breite)
    {
        // Lowest byte first, breite at most 8: 300 in 4 bytes is 2C 01 00 00.
        char b[8];
        for (int i = 0; i < breite; ++i)
            b[i] = static_cast<char>(z >> (8 * i));
        schreiben(b, static_cast<std::size_t>(breite));
    }
    void datum(const std::optional<Datum>& d)
    {
        if (!d) {
            // The same bytes as the empty string that PositionsZeile holds for no date.
            text({});
            return;
        }
        // "YYYY-MM-DD", as the store keeps it.
        char iso[10];
        // Fills n places from the right, with leading zeros: month 3 becomes "03".
        const auto ziffern = [&](int wert, int stelle, int n) {
            for (int i = n - 1; i >= 0; --i, wert /= 10)
                iso[stelle + i] = static_cast<char>('0' + wert % 10);
        };
        ziffern(d->jahr, 0, 4);
        iso[4] = '-';
        ziffern(d->monat, 5, 2);
        iso[7] = '-';
        ziffern(d->tag, 8, 2);
        text({iso, sizeof iso});
    }

    // The bytes in 8-byte little-endian words (the last one padded with zeros), each mixed in
    // by the round of xxHash64's short inputs, then the length and its final avalanche.
    std::uint64_t wert()
    {
        // The length before padding, mixed in at the end so that zeros of the data differ from
        // zeros of the padding. The padding is appended to the buffer, so this method is called
        // once, after the last field.
        const std::size_t n = n_;
        const char nullen[8] = {};
        // 13 bytes get 3 zeros, 16 get none.
        schreiben(nullen, (8 - n % 8) % 8);
        // Fetched only now, as the padding may have moved the bytes into the string.
        const char* bytes = daten();
        // xxHash64 adds the length here and treats long inputs and tails differently, so a
        // library's xxHash64 gives other values for the same bytes.
        std::uint64_t h = P5;
        for (std::size_t i = 0; i < n_; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, bytes + i, 8);
            if constexpr (std::endian::native == std::endian::big)
                w = __builtin_bswap64(w);
            h ^= rotl(w * P2, 31) * P1;
            h = rotl(h, 27) * P1 + P4;
        }
        h ^= n;
        h ^= h >> 33;
        h *= P2;
        h ^= h >> 29;
        h *= P3;
        h ^= h >> 32;
        return h;
    }

private:
    // A line's bytes fit the array; a longer one goes on in a string.
    void schreiben(const char* p, std::size_t n)
    {
        // A non-empty gross_ means that the string holds everything and klein_ is out of use. With
        // 500 bytes kept, 20 more exceed 512: the 500 are copied over, then the 20 appended.
        if (gross_.empty() && n_ + n <= sizeof klein_) {
            std::memcpy(klein_ + n_, p, n);
        } else {
            if (gross_.empty())
                gross_.assign(klein_, n_);
            gross_.append(p, n);
        }
        n_ += n;
    }
    const char* daten() const { return gross_.empty() ? klein_ : gross_.data(); }

    char klein_[512];
    std::size_t n_ = 0;
    std::string gross_;
};

} // namespace

std::uint64_t vertragsschluessel(const Position& p)
{
    Schluessel s;
    for (const PositionsFeld& f : POSITIONS_FELDER) {
        if (f.herkunft != Herkunft::Zeile)
            continue;
        switch (f.art) {
        case FeldArt::Text:
            s.text(p.*f.gelesen);
            break;
        case FeldArt::Datum:
            s.datum(p.datum);
            break;
        case FeldArt::Betrag:
            // A negative commission keeps its two's complement bits: -1 is written as eight FF
            // bytes, here and for the stored row.
            s.zahl(static_cast<std::uint64_t>(p.betrag_cent), 8);
            break;
        }
    }
    return s.wert();
}

std::uint64_t vertragsschluessel(const PositionsZeile& z)
{
    Schluessel s;
    for (const PositionsFeld& f : POSITIONS_FELDER) {
        if (f.herkunft != Herkunft::Zeile)
            continue;
        // Text and date share the other branch, because the stored date is already ISO text or
        // empty.
        if (f.art == FeldArt::Betrag)
            s.zahl(static_cast<std::uint64_t>(z.betrag_orig), 8);
        else
            s.text(z.*f.gespeichert);
    }
    return s.wert();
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
            // Compared in the stored form, with no date equal to the empty string, as in the key.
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
