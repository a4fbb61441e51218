#include "vardelo/importer/rohzeile.hpp"

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "vardelo/importer/position.hpp"

namespace vardelo {

namespace {

// A value's mark: its length in one byte, or LANG and four bytes; FEHLT for a slot the row does
// not reach.
constexpr unsigned char FEHLT = 0xFE;
constexpr unsigned char LANG = 0xFF;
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

char* RohVorlage::wert_schreiben(char* aus, const Zellwert& wert)
{
    // Nearly every value is known to fit a short mark before it is written: then it goes there
    // at once.  Otherwise it is written behind a long mark, then moved up behind a short one
    // when it fits.
    if (json_wert_hoechstens(wert) < FEHLT) {
        char* const ende = json_wert_schreiben(aus + 1, wert);
        *aus = static_cast<char>(ende - aus - 1);
        return ende;
    }
    char* const wert_anfang = aus + MARKE_LANG;
    char* const ende = json_wert_schreiben(wert_anfang, wert);
    const auto laenge = static_cast<std::uint32_t>(ende - wert_anfang);
    if (laenge < FEHLT) {
        *aus = static_cast<char>(laenge);
        std::memmove(aus + 1, wert_anfang, laenge);
        return aus + 1 + laenge;
    }
    *aus = static_cast<char>(LANG);
    std::memcpy(aus + 1, &laenge, sizeof laenge);
    return ende;
}

char* RohVorlage::wert_schreiben(char* aus, const Zellwert& wert, std::string_view& json)
{
    char* const ende = wert_schreiben(aus, wert);
    const std::size_t marke = static_cast<unsigned char>(*aus) == LANG ? MARKE_LANG : 1;
    json = std::string_view(aus + marke, static_cast<std::size_t>(ende - aus) - marke);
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
        std::uint32_t laenge = marke;
        if (marke == LANG) {
            std::memcpy(&laenge, werte.data() + i, sizeof laenge);
            i += sizeof laenge;
        }
        if (aus.size() - anfang > 1)
            aus += ", ";
        aus += schluessel_[slot];
        if (static_cast<int>(slot) == blatt_slot_ && !blatt_json_.empty()) {
            aus += blatt_json_;
            blatt_drin = true;
        } else {
            aus.append(werte.data() + i, laenge);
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
