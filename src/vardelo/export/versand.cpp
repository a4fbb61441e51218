/*
 * Turns the loosely typed settings into company data, sender, invoice issuer, VAT rate and
 * e-invoice choice, and writes company data and e-invoice choice back. A missing key or a value of
 * the wrong type reads as the default, so the readers here need no prior check of the settings.
 * The address exists in two forms, as separate parts and as one text: firmendaten_aus prefers the
 * parts and splits the text only when no part is stored, while firmendaten_setzen keeps both in
 * step. absender_aus and aussteller_aus build on that result. The setters change only the settings
 * object passed in and return whether there was a change, so storing it is up to the caller.
 */
#include "vardelo/export/versand.hpp"

#include <regex>
#include <utility>
#include <vector>

#include "vardelo/text.hpp"

namespace vardelo {

// The type is tested before get, so a number or null under the key yields the default instead of
// an exception.
std::string text_einstellung(const Einstellungen& e, const char* schluessel, std::string_view standard)
{
    const auto it = e.find(schluessel);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string(standard);
}

bool schalter_einstellung(const Einstellungen& e, const char* schluessel, bool standard)
{
    const auto it = e.find(schluessel);
    return it != e.end() && it->is_boolean() ? it->get<bool>() : standard;
}

namespace {

// Tells a stored empty text from a missing key, which text_einstellung cannot do: both read as "".
// The choice between the two forms of the address rests on this.
bool hat_text(const Einstellungen& e, const char* schluessel)
{
    const auto it = e.find(schluessel);
    return it != e.end() && it->is_string();
}

std::string getrimmt(std::string_view s) { return std::string(text::trimme(s)); }

// The address as one text into its parts: the last line that begins with a postcode gives
// postcode and town, the lines before it the street.
void anschrift_zerlegen(const std::string& anschrift, Firmendaten& f)
{
    std::vector<std::string> zeilen;
    std::size_t anfang = 0;
    // With <= the loop also visits the empty rest after a final line break; that rest, like any
    // blank line, is not kept.
    while (anfang <= anschrift.size()) {
        std::size_t ende = anschrift.find('\n', anfang);
        if (ende == std::string::npos)
            ende = anschrift.size();
        if (std::string zeile = getrimmt(std::string_view(anschrift).substr(anfang, ende - anfang)); !zeile.empty())
            zeilen.push_back(std::move(zeile));
        anfang = ende + 1;
    }
    static const std::regex ORT(R"(^(\d{4,5})\s+(.+)$)");
    // Searches from the end, so that an earlier line that happens to begin with four or five
    // digits does not win over the real postcode line.
    for (std::size_t i = zeilen.size(); i-- > 0;) {
        std::smatch treffer;
        if (std::regex_match(zeilen[i], treffer, ORT)) {
            f.plz = treffer[1];
            f.ort = treffer[2];
            // Drops the postcode line and all lines after it, such as a country. The matches point
            // into zeilen[i], so both must be copied out before this. "Hof 2\nWeg 1\n12345
            // Berlin\nDeutschland" gives the street "Hof 2, Weg 1". Without a postcode line every
            // line goes into the street.
            zeilen.resize(i);
            break;
        }
    }
    for (const std::string& z : zeilen)
        f.strasse += (f.strasse.empty() ? "" : ", ") + z;
}

Partei partei_von(const Firmendaten& f)
{
    Partei p;
    p.name = f.firma;
    p.strasse = f.strasse;
    p.plz = f.plz;
    p.ort = f.ort;
    p.land = f.land;
    p.telefon = f.telefon;
    p.email = f.email;
    p.steuernummer = f.steuernummer;
    p.ust_idnr = f.ust_idnr;
    return p;
}

std::string anschrift_text(const Firmendaten& f)
{
    std::string text;
    for (const std::string& zeile : partei_von(f).anschrift_zeilen())
        text += (text.empty() ? "" : "\n") + zeile;
    return text;
}

} // namespace

Firmendaten firmendaten_aus(const Einstellungen& e)
{
    Firmendaten f;
    f.firma = text_einstellung(e, ABSENDER_FIRMA);
    f.telefon = text_einstellung(e, ABSENDER_TELEFON);
    f.email = text_einstellung(e, ABSENDER_EMAIL);
    f.land = text_einstellung(e, ABSENDER_LAND, "DE");
    f.steuernummer = text_einstellung(e, ABSENDER_STEUERNUMMER);
    f.ust_idnr = text_einstellung(e, ABSENDER_UST_IDNR);
    // A single stored part is enough, even an empty one: the one-text address is then ignored, and
    // parts without a key read as empty.
    if (hat_text(e, ABSENDER_STRASSE) || hat_text(e, ABSENDER_PLZ) || hat_text(e, ABSENDER_ORT)) {
        f.strasse = text_einstellung(e, ABSENDER_STRASSE);
        f.plz = text_einstellung(e, ABSENDER_PLZ);
        f.ort = text_einstellung(e, ABSENDER_ORT);
    } else {
        anschrift_zerlegen(text_einstellung(e, ABSENDER_ANSCHRIFT), f);
    }
    return f;
}

bool firmendaten_setzen(Einstellungen& e, const Firmendaten& f)
{
    const std::pair<const char*, const std::string*> felder[] = {
        {ABSENDER_FIRMA, &f.firma},         {ABSENDER_STRASSE, &f.strasse}, {ABSENDER_PLZ, &f.plz},
        {ABSENDER_ORT, &f.ort},             {ABSENDER_LAND, &f.land},       {ABSENDER_TELEFON, &f.telefon},
        {ABSENDER_EMAIL, &f.email},         {ABSENDER_STEUERNUMMER, &f.steuernummer},
        {ABSENDER_UST_IDNR, &f.ust_idnr},
    };
    const std::string anschrift = anschrift_text(f);
    bool geaendert = false;
    const auto setzen = [&](const char* schluessel, const std::string& wert, std::string_view standard) {
        // A missing key stays missing while the value equals the default. Otherwise an emptied
        // field is stored as "" and its key kept, so the address still counts as given in parts.
        if (text_einstellung(e, schluessel, standard) == wert && (hat_text(e, schluessel) || wert == standard))
            return;
        e[schluessel] = wert;
        geaendert = true;
    };
    for (const auto& [schluessel, wert] : felder)
        setzen(schluessel, *wert, schluessel == std::string_view(ABSENDER_LAND) ? "DE" : "");
    // The one-text address is rebuilt from the parts on each call, so that a reader of either form
    // finds the same address.
    setzen(ABSENDER_ANSCHRIFT, anschrift, "");
    return geaendert;
}

double ust_satz_aus(const Einstellungen& e)
{
    const auto it = e.find(UST_SATZ);
    return it != e.end() && it->is_number() ? it->get<double>() : UST_SATZ_STANDARD;
}

ERechnungWahl erechnung_wahl_aus(const Einstellungen& e)
{
    ERechnungWahl w;
    const std::string format = text_einstellung(e, ERECHNUNG_FORMAT, ERECHNUNG_BEIDE);
    // Each format is switched off only by the value that names the other one alone, so an unknown
    // text in the settings means both.
    w.xrechnung = format != ERECHNUNG_NUR_ZUGFERD;
    w.zugferd = format != ERECHNUNG_NUR_XRECHNUNG;
    w.positionsliste = schalter_einstellung(e, ERECHNUNG_POSITIONSLISTE, w.positionsliste);
    return w;
}

bool erechnung_wahl_setzen(Einstellungen& e, const ERechnungWahl& wahl)
{
    const ERechnungWahl vorher = erechnung_wahl_aus(e);
    if (vorher == wahl)
        return false;
    // One of the two is always made: neither is taken as both.
    if (vorher.xrechnung != wahl.xrechnung || vorher.zugferd != wahl.zugferd)
        e[ERECHNUNG_FORMAT] = wahl.xrechnung == wahl.zugferd ? ERECHNUNG_BEIDE
                              : wahl.xrechnung               ? ERECHNUNG_NUR_XRECHNUNG
                                                             : ERECHNUNG_NUR_ZUGFERD;
    // Each key is written only if its own part of the choice changed; an untouched default stays
    // out of the settings.
    if (vorher.positionsliste != wahl.positionsliste)
        e[ERECHNUNG_POSITIONSLISTE] = wahl.positionsliste;
    return true;
}

Absender absender_aus(const Einstellungen& e)
{
    const Firmendaten f = firmendaten_aus(e);
    // Settings from before the address's parts keep their text as it was typed.
    const bool in_teilen = hat_text(e, ABSENDER_STRASSE) || hat_text(e, ABSENDER_PLZ) || hat_text(e, ABSENDER_ORT);
    // The typed text is passed on whole because splitting and rebuilding it would lose lines after
    // the postcode and join the street lines with commas.
    return {f.firma, in_teilen ? anschrift_text(f) : text_einstellung(e, ABSENDER_ANSCHRIFT), f.telefon, f.email};
}

// Needs separate fields, so here an address stored as one text does go through the split.
Partei aussteller_aus(const Einstellungen& e) { return partei_von(firmendaten_aus(e)); }

} // namespace vardelo
