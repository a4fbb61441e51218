/*
 * Places settlements in the months of one calendar year, adds their sums into a grid of dealers by
 * months, and turns the cells into display text. jahresuebersicht first fixes each settlement's
 * month through abrechnungsmonat, then fetches the sums of just those settlements and books them
 * into the month's totals and, where there is a dealer, into his cell. Totals over months or
 * dealers are not stored but added up on demand with the += operators. For the text, kennzahlen
 * and margenzeilen pair each measure with its Wertart, which decides the formatting.
 */
#include "vardelo/sitzung/jahresuebersicht.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

namespace vardelo {

std::optional<double> JahresZelle::storno_quote() const
{
    // A cell can hold documents and still no positions, so this guards the division.
    if (positionen == 0)
        return std::nullopt;
    return static_cast<double>(stornos) / static_cast<double>(positionen);
}

// Adds counts and cents only; the rate is worked out afterwards from the summed counts. Cells with
// 1 of 2 and 0 of 8 cancelled give 1 / 10 = 0.1, not the mean of their rates. A field added to
// JahresZelle must be added here too, or the totals lose it.
JahresZelle& JahresZelle::operator+=(const JahresZelle& z)
{
    positionen += z.positionen;
    provision += z.provision;
    auszahlung += z.auszahlung;
    stornos += z.stornos;
    storno_auszahlung += z.storno_auszahlung;
    belege += z.belege;
    netto += z.netto;
    ust += z.ust;
    brutto += z.brutto;
    return *this;
}

JahresMonat& JahresMonat::operator+=(const JahresMonat& m)
{
    provision += m.provision;
    auszahlung += m.auszahlung;
    unzugeordnet += m.unzugeordnet;
    unzugeordnet_provision += m.unzugeordnet_provision;
    // The titles must travel with the sums: margen_text shows a month or year without titles as
    // blank.
    abrechnungen.insert(abrechnungen.end(), m.abrechnungen.begin(), m.abrechnungen.end());
    return *this;
}

JahresZelle JahresHaendler::summe() const
{
    JahresZelle s;
    for (const JahresZelle& z : monate)
        s += z;
    return s;
}

JahresZelle Jahresuebersicht::monat_summe(std::size_t m) const
{
    JahresZelle s;
    for (const JahresHaendler& h : haendler)
        s += h.monate.at(m);
    return s;
}

// Covers the dealers' rows only. Commissions of unassigned positions appear in jahr_summe() alone,
// so the two provision totals can differ.
JahresZelle Jahresuebersicht::summe() const
{
    JahresZelle s;
    for (const JahresHaendler& h : haendler)
        s += h.summe();
    return s;
}

JahresMonat Jahresuebersicht::jahr_summe() const
{
    JahresMonat s;
    for (const JahresMonat& m : monate)
        s += m;
    return s;
}

bool Jahresuebersicht::leer() const
{
    // Goes by settlements placed, not by amounts: a settlement without positions makes the year
    // non-empty, while titles in ohne_monat do not count.
    return std::all_of(monate.begin(), monate.end(), [](const JahresMonat& m) { return m.abrechnungen.empty(); });
}

std::optional<Monat> abrechnungsmonat(const AbrechnungZeile& a)
{
    // "2026-10-01" gives year 2026 from the first four characters and month 10 from offset 5. The
    // length check keeps substr within the string and the month complete.
    if (a.leistung_von && a.leistung_von->size() >= 7) {
        const int jahr = std::atoi(a.leistung_von->substr(0, 4).c_str());
        const int monat = std::atoi(a.leistung_von->substr(5, 2).c_str());
        // atoi gives 0 for text that does not start with a number, so an unreadable date fails
        // here and the title decides, as it does for a missing one.
        if (jahr > 0 && monat >= 1 && monat <= 12)
            return Monat{jahr, monat};
    }
    return zeitraum_monat(a.titel);
}

Jahresuebersicht jahresuebersicht(const Datenbank& db, int jahr)
{
    Jahresuebersicht u;
    u.jahr = jahr;
    // Settlement id → month index.
    std::map<std::int64_t, std::size_t> monat_von;
    std::vector<AbrechnungUebersicht> abrechnungen = db.abrechnungen();
    // Oldest first, so the titles of a month read in the order they were made.
    std::sort(abrechnungen.begin(), abrechnungen.end(),
              [](const AbrechnungUebersicht& a, const AbrechnungUebersicht& b) { return a.id < b.id; });
    std::vector<std::int64_t> ids;
    for (const AbrechnungUebersicht& a : abrechnungen) {
        const std::optional<Monat> m = abrechnungsmonat(a);
        if (!m) {
            // Happens before the year is compared, so these titles show up in the overview of
            // whichever year is asked for.
            u.ohne_monat.push_back(a.titel);
            continue;
        }
        if (m->jahr != jahr)
            continue;
        const auto index = static_cast<std::size_t>(m->monat - 1);
        monat_von[a.id] = index;
        u.monate[index].abrechnungen.push_back(a.titel);
        ids.push_back(a.id);
    }

    std::map<std::int64_t, std::array<JahresZelle, 12>> je_haendler;
    for (const AbrechnungsSumme& s : db.abrechnungs_summen(ids)) {
        // The query was given just the ids entered in monat_von, so at() finds each row's
        // settlement.
        const std::size_t m = monat_von.at(s.abrechnung_id);
        JahresMonat& monat = u.monate[m];
        // Booked before the dealer check so that the margin includes unassigned commissions: 10000
        // cents from dealers who get 7000, plus 2000 unassigned, leave 5000.
        monat.provision += s.provision;
        if (s.haendler_id == UNZUGEORDNET) {
            monat.unzugeordnet += s.positionen;
            monat.unzugeordnet_provision += s.provision;
            continue;
        }
        monat.auszahlung += s.auszahlung;
        // The first access creates the dealer's twelve months, all zero; further settlements of
        // the same month add to the same cell.
        JahresZelle& z = je_haendler[s.haendler_id][m];
        z.positionen += s.positionen;
        z.provision += s.provision;
        z.auszahlung += s.auszahlung;
        z.stornos += s.stornos;
        z.storno_auszahlung += s.storno_auszahlung;
        z.belege += s.belege;
        z.netto += s.beleg_netto;
        z.ust += s.beleg_ust;
        z.brutto += s.beleg_brutto;
    }
    // In the store's order of dealers; one deleted since keeps his place at the end.
    for (const Haendler& h : db.haendler_liste()) {
        const auto it = je_haendler.find(h.id);
        if (it == je_haendler.end())
            continue;
        u.haendler.push_back(JahresHaendler{h.id, h.name, it->second});
        // Erasing the dealers already listed leaves just those the store no longer lists for the
        // loop below.
        je_haendler.erase(it);
    }
    for (const auto& [id, monate] : je_haendler)
        u.haendler.push_back(JahresHaendler{id, fmt::format("Händler {}", id), monate});
    return u;
}

std::vector<int> jahre_mit_abrechnungen(const Datenbank& db)
{
    // The set drops duplicate years, and std::greater puts the newest first.
    std::set<int, std::greater<>> jahre;
    for (const AbrechnungUebersicht& a : db.abrechnungen())
        if (const std::optional<Monat> m = abrechnungsmonat(a))
            jahre.insert(m->jahr);
    return {jahre.begin(), jahre.end()};
}

const std::array<KennzahlInfo, 6>& kennzahlen()
{
    static const std::array<KennzahlInfo, 6> liste = {{
        {Kennzahl::Auszahlung, "Auszahlung (netto)", Wertart::Geld},
        {Kennzahl::Brutto, "Gutschriften (brutto)", Wertart::Geld},
        {Kennzahl::Positionen, "Positionen", Wertart::Anzahl},
        {Kennzahl::Stornos, "Stornos", Wertart::Anzahl},
        {Kennzahl::StornoSumme, "Storno-Summe", Wertart::Geld},
        {Kennzahl::StornoQuote, "Stornoquote", Wertart::Quote},
    }};
    return liste;
}

std::int64_t kennzahl_wert(const JahresZelle& z, Kennzahl k)
{
    switch (k) {
    case Kennzahl::Auszahlung:
        return z.auszahlung;
    case Kennzahl::Brutto:
        return z.brutto;
    case Kennzahl::Positionen:
        return z.positionen;
    case Kennzahl::Stornos:
        return z.stornos;
    case Kennzahl::StornoSumme:
        return z.storno_auszahlung;
    case Kennzahl::StornoQuote:
        // A rate does not fit an integer; kennzahl_text takes it from storno_quote() instead.
        return 0;
    }
    return 0;
}

namespace {

std::string wert_text(std::int64_t wert, Wertart art)
{
    return art == Wertart::Geld ? fmt(wert, false) : std::to_string(wert);
}

// 0.125 becomes "12,5 %"; without a rate the text is empty.
std::string quote_text(std::optional<double> quote)
{
    if (!quote)
        return {};
    std::string text = fmt::format("{:.1f} %", *quote * 100);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

} // namespace

std::string kennzahl_text(const JahresZelle& z, Kennzahl k)
{
    // A cell with documents but no positions is not empty: its counts read "0", and only its rate
    // stays blank.
    if (z.leer())
        return {};
    for (const KennzahlInfo& i : kennzahlen())
        if (i.kennzahl == k)
            return i.art == Wertart::Quote ? quote_text(z.storno_quote()) : wert_text(kennzahl_wert(z, k), i.art);
    return {};
}

const std::array<MargenInfo, 5>& margenzeilen()
{
    static const std::array<MargenInfo, 5> liste = {{
        {MargenZeile::Provision, "Provision gesamt", Wertart::Geld},
        {MargenZeile::Auszahlung, "Auszahlungen an Händler", Wertart::Geld},
        {MargenZeile::Marge, "Eigene Marge", Wertart::Geld},
        {MargenZeile::Unzugeordnet, "Nicht zugeordnet: Positionen", Wertart::Anzahl},
        {MargenZeile::UnzugeordnetProvision, "Nicht zugeordnet: Provision", Wertart::Geld},
    }};
    return liste;
}

std::int64_t margen_wert(const JahresMonat& m, MargenZeile z)
{
    switch (z) {
    case MargenZeile::Provision:
        return m.provision;
    case MargenZeile::Auszahlung:
        return m.auszahlung;
    case MargenZeile::Marge:
        return m.marge();
    case MargenZeile::Unzugeordnet:
        return m.unzugeordnet;
    case MargenZeile::UnzugeordnetProvision:
        return m.unzugeordnet_provision;
    }
    return 0;
}

std::string margen_text(const JahresMonat& m, MargenZeile z)
{
    // Decided by titles, not amounts, so a month whose settlements add up to nothing still shows
    // zeros.
    if (m.abrechnungen.empty())
        return {};
    for (const MargenInfo& i : margenzeilen())
        if (i.zeile == z)
            return wert_text(margen_wert(m, z), i.art);
    return {};
}

// Index 0 is January, matching the month index of the monate arrays.
const std::array<const char*, 12>& monatsnamen()
{
    static const std::array<const char*, 12> namen = {"Januar", "Februar", "März", "April", "Mai", "Juni",
                                                      "Juli", "August", "September", "Oktober", "November",
                                                      "Dezember"};
    return namen;
}

const std::array<const char*, 12>& monatskuerzel()
{
    static const std::array<const char*, 12> namen = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                                      "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    return namen;
}

} // namespace vardelo
