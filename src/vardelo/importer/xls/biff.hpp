#pragma once
// The record layer of a workbook stream: records of type and length, CONTINUE records, and
// texts that may be split between a record and its continuations.  Every read is checked
// against the record; reading past it throws Beschaedigt.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vardelo/importer/xls/bytes.hpp"
#include "vardelo/importer/xls/verbunddatei.hpp"

namespace vardelo::xls {

namespace satz {
inline constexpr std::uint16_t FORMULA = 0x0006;
inline constexpr std::uint16_t EOF_ = 0x000A;
inline constexpr std::uint16_t DATEMODE = 0x0022;
inline constexpr std::uint16_t FILEPASS = 0x002F;
inline constexpr std::uint16_t CONTINUE = 0x003C;
inline constexpr std::uint16_t CODEPAGE = 0x0042;
inline constexpr std::uint16_t BOUNDSHEET = 0x0085;
inline constexpr std::uint16_t MULRK = 0x00BD;
inline constexpr std::uint16_t MULBLANK = 0x00BE;
inline constexpr std::uint16_t RSTRING = 0x00D6;
inline constexpr std::uint16_t XF = 0x00E0;
inline constexpr std::uint16_t SST = 0x00FC;
inline constexpr std::uint16_t LABELSST = 0x00FD;
inline constexpr std::uint16_t DIMENSIONS = 0x0200;
inline constexpr std::uint16_t BLANK = 0x0201;
inline constexpr std::uint16_t NUMBER = 0x0203;
inline constexpr std::uint16_t LABEL = 0x0204;
inline constexpr std::uint16_t BOOLERR = 0x0205;
inline constexpr std::uint16_t STRING = 0x0207;
inline constexpr std::uint16_t RK = 0x027E;
inline constexpr std::uint16_t FORMAT = 0x041E;
inline constexpr std::uint16_t BOF = 0x0809;
// Beginning-of-file records of Excel 2.x to 4.0, which this reader does not read.
inline constexpr std::uint16_t BOF_BIFF2 = 0x0009;
inline constexpr std::uint16_t BOF_BIFF3 = 0x0209;
inline constexpr std::uint16_t BOF_BIFF4 = 0x0409;
} // namespace satz

struct Satz {
    std::uint16_t typ = 0;
    std::span<const std::uint8_t> daten;
};

// Walks the records of a stream from a position on.
class SatzLeser {
public:
    // Throws Beschaedigt when the position lies past the stream's end.  With a budget, every
    // record read is taken from it, and a record beyond it throws Beschaedigt: sheets that
    // overlap in the stream would otherwise be read over and over.  What was read is taken from
    // the budget when the reader ends; no other reader may use the budget meanwhile.
    SatzLeser(std::span<const std::uint8_t> strom, std::size_t position,
              std::size_t* budget = nullptr);
    ~SatzLeser();
    SatzLeser(const SatzLeser&) = delete;
    SatzLeser& operator=(const SatzLeser&) = delete;

    // The next record; false when the stream ends exactly here.  Throws Beschaedigt when a
    // record's header or data reaches past the end.
    bool naechster(Satz& satz)
    {
        const std::size_t rest = strom_.size() - position_;
        if (rest < 4) {
            if (rest == 0)
                return false;
            mitten_im_satz();
        }
        const std::uint8_t* kopf = strom_.data() + position_;
        const std::size_t laenge = le16(kopf + 2);
        // One comparison for the stream's end and the budget; which one it was is found out
        // only when it fails.
        if (4 + laenge > grenze_ - position_)
            zu_lang(laenge);
        satz.typ = le16(kopf);
        satz.daten = {kopf + 4, laenge};
        position_ += 4 + laenge;
        return true;
    }
    // The data of the CONTINUE records that follow directly, appended to teile.
    void fortsetzungen(std::vector<std::span<const std::uint8_t>>& teile);
    // Where the next record begins.
    std::size_t position() const { return position_; }

private:
    // The failures of naechster, kept out of its way.
    [[noreturn]] static void mitten_im_satz();
    [[noreturn]] void zu_lang(std::size_t laenge) const;

    std::span<const std::uint8_t> strom_;
    std::size_t position_;
    std::size_t* budget_;
    std::size_t budget_ende_;  // the position where the budget runs out
    std::size_t grenze_;       // the earlier of the stream's end and budget_ende_
};

// Reads fields from a record and its continuations as one sequence of bytes, except inside the
// characters of a text: where a text's characters are split, the next part begins with a byte
// that says whether the characters continue in one or two bytes each.
class FeldLeser {
public:
    // Reads one record's data.
    explicit FeldLeser(std::span<const std::uint8_t> daten) : einer_(daten), teile_(&einer_, 1) {}
    // Reads a record's data and its continuations, which must outlive the reader.
    explicit FeldLeser(std::span<const std::span<const std::uint8_t>> teile)
        : teile_(teile.empty() ? std::span(&einer_, 1) : teile)
    {
    }
    FeldLeser(const FeldLeser&) = delete;
    FeldLeser& operator=(const FeldLeser&) = delete;

    // The field's value; where it lies wholly in the current part, read at once.
    std::uint8_t u8()
    {
        const auto& teil = teile_[teil_];
        if (pos_ < teil.size())
            return teil[pos_++];
        if (am_ende())
            throw Beschaedigt("ein Datensatz ist kürzer als sein Inhalt");
        return teile_[teil_][pos_++];
    }
    std::uint16_t u16()
    {
        const auto& teil = teile_[teil_];
        if (teil.size() - pos_ >= 2) {
            pos_ += 2;
            return le16(teil.data() + pos_ - 2);
        }
        const std::uint16_t a = u8();
        return static_cast<std::uint16_t>(a | (u8() << 8));
    }
    std::uint32_t u32()
    {
        const auto& teil = teile_[teil_];
        if (teil.size() - pos_ >= 4) {
            pos_ += 4;
            return le32(teil.data() + pos_ - 4);
        }
        const std::uint32_t a = u16();
        return a | (static_cast<std::uint32_t>(u16()) << 16);
    }
    double f64();
    void ueberspringen(std::uint64_t anzahl);
    // No byte left in this part nor in any later one.
    bool am_ende() { return pos_ == teile_[teil_].size() && keine_weiteren_bytes(); }
    // A text of Excel 97 and later: character count (16 bits, or 8 bits when kurz), option
    // flags, rich-text runs and extension data, which are skipped.  UTF-8.
    std::string text_biff8(bool kurz = false);
    // The same text appended to ziel.
    void text_biff8_anhaengen(std::string& ziel, bool kurz = false);
    // The same text (with a 16-bit count): true when its characters are ASCII, one byte each,
    // inside the current part, and then ascii views them where they stand; otherwise false, and
    // the text is appended to ziel.
    bool text_biff8_ascii(std::span<const std::uint8_t>& ascii, std::string& ziel);
    // A text of Excel 5/95: character count (16 or 8 bits), then bytes in the code page.
    std::string text_biff5(std::uint16_t codepage, bool kurz = false);
    // The same text appended to ziel.
    void text_biff5_anhaengen(std::string& ziel, std::uint16_t codepage, bool kurz = false);

private:
    bool teil_wechseln();
    bool keine_weiteren_bytes();
    // The characters of a text after its header, to UTF-8.
    void zeichen_anhaengen(std::string& ziel, std::uint32_t anzahl, std::uint8_t optionen);

    std::span<const std::uint8_t> einer_;  // the only part, or none
    std::span<const std::span<const std::uint8_t>> teile_;
    std::size_t teil_ = 0;
    std::size_t pos_ = 0;
};

} // namespace vardelo::xls
