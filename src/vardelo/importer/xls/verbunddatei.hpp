#pragma once
// The compound file that holds a legacy Excel workbook: a small file system of fixed-size sectors
// with an allocation table (FAT, extended by the DIFAT), a directory and a mini stream for small
// streams.  Every sector number and length read from the file is checked; chains are checked for
// loops, so a damaged file ends with Beschaedigt and never reads outside the file or hangs.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vardelo::xls {

// A damaged structure; the message names the damage (German, without the file name).
class Beschaedigt : public std::runtime_error {
public:
    explicit Beschaedigt(const std::string& meldung) : std::runtime_error(meldung) {}
};

using Bytes = std::vector<std::uint8_t>;

// A stream's bytes: a view into the file where its sectors follow one another, as writers
// usually place them, otherwise a copy put together from its sectors.  Move-only, so that the
// view into its own copy stays valid.
class Strom {
public:
    explicit Strom(std::span<const std::uint8_t> ansicht) : bytes_(ansicht) {}
    explicit Strom(Bytes kopie) : kopie_(std::move(kopie)), bytes_(kopie_) {}
    Strom(Strom&& anderer) noexcept : kopie_(std::move(anderer.kopie_)), bytes_(anderer.bytes_) {}
    Strom(const Strom&) = delete;
    Strom& operator=(const Strom&) = delete;
    Strom& operator=(Strom&&) = delete;

    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    Bytes kopie_;
    std::span<const std::uint8_t> bytes_;
};

// Does the file start with the compound file signature?
bool hat_verbund_signatur(std::span<const std::uint8_t> bytes);

class Verbunddatei {
public:
    // Views the whole file, which must outlive this object and every stream taken from it;
    // reads header, FAT and directory.  Throws Beschaedigt.
    explicit Verbunddatei(std::span<const std::uint8_t> datei);

    // The stream of that name directly below the root (names compared without regard to the
    // case of ASCII letters), or nullopt when there is none.  It may view into this object,
    // which must outlive it.  Throws Beschaedigt.
    std::optional<Strom> strom(std::u16string_view name) const;

private:
    struct Eintrag {
        std::u16string name;
        std::uint8_t typ = 0;
        std::uint32_t links = 0, rechts = 0, kind = 0;
        std::uint32_t start = 0;
        std::uint64_t groesse = 0;
    };

    std::span<const std::uint8_t> sektor(std::uint32_t nummer) const;
    // The sector numbers of a chain in the FAT or mini FAT, each below vorhanden (the sectors
    // that exist), at most hoechstens of them.
    std::vector<std::uint32_t> kette(std::uint32_t start, const std::vector<std::uint32_t>& tabelle,
                                     std::size_t vorhanden, std::size_t hoechstens) const;
    Strom lies_normal(std::uint32_t start, std::uint64_t groesse) const;
    Strom lies_mini(std::uint32_t start, std::uint64_t groesse) const;
    void fat_lesen();
    void verzeichnis_lesen();

    std::span<const std::uint8_t> datei_;
    std::uint32_t sektor_groesse_ = 512;
    std::uint32_t anzahl_sektoren_ = 0;  // sectors that begin inside the file
    std::uint32_t mini_grenze_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<Eintrag> eintraege_;
    mutable std::optional<Strom> mini_strom_;
};

} // namespace vardelo::xls
