/*
 * Builds a dealer's credit note, its cancellation or a plain statement as data, and the texts
 * printed from it. gutschrift_bauen has beleg_bauen turn the positions into tables and a total,
 * then works out the tax on that total; storno_bauen takes such a finished document and turns its
 * signs. The methods of GutschriftBeleg only read the stored values, with art deciding which texts
 * appear. fehlende_angaben stands apart: the builders do not call it, so the caller has to ask
 * before issuing.
 */
#include "vardelo/export/gutschrift.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "vardelo/fehler.hpp"

namespace vardelo {

namespace {

// Blanks and tabs alone count as empty, so a field holding only spaces is treated as not filled
// in.
bool leer(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

// "a", "a und b", "a, b und c".
std::string aufzaehlung(const std::vector<std::string>& teile)
{
    std::string text;
    for (std::size_t i = 0; i < teile.size(); ++i) {
        if (i > 0)
            text += i + 1 == teile.size() ? " und " : ", ";
        text += teile[i];
    }
    return text;
}

// The address becomes one text with a line break between its lines and none at the end; without
// any address lines it is empty.
Absender absender_von(const Partei& p)
{
    std::string anschrift;
    for (const std::string& zeile : p.anschrift_zeilen())
        anschrift += (anschrift.empty() ? "" : "\n") + zeile;
    return {p.name, anschrift, p.telefon, p.email};
}

// Rows, table sums, summary and total are stored separately, so each has to turn here; one left
// out would contradict the others.
void negieren(Beleg& beleg)
{
    for (BelegTabelle& t : beleg.tabellen) {
        for (BelegZeile& z : t.zeilen) {
            z.betrag = -z.betrag;
            // The cell at index 5 holds the amount as text and is written anew from the turned
            // value, or the row would still show the old sign.
            z.zellen[5] = fmt(z.betrag);
        }
        t.summe = -t.summe;
    }
    for (BelegPosten& p : beleg.zusammenfassung)
        p.summe = -p.summe;
    beleg.gesamt = -beleg.gesamt;
}

} // namespace

// The country is not asked for, as anschrift_zeilen can do without it.
bool Partei::hat_anschrift() const
{
    return !leer(strasse) && !leer(plz) && !leer(ort);
}

std::vector<std::string> Partei::anschrift_zeilen() const
{
    std::vector<std::string> zeilen;
    if (!leer(strasse))
        zeilen.push_back(strasse);
    // "53111" and "Bonn" give "53111 Bonn"; with an empty plz the line is "Bonn", without a blank
    // in front.
    std::string stadt = plz;
    if (!leer(ort))
        stadt += (leer(plz) ? "" : " ") + ort;
    if (!leer(stadt))
        zeilen.push_back(stadt);
    // Only exactly "DE" is left out as the home country; any other value is printed as stored.
    if (!leer(land) && land != "DE")
        zeilen.push_back(land);
    return zeilen;
}

std::vector<std::string> Partei::steuer_zeilen() const
{
    std::vector<std::string> zeilen;
    if (!leer(steuernummer))
        zeilen.push_back("Steuernummer: " + steuernummer);
    if (!leer(ust_idnr))
        zeilen.push_back("USt-IdNr.: " + ust_idnr);
    return zeilen;
}

Partei partei_aus(const Haendler& h)
{
    // Filled by position, so the values must follow the order of Partei's members. Two swapped
    // texts would still compile.
    return {h.name, h.strasse, h.plz, h.ort, h.land, h.telefon, h.email, h.steuernummer, h.ust_idnr, h.kleinunternehmer,
            h.iban, h.bic};
}

// Works in whole cents. The range is tested before adding, by subtracting from the limit, because
// signed overflow is undefined in C++.
Steuerbetraege steuer_berechnen(Cent netto, double satz, bool kleinunternehmer)
{
    const Cent steuer = kleinunternehmer ? 0 : apply_percent(netto, satz);
    // VAT has the net's sign: only the far ends of the range can overflow.
    if ((steuer > 0 && netto > std::numeric_limits<Cent>::max() - steuer)
        || (steuer < 0 && netto < std::numeric_limits<Cent>::min() - steuer))
        throw UngueltigerWert(fmt::format("Ungültiger Betrag: {} + {}", netto, steuer));
    // Gross is the sum of the two amounts shown, so the printed lines add up: 10000 + 1900 =
    // 11900.
    return {netto, steuer, netto + steuer};
}

// ---- The document -------------------------------------------------------------------------

std::string GutschriftBeleg::ueberschrift() const
{
    switch (art) {
    case GutschriftArt::Gutschrift: return "Gutschrift " + nummer;
    case GutschriftArt::Storno: return "Storno-Gutschrift " + nummer;
    // A statement has no number of its own and takes the heading of the inner document. With no
    // default branch, a compiler can warn when a new kind is added.
    case GutschriftArt::Abrechnung: break;
    }
    return beleg.ueberschrift();
}

std::string GutschriftBeleg::bezug() const
{
    if (art != GutschriftArt::Storno)
        return {};
    return "Storno zu Gutschrift " + storno_nummer + " vom " + deutsches_datum(storno_datum);
}

std::string GutschriftBeleg::leistungszeitraum() const
{
    const std::string von = deutsches_datum(leistung_von);
    const std::string bis = deutsches_datum(leistung_bis);
    // With one date missing the other stands alone, equal dates are printed once, and with both
    // missing the result is empty.
    if (von.empty() || bis.empty() || von == bis)
        return von.empty() ? bis : von;
    return von + " – " + bis;
}

std::vector<Schlusszeile> GutschriftBeleg::schluss_zeilen() const
{
    // A statement shows only its total, without tax lines.
    if (art == GutschriftArt::Abrechnung) {
        const auto [text, betrag] = beleg.gesamt_zeile();
        return {{text, betrag, true}};
    }
    std::vector<Schlusszeile> zeilen;
    zeilen.push_back({"Summe netto", betraege.netto, false});
    // For a Kleinunternehmer the note takes the place of the tax line and carries no amount, which
    // differs from an amount of 0.
    if (leistender.kleinunternehmer)
        zeilen.push_back({std::string(KLEINUNTERNEHMER_TEXT), std::nullopt, false});
    else
        zeilen.push_back({"zzgl. " + fmt_percent(satz) + " Umsatzsteuer", betraege.umsatzsteuer, false});
    zeilen.push_back({"Gutschriftsbetrag", betraege.brutto, true});
    // A gross of -11900 appears as Gutschriftsbetrag and again as 11900 to the dealer's debit. The
    // cancellation of a positive credit note gets this line too.
    if (betraege.brutto < 0)
        zeilen.push_back({"Betrag zu Ihren Lasten", -betraege.brutto, true});
    return zeilen;
}

GutschriftBeleg gutschrift_bauen(const GutschriftAngaben& angaben, const std::vector<PositionsZeile>& positionen)
{
    GutschriftBeleg g;
    g.art = angaben.art;
    // A number given for a statement is dropped.
    g.nummer = angaben.art == GutschriftArt::Abrechnung ? std::string() : angaben.nummer;
    g.datum = angaben.datum;
    g.leistung_von = angaben.leistung_von;
    g.leistung_bis = angaben.leistung_bis;
    g.aussteller = angaben.aussteller;
    g.leistender = angaben.leistender;
    g.satz = angaben.satz;
    g.haendler_nummer = angaben.haendler_nummer;
    g.beleg = beleg_bauen(absender_von(angaben.aussteller), angaben.leistender.name, angaben.ansprechpartner,
                          angaben.titel, angaben.datum, positionen);
    // Needs the total from beleg_bauen above. For a statement the tax is 0 and gross equals net,
    // whatever rate was given.
    g.betraege = angaben.art == GutschriftArt::Abrechnung
                     ? Steuerbetraege{g.beleg.gesamt, 0, g.beleg.gesamt}
                     : steuer_berechnen(g.beleg.gesamt, angaben.satz, angaben.leistender.kleinunternehmer);
    return g;
}

// Amounts are negated, not calculated again, so original and cancellation add up to zero to the
// cent: 11900 and -11900. Parties, rate and service period stay those of the original, which is
// not changed.
GutschriftBeleg storno_bauen(const GutschriftBeleg& original, const std::string& nummer, const std::string& datum)
{
    GutschriftBeleg s = original;
    s.art = GutschriftArt::Storno;
    s.nummer = nummer;
    s.datum = datum;
    s.storno_nummer = original.nummer;
    s.storno_datum = original.datum;
    // The inner document keeps its date as German text, so it is set separately from s.datum.
    s.beleg.datum = deutsches_datum(datum);
    negieren(s.beleg);
    s.betraege = {-original.betraege.netto, -original.betraege.umsatzsteuer, -original.betraege.brutto};
    return s;
}

// ---- Before issuing -----------------------------------------------------------------------

std::vector<std::string> fehlende_angaben(const Partei& aussteller, const Partei& leistender,
                                          bool gutschriftverfahren)
{
    // One German sentence per gap, the shop's first, then the dealer's; an empty list means
    // nothing is missing. Without self-billing nothing is required.
    std::vector<std::string> fehlt;
    if (!gutschriftverfahren)
        return fehlt;
    // The address as a whole, or the parts of it that are missing.
    const auto anschrift = [&fehlt](const Partei& p, const std::string& fuer) {
        std::vector<std::string> teile;
        if (leer(p.strasse))
            teile.emplace_back("die Straße");
        if (leer(p.plz))
            teile.emplace_back("die Postleitzahl");
        if (leer(p.ort))
            teile.emplace_back("der Ort");
        // All three parts missing are reported as one missing address. Two give "fehlen in der
        // Anschrift die Postleitzahl und der Ort", one gives "fehlt in der Anschrift der Ort".
        if (teile.size() == 3)
            fehlt.push_back(fuer + " fehlt die Anschrift.");
        else if (!teile.empty())
            fehlt.push_back(fuer + (teile.size() > 1 ? " fehlen" : " fehlt") + " in der Anschrift " + aufzaehlung(teile)
                            + ".");
    };
    const std::string betrieb = "Für den eigenen Betrieb";
    if (leer(aussteller.name))
        fehlt.push_back(betrieb + " fehlt der Name.");
    anschrift(aussteller, betrieb);
    const std::string haendler = "Für „" + leistender.name + "“";
    anschrift(leistender, haendler);
    // Either of the two numbers is enough.
    if (leer(leistender.steuernummer) && leer(leistender.ust_idnr))
        fehlt.push_back(haendler + " fehlt die Steuernummer oder USt-IdNr.");
    return fehlt;
}

} // namespace vardelo
