/*
 * Packs positions into small fixed-size entries and rebuilds a Position from its entry on each
 * access. A text becomes one 32-bit slot: 0 when empty, offset and length when it lies in the
 * row's raw bytes, else WORT with an index into woerter_. A position that does not fit this form
 * is kept whole in ganz_. Entries hold addresses, not copies, so the memory behind the texts and
 * the key templates must outlive the container.
 */
#include "vardelo/importer/position.hpp"
#include "vardelo/importer/position_felder.hpp"
#include "vardelo/speicher.hpp"

namespace vardelo {

namespace {

// The slot of a text field in an entry's texte: its place among the text fields.
consteval std::size_t platz(std::string_view Position::*feld)
{
    std::size_t i = 0;
    // A member missing from TEXTFELDER would run past the array, which constant evaluation
    // rejects: the build fails instead of using a wrong slot.
    while (TEXTFELDER[i] != feld)
        ++i;
    return i;
}

} // namespace

Positionen& Positionen::operator=(std::initializer_list<Position> liste)
{
    clear();
    reserve(liste.size());
    for (const Position& p : liste)
        push_back(p);
    return *this;
}

void Positionen::reserve(std::size_t n)
{
    eintraege_.reserve(n);
    // Comes after the reserve, which may have moved the entries.
    grosse_seiten(eintraege_.data(), eintraege_.capacity() * sizeof(Eintrag));
}

void Positionen::clear()
{
    // All four go together: entries hold indices into ganz_ and woerter_, and wort_index_ holds
    // indices into woerter_.
    eintraege_.clear();
    ganz_.clear();
    woerter_.clear();
    wort_index_.clear();
}

// Encodes one text into ziel; vorher is the slot value of the same field in the last entry. False
// means that the word list is full and the position has to be kept whole.
bool Positionen::text_eintragen(std::string_view text, const char* basis, std::uint32_t vorher,
                                std::uint32_t& ziel)
{
    if (text.empty()) {
        ziel = 0;
        return true;
    }
    // A piece of the row (or of what the reader kept right behind it): its place there.
    if (basis && text.data() >= basis) {
        const auto versatz = static_cast<std::size_t>(text.data() - basis);
        if (versatz <= MAX_VERSATZ && text.size() <= MAX_LAENGE) {
            // The length takes the low 15 bits: offset 3 and length 5 give 3 * 32768 + 5 = 98309.
            // An empty text was handled above, so this is never 0.
            ziel = static_cast<std::uint32_t>(versatz << 15 | text.size());
            return true;
        }
    }
    // Else a text that many positions share, such as the provider key: kept once.  Most often
    // it is the one the position before had in this field.
    if (vorher & WORT) {
        const std::string_view w = woerter_[vorher & ~WORT];
        // Comparing address and length avoids a look at the bytes; on a mismatch the index below
        // decides.
        if (w.data() == text.data() && w.size() == text.size()) {
            ziel = vorher;
            return true;
        }
    }
    const auto [it, neu] = wort_index_.try_emplace({text.data(), text.size()},
                                                   static_cast<std::uint32_t>(woerter_.size()));
    if (neu) {
        if (woerter_.size() >= MAX_WOERTER) {
            // Left in the index, the text would be found by a later call and yield a slot with no
            // word behind it.
            wort_index_.erase(it);
            return false;
        }
        woerter_.push_back(text);
    }
    ziel = WORT | it->second;
    return true;
}

// Fills e from p, or returns false when a part is out of range. e may then be half filled and must
// not be used; it has to come in fresh, since a missing date leaves e.datum untouched.
bool Positionen::eintragen(const Position& p, Eintrag& e)
{
    const std::string_view roh = p.roh.werte();
    // GANZ in roh_laenge marks a position kept whole, so no real length may reach it.
    if (roh.size() >= GANZ)
        return false;
    e.basis = roh.data();
    e.vorlage = p.roh.vorlage();
    e.roh_laenge = static_cast<std::uint32_t>(roh.size());
    e.betrag_cent = p.betrag_cent;
    if (p.datum) {
        const Datum& d = *p.datum;
        if (d.jahr < 0 || d.jahr >= 0xFFFF || d.monat < 0 || d.monat > 0xFF || d.tag < 0 ||
            d.tag > 0xFF)
            return false;
        // Year in the upper half, then a byte each for month and day: 2024-03-15 becomes
        // 0x07E8030F.
        e.datum = static_cast<std::uint32_t>(d.jahr) << 16 |
                  static_cast<std::uint32_t>(d.monat) << 8 | static_cast<std::uint32_t>(d.tag);
    }
    // The entry before, for the texts shared with it.
    static constexpr Eintrag LEER{};
    static_assert(std::size(LEER.texte) == TEXTFELDER.size(), "one place per text field");
    // For setzen this is the last entry, not the one before the place being set; that only makes
    // the shortcut hit less often.
    const Eintrag& vorher = eintraege_.empty() ? LEER : eintraege_.back();
    for (std::size_t i = 0; i < std::size(TEXTFELDER); ++i)
        if (!text_eintragen(p.*TEXTFELDER[i], e.basis, vorher.texte[i], e.texte[i]))
            return false;
    return true;
}

Positionen::Eintrag Positionen::ganz_ablegen(const Position& p)
{
    Eintrag e;
    e.roh_laenge = GANZ;
    // In such an entry betrag_cent is the index into ganz_, not an amount; the commission is in
    // the Position kept there.
    e.betrag_cent = static_cast<std::int64_t>(ganz_.size());
    ganz_.push_back(p);
    return e;
}

void Positionen::push_back(const Position& p)
{
    Eintrag e;
    if (!eintragen(p, e))
        e = ganz_ablegen(p);
    eintraege_.push_back(e);
}

void Positionen::setzen(std::size_t i, const Position& p)
{
    Eintrag& e = eintraege_.at(i);
    // Built aside, so that on failure e still has its mark and its index into ganz_ for the
    // branches below.
    Eintrag neu;
    if (eintragen(p, neu))
        e = neu;
    else if (e.roh_laenge == GANZ)
        ganz_[static_cast<std::size_t>(e.betrag_cent)] = p;  // its place is reused
    else
        e = ganz_ablegen(p);
}

// Each position is unpacked and packed again, because the other container's slots and indices
// refer to its own lists. The texts themselves are not copied.
void Positionen::anhaengen(const Positionen& andere)
{
    reserve(size() + andere.size());
    for (const Position& p : andere)
        push_back(p);
}

const Position Positionen::operator[](std::size_t i) const
{
    const Eintrag& e = eintraege_[i];
    // Has to be tested before any other member is read, as basis, datum and texte were not filled
    // for such an entry.
    if (e.roh_laenge == GANZ)
        return ganz_[static_cast<std::size_t>(e.betrag_cent)];
    std::optional<Datum> datum;
    if (e.datum != KEIN_DATUM)
        datum = Datum{static_cast<int>(e.datum >> 16), static_cast<int>(e.datum >> 8 & 0xFF),
                      static_cast<int>(e.datum & 0xFF)};
    // Made in the caller's place, every member given once; each text from its field's slot.
    return Position{
        .anbieter = text(e, e.texte[platz(&Position::anbieter)]),
        .zeitraum = text(e, e.texte[platz(&Position::zeitraum)]),
        .provisionsart = text(e, e.texte[platz(&Position::provisionsart)]),
        .kennung = text(e, e.texte[platz(&Position::kennung)]),
        .datum = datum,
        .rufnummer = text(e, e.texte[platz(&Position::rufnummer)]),
        .imei = text(e, e.texte[platz(&Position::imei)]),
        .geraet = text(e, e.texte[platz(&Position::geraet)]),
        .vorname = text(e, e.texte[platz(&Position::vorname)]),
        .name = text(e, e.texte[platz(&Position::name)]),
        .tarif = text(e, e.texte[platz(&Position::tarif)]),
        .betrag_cent = e.betrag_cent,
        .netz = text(e, e.texte[platz(&Position::netz)]),
        .dienst = text(e, e.texte[platz(&Position::dienst)]),
        .aktionscode = text(e, e.texte[platz(&Position::aktionscode)]),
        .quelle = text(e, e.texte[platz(&Position::quelle)]),
        .roh = e.vorlage ? Rohzeile(e.vorlage, {e.basis, e.roh_laenge})
                         : Rohzeile(std::string_view(e.basis, e.roh_laenge)),
    };
}

const Position Positionen::at(std::size_t i) const
{
    if (i >= size())
        throw std::out_of_range("Positionen::at");
    return (*this)[i];
}

} // namespace vardelo
