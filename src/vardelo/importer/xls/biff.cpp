#include "vardelo/importer/xls/biff.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "vardelo/importer/xls/bytes.hpp"
#include "vardelo/importer/xls/text.hpp"

namespace vardelo::xls {

SatzLeser::SatzLeser(std::span<const std::uint8_t> strom, std::size_t position,
                     std::size_t* budget)
    : strom_(strom), position_(position), budget_(budget)
{
    if (position > strom.size())
        throw Beschaedigt(fmt::format("Verweis auf Position {} hinter dem Ende der Arbeitsmappe",
                                      position));
}

bool SatzLeser::naechster(Satz& satz)
{
    const std::size_t rest = strom_.size() - position_;
    if (rest == 0)
        return false;
    if (rest < 4)
        throw Beschaedigt("die Arbeitsmappe endet mitten in einem Datensatz");
    const std::uint8_t* kopf = strom_.data() + position_;
    const std::uint16_t laenge = le16(kopf + 2);
    if (laenge > rest - 4)
        throw Beschaedigt(fmt::format("ein Datensatz (Typ 0x{:04X}, {} Bytes) reicht über das "
                                      "Ende der Arbeitsmappe",
                                      le16(kopf), laenge));
    if (budget_) {
        if (*budget_ < 4u + laenge)
            throw Beschaedigt("die Blätter der Arbeitsmappe überlappen sich");
        *budget_ -= 4u + laenge;
    }
    satz.typ = le16(kopf);
    satz.daten = strom_.subspan(position_ + 4, laenge);
    position_ += 4 + static_cast<std::size_t>(laenge);
    return true;
}

void SatzLeser::fortsetzungen(std::vector<std::span<const std::uint8_t>>& teile)
{
    while (strom_.size() - position_ >= 4 && le16(strom_.data() + position_) == satz::CONTINUE) {
        Satz satz;
        naechster(satz);
        teile.push_back(satz.daten);
    }
}

bool FeldLeser::teil_wechseln()
{
    if (teil_ + 1 >= teile_.size())
        return false;
    ++teil_;
    pos_ = 0;
    return true;
}

bool FeldLeser::am_ende()
{
    while (pos_ == teile_[teil_].size())
        if (!teil_wechseln())
            return true;
    return false;
}

std::uint8_t FeldLeser::u8()
{
    if (am_ende())
        throw Beschaedigt("ein Datensatz ist kürzer als sein Inhalt");
    return teile_[teil_][pos_++];
}

std::uint16_t FeldLeser::u16()
{
    const std::uint16_t a = u8();
    return static_cast<std::uint16_t>(a | (u8() << 8));
}

std::uint32_t FeldLeser::u32()
{
    const std::uint32_t a = u16();
    return a | (static_cast<std::uint32_t>(u16()) << 16);
}

double FeldLeser::f64()
{
    const std::uint64_t a = u32();
    return std::bit_cast<double>(a | (static_cast<std::uint64_t>(u32()) << 32));
}

void FeldLeser::ueberspringen(std::uint64_t anzahl)
{
    while (anzahl > 0) {
        if (am_ende())
            throw Beschaedigt("ein Datensatz ist kürzer als sein Inhalt");
        const std::size_t schritt =
            static_cast<std::size_t>(std::min<std::uint64_t>(anzahl, teile_[teil_].size() - pos_));
        pos_ += schritt;
        anzahl -= schritt;
    }
}

std::string FeldLeser::text_biff8(bool kurz)
{
    const std::uint32_t anzahl = kurz ? u8() : u16();
    std::uint8_t optionen = u8();
    const std::uint32_t laeufe = (optionen & 0x08) ? u16() : 0;
    const std::uint32_t erweiterung = (optionen & 0x04) ? u32() : 0;
    std::u16string zeichen;
    zeichen.reserve(anzahl);
    while (zeichen.size() < anzahl) {
        if (pos_ == teile_[teil_].size()) {
            // The characters go on in the next CONTINUE record, after a new option byte.
            if (!teil_wechseln())
                throw Beschaedigt("ein Text ist unvollständig");
            if (teile_[teil_].empty())
                continue;
            optionen = teile_[teil_][pos_++];
            continue;
        }
        const auto& teil = teile_[teil_];
        const std::size_t verfuegbar = teil.size() - pos_;
        const std::size_t fehlend = anzahl - zeichen.size();
        if (optionen & 0x01) {
            const std::size_t k = std::min(fehlend, verfuegbar / 2);
            if (k == 0)
                throw Beschaedigt("ein Text endet mitten in einem Zeichen");
            for (std::size_t i = 0; i < k; ++i, pos_ += 2)
                zeichen.push_back(static_cast<char16_t>(le16(teil.data() + pos_)));
        } else {
            const std::size_t k = std::min(fehlend, verfuegbar);
            for (std::size_t i = 0; i < k; ++i)
                zeichen.push_back(teil[pos_++]);
        }
    }
    ueberspringen(4ull * laeufe + erweiterung);
    return utf8_aus_utf16(zeichen);
}

std::string FeldLeser::text_biff5(std::uint16_t codepage, bool kurz)
{
    const std::uint32_t anzahl = kurz ? u8() : u16();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(anzahl);
    for (std::uint32_t i = 0; i < anzahl; ++i)
        bytes.push_back(u8());
    return utf8_aus_codepage(bytes, codepage);
}

} // namespace vardelo::xls
