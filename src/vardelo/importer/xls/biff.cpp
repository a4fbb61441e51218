/*
 * Splits a workbook stream into records and decodes the fields inside them. SatzLeser steps from
 * one record header to the next, bounded by the stream's end and an optional budget, and hands out
 * views into the stream instead of copies. FeldLeser reads such a view, or the list that
 * fortsetzungen gathers, with teil_ and pos_ as its cursor. The text methods expect the cursor on
 * the text's header and leave it behind the text's last byte, ready for the next field.
 */
#include "vardelo/importer/xls/biff.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include <fmt/format.h>

#include "vardelo/importer/xls/bytes.hpp"
#include "vardelo/importer/xls/text.hpp"

namespace vardelo::xls {

SatzLeser::SatzLeser(std::span<const std::uint8_t> strom, std::size_t position,
                     std::size_t* budget)
    : strom_(strom), position_(position), budget_(budget)
{
    // The end itself is allowed: naechster then returns false. Beyond it, strom_.size() -
    // position_ would wrap around.
    if (position > strom.size())
        throw Beschaedigt(fmt::format("Verweis auf Position {} hinter dem Ende der Arbeitsmappe",
                                      position));
    // Saturates instead of overflowing. Position 40 with budget 100 gives 140; in a stream of 120
    // bytes grenze_ becomes 120.
    constexpr std::size_t OHNE_GRENZE = std::numeric_limits<std::size_t>::max();
    budget_ende_ = !budget || *budget > OHNE_GRENZE - position ? OHNE_GRENZE : position + *budget;
    grenze_ = std::min(strom.size(), budget_ende_);
}

SatzLeser::~SatzLeser()
{
    // A refused record costs nothing, as position_ has not moved past it. From position 40 with
    // budget 100, stopping at 60 leaves 80.
    if (budget_)
        *budget_ = budget_ende_ - position_;
}

void SatzLeser::mitten_im_satz()
{
    throw Beschaedigt("die Arbeitsmappe endet mitten in einem Datensatz");
}

void SatzLeser::zu_lang(std::size_t laenge) const
{
    // naechster has already found 4 bytes for the header, so this cannot wrap. A record that fits
    // the stream must have failed on the budget.
    if (laenge > strom_.size() - position_ - 4)
        throw Beschaedigt(fmt::format("ein Datensatz (Typ 0x{:04X}, {} Bytes) reicht über das "
                                      "Ende der Arbeitsmappe",
                                      le16(strom_.data() + position_), laenge));
    throw Beschaedigt("die Blätter der Arbeitsmappe überlappen sich");
}

void SatzLeser::fortsetzungen(std::vector<std::span<const std::uint8_t>>& teile)
{
    // The type is looked at before anything is consumed, so a record of another type stays for the
    // next naechster.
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

bool FeldLeser::keine_weiteren_bytes()
{
    // Loops because continuations may be empty. This moves the cursor into the next part, so
    // zeichen_anhaengen, which must read an option byte there, does not use am_ende.
    while (pos_ == teile_[teil_].size())
        if (!teil_wechseln())
            return true;
    return false;
}

double FeldLeser::f64()
{
    // Read in a statement of its own, since the operands of | have no fixed order of evaluation.
    const std::uint64_t a = u32();
    return std::bit_cast<double>(a | (static_cast<std::uint64_t>(u32()) << 32));
}

void FeldLeser::ueberspringen(std::uint64_t anzahl)
{
    while (anzahl > 0) {
        if (am_ende())
            throw Beschaedigt("ein Datensatz ist kürzer als sein Inhalt");
        // At least 1, as am_ende has moved to a part with bytes left; so the loop ends.
        const std::size_t schritt =
            static_cast<std::size_t>(std::min<std::uint64_t>(anzahl, teile_[teil_].size() - pos_));
        pos_ += schritt;
        anzahl -= schritt;
    }
}

std::string FeldLeser::text_biff8(bool kurz)
{
    std::string text;
    text_biff8_anhaengen(text, kurz);
    return text;
}

void FeldLeser::text_biff8_anhaengen(std::string& ziel, bool kurz)
{
    const std::uint32_t anzahl = kurz ? u8() : u16();
    const std::uint8_t optionen = u8();
    const std::uint32_t laeufe = (optionen & 0x08) ? u16() : 0;
    const std::uint32_t erweiterung = (optionen & 0x04) ? u32() : 0;
    zeichen_anhaengen(ziel, anzahl, optionen);
    // Four bytes per run, summed in 64 bits because the total can exceed 32.
    ueberspringen(4ull * laeufe + erweiterung);
}

bool FeldLeser::text_biff8_ascii(std::span<const std::uint8_t>& ascii, std::string& ziel)
{
    const std::uint32_t anzahl = u16();
    const std::uint8_t optionen = u8();
    const std::uint32_t laeufe = (optionen & 0x08) ? u16() : 0;
    const std::uint32_t erweiterung = (optionen & 0x04) ? u32() : 0;
    // Taken after the header, whose reads may have changed the part.
    const auto& teil = teile_[teil_];
    const bool am_stueck = !(optionen & 0x01) && anzahl <= teil.size() - pos_ &&
                           nur_ascii(teil.data() + pos_, anzahl);
    if (am_stueck) {
        ascii = teil.subspan(pos_, anzahl);
        pos_ += anzahl;
    } else {
        zeichen_anhaengen(ziel, anzahl, optionen);
    }
    ueberspringen(4ull * laeufe + erweiterung);
    return am_stueck;
}

void FeldLeser::zeichen_anhaengen(std::string& ziel, std::uint32_t anzahl, std::uint8_t optionen)
{
    // The characters go straight to UTF-8, part by part; a surrogate pair may be split between
    // two parts.
    Utf16Wandler wandler(ziel);
    std::uint32_t gelesen = 0;
    while (gelesen < anzahl) {
        if (pos_ == teile_[teil_].size()) {
            // The characters go on in the next CONTINUE record, after a new option byte.
            if (!teil_wechseln())
                throw Beschaedigt("ein Text ist unvollständig");
            // An empty part has no option byte; the next round passes over it.
            if (teile_[teil_].empty())
                continue;
            // The width may change here: of 10 characters, 6 may stand in one byte each before the
            // border and 4 in two bytes each after it.
            optionen = teile_[teil_][pos_++];
            continue;
        }
        const auto& teil = teile_[teil_];
        const std::size_t verfuegbar = teil.size() - pos_;
        const std::size_t fehlend = anzahl - gelesen;
        std::size_t k;
        if (optionen & 0x01) {
            k = std::min(fehlend, verfuegbar / 2);
            // A single byte is left in the part: a two-byte character may not straddle the border.
            if (k == 0)
                throw Beschaedigt("ein Text endet mitten in einem Zeichen");
            wandler.utf16(teil.data() + pos_, k);
            pos_ += 2 * k;
        } else {
            k = std::min(fehlend, verfuegbar);
            wandler.latin1(teil.data() + pos_, k);
            pos_ += k;
        }
        gelesen += static_cast<std::uint32_t>(k);
    }
    wandler.ende();
}

std::string FeldLeser::text_biff5(std::uint16_t codepage, bool kurz)
{
    std::string text;
    text_biff5_anhaengen(text, codepage, kurz);
    return text;
}

void FeldLeser::text_biff5_anhaengen(std::string& ziel, std::uint16_t codepage, bool kurz)
{
    // Counts bytes, not decoded characters. Continuations carry no option byte here, so am_ende
    // may cross the borders.
    std::uint32_t fehlend = kurz ? u8() : u16();
    while (fehlend > 0) {
        if (am_ende())
            throw Beschaedigt("ein Datensatz ist kürzer als sein Inhalt");
        const auto& teil = teile_[teil_];
        const std::size_t k = std::min<std::size_t>(fehlend, teil.size() - pos_);
        codepage_anhaengen(ziel, teil.subspan(pos_, k), codepage);
        pos_ += k;
        fehlend -= static_cast<std::uint32_t>(k);
    }
}

} // namespace vardelo::xls
