/*
 * Turns one dealer's positions into the finished texts and sums of a statement, and then into a
 * page plan. beleg_bauen groups the positions by provider and fills the tables, the summary and
 * the total in one pass, so the three sums agree. beleg_seiten takes that result with a set of
 * heights and places the parts from top to bottom, opening a new page where the next part no
 * longer fits. The two steps share nothing but the Beleg, and the heights must follow its row and
 * summary indexes.
 */
#include "vardelo/export/beleg.hpp"

#include <map>
#include <utility>

#include "vardelo/export/export.hpp"
#include "vardelo/importer/position.hpp"

namespace vardelo {

namespace {

// Joins with a blank only when both parts are there, so a customer with one name gets no stray
// blank at either end.
std::string kunde(const PositionsZeile& p)
{
    if (p.vorname.empty())
        return p.name;
    if (p.name.empty())
        return p.vorname;
    return p.vorname + " " + p.name;
}

} // namespace

std::string deutsches_datum(const std::string& iso)
{
    // Indexes without a bounds check, so it may run only after the length test below.
    const auto ziffer = [&](std::size_t i) { return iso[i] >= '0' && iso[i] <= '9'; };
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-')
        return iso;
    // Skips 4 and 7, the places of the hyphens. Only the shape is tested, not the calendar:
    // "2026-99-99" becomes "99.99.2026".
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!ziffer(i))
            return iso;
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

std::string Beleg::ueberschrift() const
{
    return titel.empty() ? std::string("Provisionsabrechnung") : "Provisionsabrechnung " + titel;
}

std::vector<std::string> Beleg::absender_zeilen() const
{
    std::vector<std::string> zeilen;
    if (!absender.firma.empty())
        zeilen.push_back(absender.firma);
    // The bound includes the end of the text, so an address without a line break still gets its
    // one pass and a last line without one is kept. An empty address gives one empty line, which
    // the blank test drops.
    std::size_t anfang = 0;
    while (anfang <= absender.anschrift.size()) {
        std::size_t ende = absender.anschrift.find('\n', anfang);
        if (ende == std::string::npos)
            ende = absender.anschrift.size();
        std::string zeile = absender.anschrift.substr(anfang, ende - anfang);
        if (!zeile.empty() && zeile.back() == '\r')
            zeile.pop_back();
        if (zeile.find_first_not_of(" \t") != std::string::npos)
            zeilen.push_back(zeile);
        anfang = ende + 1;
    }
    if (!absender.telefon.empty())
        zeilen.push_back("Tel. " + absender.telefon);
    if (!absender.email.empty())
        zeilen.push_back("E-Mail: " + absender.email);
    return zeilen;
}

std::array<std::string, 4> Beleg::posten_zellen(std::size_t i) const
{
    // Throws std::out_of_range when i is not a line of the summary.
    const BelegPosten& p = zusammenfassung.at(i);
    return {p.anbieter, p.provisionsart, std::to_string(p.anzahl), fmt(p.summe)};
}

std::pair<std::string, Cent> Beleg::gesamt_zeile() const
{
    // A total of -1250 cents comes back as 1250, as the wording already carries the sign. Zero
    // counts as a payout.
    if (gesamt < 0)
        return {"Betrag zu Ihren Lasten", -gesamt};
    return {"Gesamt auszuzahlen", gesamt};
}

Beleg beleg_bauen(const Absender& absender, const std::string& haendler, const std::string& ansprechpartner,
                  const std::string& titel, const std::string& datum, const std::vector<PositionsZeile>& positionen)
{
    Beleg beleg;
    beleg.absender = absender;
    beleg.haendler = haendler;
    beleg.ansprechpartner = ansprechpartner;
    beleg.titel = titel;
    beleg.datum = deutsches_datum(datum);
    beleg.positionen = positionen.size();

    // (provider key, commission type) in byte order: the summary follows the tables.
    std::map<std::pair<std::string, std::string>, BelegPosten> posten;
    for (AnbieterGruppe& gruppe : anbieter_gruppen(positionen, true)) {
        in_export_ordnung(gruppe.positionen);
        BelegTabelle tabelle;
        tabelle.anbieter = anbieter_name(gruppe.anbieter);
        tabelle.zeilen.reserve(gruppe.positionen.size());
        for (const PositionsZeile* p : gruppe.positionen) {
            tabelle.zeilen.push_back(
                {{deutsches_datum(p->datum), kunde(*p), p->rufnummer, p->tarif, p->provisionsart, fmt(p->betrag)},
                 p->betrag});
            tabelle.summe += p->betrag;
            // The first access creates the line with count and sum at zero; later positions with
            // the same key add to it.
            BelegPosten& zeile = posten[{gruppe.anbieter, p->provisionsart}];
            zeile.anbieter = tabelle.anbieter;
            zeile.provisionsart = p->provisionsart;
            ++zeile.anzahl;
            zeile.summe += p->betrag;
        }
        beleg.gesamt += tabelle.summe;
        beleg.tabellen.push_back(std::move(tabelle));
    }
    // The key served only to sort the lines; each line already carries the display name.
    for (auto& [schluessel, zeile] : posten)
        beleg.zusammenfassung.push_back(std::move(zeile));
    return beleg;
}

std::vector<BelegSeite> beleg_seiten(const Beleg& beleg, const BelegMasse& masse)
{
    // A little slack, so that sums of heights that fit exactly are not pushed to the next page.
    const double grenze = masse.nutzhoehe + 1e-6;
    std::vector<BelegSeite> seiten;
    BelegSeite seite;
    double y = 0;
    // y is the lower edge of what stands on the current page, so this asks whether a part of that
    // height still fits under it.
    const auto passt = [&](double hoehe) { return y + hoehe <= grenze; };
    // Places without testing the fit; the caller must have asked passt or opened a page before.
    const auto setzen = [&](BelegBaustein baustein, double hoehe) {
        baustein.y = y;
        seite.push_back(baustein);
        y += hoehe;
    };
    const auto neue_seite = [&] {
        seiten.push_back(std::move(seite));
        seite.clear();
        y = 0;
    };

    setzen({BelegTeil::Briefkopf}, masse.briefkopf);

    // A list under a heading and column headings: rows keep to the page, a break repeats the
    // heading (marked as continued) and the column headings; the closing line stays with the last row.
    const auto liste = [&](std::size_t zeilen, const std::function<double(std::size_t)>& zeile_hoehe, BelegTeil titel,
                           double titel_hoehe, BelegTeil kopf, BelegTeil zeile_teil, BelegTeil schluss,
                           double schluss_hoehe, std::size_t tabelle) {
        // The least that must stand together: heading, column headings and first row, plus the
        // closing line when no further row follows. With heights 10, 5, 5 and 5 that is 20 for
        // several rows, but 25 for a single one.
        const double anfang = titel_hoehe + masse.tabellenkopf + (zeilen > 0 ? zeile_hoehe(0) : 0)
                              + (zeilen <= 1 ? schluss_hoehe : 0);
        if (!passt(anfang) && !seite.empty())
            neue_seite();
        setzen({titel, tabelle}, titel_hoehe);
        setzen({kopf, tabelle}, masse.tabellenkopf);
        bool zeile_auf_seite = false;
        for (std::size_t r = 0; r < zeilen; ++r) {
            const double hoehe = zeile_hoehe(r);
            // The last row claims room for the closing line too, so both move to the next page
            // together.
            const double noetig = hoehe + (r + 1 == zeilen ? schluss_hoehe : 0);
            // Breaks only when the page already holds a row of this list. A row higher than the
            // page would otherwise leave a page with nothing but headings.
            if (!passt(noetig) && zeile_auf_seite) {
                neue_seite();
                setzen({titel, tabelle, 0, true}, titel_hoehe);
                setzen({kopf, tabelle}, masse.tabellenkopf);
                zeile_auf_seite = false;
            }
            setzen({zeile_teil, tabelle, r}, hoehe);
            zeile_auf_seite = true;
        }
        if (!passt(schluss_hoehe) && !zeile_auf_seite && !seite.empty() && zeilen > 0)
            neue_seite();
        setzen({schluss, tabelle}, schluss_hoehe);
    };

    for (std::size_t t = 0; t < beleg.tabellen.size(); ++t) {
        const auto hoehe = [&](std::size_t r) { return masse.zeilenhoehe ? masse.zeilenhoehe(t, r) : masse.zeile; };
        liste(beleg.tabellen[t].zeilen.size(), hoehe, BelegTeil::Abschnitt, masse.abschnitt, BelegTeil::Tabellenkopf,
              BelegTeil::Zeile, BelegTeil::Tabellensumme, masse.summe, t);
    }
    const auto posten_hoehe = [&](std::size_t i) { return masse.postenhoehe ? masse.postenhoehe(i) : masse.zeile; };
    // Runs for an empty summary too, so a statement without positions still shows the headings and
    // the total.
    liste(beleg.zusammenfassung.size(), posten_hoehe, BelegTeil::ZusammenfassungTitel, masse.zusammenfassung_titel,
          BelegTeil::ZusammenfassungKopf, BelegTeil::Posten, BelegTeil::Gesamt, masse.gesamt, 0);

    // neue_seite stores a page only when the next one begins, so the last page has to be added
    // here.
    seiten.push_back(std::move(seite));
    return seiten;
}

} // namespace vardelo
