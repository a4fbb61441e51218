#include "vardelo/importer/rohzeile.hpp"

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "vardelo/importer/position.hpp"

namespace vardelo {

namespace {

// A value's mark: TEXT for a text cell's text, else its JSON text, and the length in the low
// seven bits (up to KURZ_GRENZE) or in four bytes behind a LANG mark; FEHLT for a slot the row
// does not reach.
constexpr unsigned char TEXT = 0x80;
constexpr unsigned char LANG = 0x7F;
constexpr unsigned char FEHLT = 0x7E;
constexpr std::size_t KURZ_GRENZE = 0x7D;

const std::string BLATT_SCHLUESSEL = "\"_blatt\": ";

} // namespace

RohVorlage::RohVorlage(const std::vector<Zellwert>& kopfzellen, const std::string& blatt)
{
    std::unordered_map<std::string, int> plaetze;
    slot_.assign(kopfzellen.size(), -1);
    for (std::size_t spalte = 0; spalte < kopfzellen.size(); ++spalte) {
        if (ist_null(kopfzellen[spalte]))
            continue;
        std::string schluessel = text_form(kopfzellen[spalte]);
        if (schluessel.empty())
            continue;
        const auto [it, neu] = plaetze.try_emplace(schluessel, static_cast<int>(schluessel_.size()));
        if (neu) {
            if (schluessel == "_blatt")
                blatt_slot_ = it->second;
            std::string praefix;
            json_text_anhaengen(praefix, schluessel);
            praefix += ": ";
            schluessel_.push_back(std::move(praefix));
        }
        slot_[spalte] = it->second;
    }
    if (!blatt.empty())
        json_text_anhaengen(blatt_json_, blatt);
}

char* RohVorlage::fehlt_schreiben(char* aus)
{
    *aus++ = static_cast<char>(FEHLT);
    return aus;
}

char* RohVorlage::leer_schreiben(char* aus)
{
    *aus++ = 0;
    return aus;
}

std::size_t RohVorlage::hoechstens(const Zellwert& wert)
{
    if (const auto* s = std::get_if<std::string>(&wert))
        return s->size();
    return json_wert_hoechstens(wert);
}

namespace {

// The mark for a value of that kind and length, at aus; returns where the value goes.
char* marke_schreiben(char* aus, unsigned char art, std::size_t laenge)
{
    if (laenge <= KURZ_GRENZE) {
        *aus = static_cast<char>(art | laenge);
        return aus + 1;
    }
    const auto lang = static_cast<std::uint32_t>(laenge);
    *aus = static_cast<char>(art | LANG);
    std::memcpy(aus + 1, &lang, sizeof lang);
    return aus + 1 + sizeof lang;
}

} // namespace

char* RohVorlage::wert_schreiben(char* aus, const Zellwert& wert, std::string_view& text)
{
    if (const auto* s = std::get_if<std::string>(&wert)) {
        char* const anfang = marke_schreiben(aus, TEXT, s->size());
        std::memcpy(anfang, s->data(), s->size());
        text = std::string_view(anfang, s->size());
        return anfang + s->size();
    }
    text = {};
    // Nearly every other value is known to fit a short mark before it is written: then it goes
    // there at once.  Otherwise it is written behind a long mark, then moved up behind a short
    // one when it fits.
    if (json_wert_hoechstens(wert) <= KURZ_GRENZE) {
        char* const ende = json_wert_schreiben(aus + 1, wert);
        *aus = static_cast<char>(ende - aus - 1);
        return ende;
    }
    char* const wert_anfang = aus + MARKE_LANG;
    char* const ende = json_wert_schreiben(wert_anfang, wert);
    const auto laenge = static_cast<std::size_t>(ende - wert_anfang);
    if (laenge <= KURZ_GRENZE) {
        *aus = static_cast<char>(laenge);
        std::memmove(aus + 1, wert_anfang, laenge);
        return aus + 1 + laenge;
    }
    marke_schreiben(aus, 0, laenge);
    return ende;
}

void RohVorlage::json_anhaengen(std::string& aus, std::string_view werte) const
{
    const std::size_t anfang = aus.size();
    aus += '{';
    bool blatt_drin = false;
    std::size_t i = 0;
    for (std::size_t slot = 0; slot < schluessel_.size() && i < werte.size(); ++slot) {
        const auto marke = static_cast<unsigned char>(werte[i++]);
        if (marke == FEHLT)
            continue;
        std::uint32_t laenge = marke & ~TEXT;
        if (laenge == LANG) {
            std::memcpy(&laenge, werte.data() + i, sizeof laenge);
            i += sizeof laenge;
        }
        if (aus.size() - anfang > 1)
            aus += ", ";
        aus += schluessel_[slot];
        const std::string_view wert = werte.substr(i, laenge);
        if (static_cast<int>(slot) == blatt_slot_ && !blatt_json_.empty()) {
            aus += blatt_json_;
            blatt_drin = true;
        } else if (marke & TEXT) {
            json_text_anhaengen(aus, wert);
        } else {
            aus += wert;
        }
        i += laenge;
    }
    if (!blatt_json_.empty() && !blatt_drin) {
        if (aus.size() - anfang > 1)
            aus += ", ";
        aus += BLATT_SCHLUESSEL;
        aus += blatt_json_;
    }
    aus += '}';
}

void Rohzeile::json_anhaengen(std::string& aus) const
{
    if (vorlage_)
        vorlage_->json_anhaengen(aus, daten_);
    else
        aus.append(daten_);
}

std::string Rohzeile::json() const
{
    std::string aus;
    json_anhaengen(aus);
    return aus;
}

} // namespace vardelo
